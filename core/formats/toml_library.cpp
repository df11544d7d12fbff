// The TOML library's implementation, compiled once for the whole project.
#define TOML_IMPLEMENTATION
#include "core/formats/toml_library.h"
