# file: run-cpp.sh
cd build/sample-game
TREVN_MY_PLUGIN_GREETING=Bonjour WINEDLLOVERRIDES=version=n,b ../wine-run.sh eu4.exe --frames 10 --until "every plugin is loaded"
grep my-plugin trevn/trevn.log
