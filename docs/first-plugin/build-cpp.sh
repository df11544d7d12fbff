# file: build-cpp.sh
build/wine-run.sh build/tools/trevn/trevn.exe gen --lang cpp "Z:$PWD/my-plugin"
x86_64-w64-mingw32-g++-posix -std=c++20 -shared -O2 -static -Iinclude -I. -o my-plugin/my_plugin.dll my-plugin/my_plugin.cpp sdk/*.cpp
