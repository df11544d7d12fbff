# Resources the manager and the overlay (and the tests of their fonts) carry: the font subsets
# of the four Chinese, Japanese and Korean languages, regular for text and bold for headings,
# cut at build time from Debian's Noto Sans CJK with fontTools, and the program icon drawn with
# ImageMagick. Nothing of it is in the repository.
set(TREVN_NOTO_CJK /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc)
set(TREVN_NOTO_CJK_BOLD /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc)
foreach(face "${TREVN_NOTO_CJK}" "${TREVN_NOTO_CJK_BOLD}")
  if(NOT EXISTS "${face}")
    message(FATAL_ERROR "${face} is missing: run scripts/setup.sh first")
  endif()
endforeach()
set(TREVN_RESOURCE_DIR "${CMAKE_BINARY_DIR}/manager-resources")
file(MAKE_DIRECTORY "${TREVN_RESOURCE_DIR}")

# Face numbers of the collection: 0 Japanese, 1 Korean, 2 Simplified and 3 Traditional Chinese,
# with the language codes of the plugin catalog's translations.
set(TREVN_CJK_FONTS "ja|0|JA|ja" "ko|1|KO|ko" "zh_hans|2|ZH_HANS|zh-Hans" "zh_hant|3|ZH_HANT|zh-Hant")
set(TREVN_CJK_CATALOG "${PROJECT_SOURCE_DIR}/catalog/plugins.json")
set(rc_text "")
set(TREVN_CJK_FONT_FILES "")
foreach(entry ${TREVN_CJK_FONTS})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 code)
  list(GET parts 1 face)
  list(GET parts 2 name)
  list(GET parts 3 catalog_code)
  set(table "${PROJECT_SOURCE_DIR}/ui/i18n/tables/texts_${code}.cpp")
  foreach(weight regular bold)
    if(weight STREQUAL "bold")
      set(source "${TREVN_NOTO_CJK_BOLD}")
      set(out "${TREVN_RESOURCE_DIR}/${code}-bold.otf")
      set(resource "TREVN_FONT_${name}_BOLD")
    else()
      set(source "${TREVN_NOTO_CJK}")
      set(out "${TREVN_RESOURCE_DIR}/${code}.otf")
      set(resource "TREVN_FONT_${name}")
    endif()
    add_custom_command(OUTPUT "${out}"
      COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/cmake/cjk_subset.py" --table "${table}"
              --font "${source}" --index ${face} --out "${out}"
              --catalog "${TREVN_CJK_CATALOG}" --code ${catalog_code}
      DEPENDS "${table}" "${TREVN_CJK_CATALOG}" "${PROJECT_SOURCE_DIR}/cmake/cjk_subset.py"
      COMMENT "Font subset for ${code} (${weight})" VERBATIM)
    list(APPEND TREVN_CJK_FONT_FILES "${out}")
    string(APPEND rc_text "${resource} RCDATA \"${out}\"\n")
  endforeach()
endforeach()
set(TREVN_CJK_RC_TEXT "${rc_text}")
add_custom_target(trevn_cjk_fonts DEPENDS ${TREVN_CJK_FONT_FILES})

set(TREVN_ICON_FILE "${TREVN_RESOURCE_DIR}/trevn.ico")
add_custom_command(OUTPUT "${TREVN_ICON_FILE}"
  COMMAND convert -size 256x256 xc:none -fill "#E8853D" -draw "roundrectangle 8,8 248,248 44,44"
          -fill "#121110" -draw "rectangle 60,58 196,92" -draw "rectangle 111,92 145,204"
          -define icon:auto-resize=256,48,32,16 "${TREVN_ICON_FILE}"
  COMMENT "Program icon" VERBATIM)
add_custom_target(trevn_icon DEPENDS "${TREVN_ICON_FILE}")

# A target's sources get the fonts as resources, rebuilt when they change. Each target has a
# resource file of its own: the overlay is built into the manager's package, and one file
# shared by both would make each build wait for the other.
function(trevn_add_cjk_fonts target)
  set(rc "${TREVN_RESOURCE_DIR}/cjk_fonts_${target}.rc")
  file(GENERATE OUTPUT "${rc}" CONTENT "${TREVN_CJK_RC_TEXT}")
  target_sources(${target} PRIVATE "${rc}")
  set_source_files_properties("${rc}" PROPERTIES GENERATED TRUE
                              OBJECT_DEPENDS "${TREVN_CJK_FONT_FILES}")
  add_dependencies(${target} trevn_cjk_fonts)
endfunction()
