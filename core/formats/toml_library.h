#pragma once
// The one way the project includes the TOML library. Every file it parses comes from a
// player, a mod or a plugin author, so none may end the process: the library's own
// assertions (on by default in builds without NDEBUG) are switched off in every
// configuration, tests and debug builds included. The library's code is compiled once, in
// toml_library.cpp, instead of in every file that includes it.
#ifndef TOML_ASSERT
#define TOML_ASSERT(expr) static_assert(true)
#endif
#include <toml++/toml.h>
