/* The types the fixtures' symbols.toml files name, declared as a plugin declares them before
   it includes the generated headers. C and C++. */
#pragma once
typedef void* HWND;
typedef struct GameState GameState;
