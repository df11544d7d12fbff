# file: check.sh
build/wine-run.sh build/tools/trevn/trevn.exe check --exe "Z:$PWD/build/sample-game/eu4.exe" "Z:$PWD/my-plugin"
