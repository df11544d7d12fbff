# file: package.sh
cmake -E tar cf my-plugin-1.0.0.zip --format=zip my-plugin/plugin.toml my-plugin/my_plugin.dll my-plugin/settings.toml my-plugin/symbols.toml my-plugin/translations
build/wine-run.sh build/tools/trevn_install.exe "Z:$PWD/build/sample-game" --zip "Z:$PWD/my-plugin-1.0.0.zip"
