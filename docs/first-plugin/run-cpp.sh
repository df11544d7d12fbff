# file: run-cpp.sh
TREVN_MY_PLUGIN_GREETING=Bonjour WINEDLLOVERRIDES=version=n,b build/wine-run.sh build/sample-game/eu4.exe --frames 10 --until-loaded "every plugin is loaded"
grep my-plugin build/sample-game/trevn/trevn.log
