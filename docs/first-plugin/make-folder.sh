# file: make-folder.sh
mkdir -p my-plugin
