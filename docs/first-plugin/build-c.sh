# file: build-c.sh
x86_64-w64-mingw32-gcc-posix -shared -O2 -static -Iinclude -o my-plugin/my_plugin.dll my-plugin/my_plugin.c
