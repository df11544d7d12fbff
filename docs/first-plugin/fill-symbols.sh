# file: fill-symbols.sh
cmake -DEXE=build/sample-game/eu4.exe -DTEMPLATE=my-plugin/symbols.toml.in -DOUT=my-plugin/symbols.toml -P cmake/game_double.cmake
