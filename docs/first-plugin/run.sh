# file: run.sh
cp -r my-plugin build/sample-game/trevn/plugins/
WINEDLLOVERRIDES=version=n,b build/wine-run.sh build/sample-game/eu4.exe --frames 10 --until-loaded "my-plugin 1.0.0: loaded"
grep my-plugin build/sample-game/trevn/trevn.log
