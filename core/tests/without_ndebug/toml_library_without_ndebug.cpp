// The project's TOML library unit, compiled here without NDEBUG: this test program links it in
// place of the core's copy, so the readers it tests parse through a library whose assertions
// would be on if the project's switch were missing.
#undef NDEBUG
#include "core/formats/toml_library.cpp"
