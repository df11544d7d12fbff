# file: run.sh
cp -r my-plugin build/sample-game/trevn/plugins/
cd build/sample-game
WINEDLLOVERRIDES=version=n,b ../wine-run.sh eu4.exe --frames 10 --until "my-plugin 1.0.0: loaded"
grep my-plugin trevn/trevn.log
