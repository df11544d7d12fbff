# file: make-translations.sh
mkdir -p my-plugin/translations
