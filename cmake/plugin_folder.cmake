# trevn_plugin_folder(<target> FOLDER <dir> ENTRY <dll name> MANIFEST <plugin.toml>
#                     [SYMBOLS <symbols.toml.in> | DOUBLE_SYMBOLS <symbols.toml.in>]
#                     [DOUBLE_PREFIX <export prefix>] [SETTINGS <settings.toml>]
#                     [TRANSLATIONS <folder>]
#                     SOURCES <c or c++ files>...)
#
# Builds a plugin folder as a player installs one: the entry DLL (<dll name>.dll) from its
# sources against the plugin header include/trevn/trevn.h alone, plugin.toml and
# settings.toml beside it, and, from a template, a symbols.toml for the game double (see
# game_double.cmake): SYMBOLS fills in the double's places named in the template,
# DOUBLE_SYMBOLS every symbol from the double's export of its name, prefixed with
# DOUBLE_PREFIX (double_ unless given: a plugin whose symbol names another plugin's
# symbol of another shape gets exports of its own). TRANSLATIONS copies the folder's
# <code>.toml files into translations/.
function(trevn_plugin_folder target)
  cmake_parse_arguments(ARG ""
                        "FOLDER;ENTRY;MANIFEST;SYMBOLS;DOUBLE_SYMBOLS;DOUBLE_PREFIX;SETTINGS;TRANSLATIONS"
                        "SOURCES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  # The import library stays out of the folder: a plugin folder holds what a player gets.
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${ARG_ENTRY}"
                        RUNTIME_OUTPUT_DIRECTORY "${ARG_FOLDER}"
                        ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/import-libraries")
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/include")
  target_link_libraries(${target} PRIVATE trevn_warnings)

  set(files "${ARG_FOLDER}/plugin.toml")
  add_custom_command(OUTPUT "${ARG_FOLDER}/plugin.toml"
    COMMAND "${CMAKE_COMMAND}" -E copy "${ARG_MANIFEST}" "${ARG_FOLDER}/plugin.toml"
    DEPENDS "${ARG_MANIFEST}" VERBATIM)
  if(ARG_SETTINGS)
    list(APPEND files "${ARG_FOLDER}/settings.toml")
    add_custom_command(OUTPUT "${ARG_FOLDER}/settings.toml"
      COMMAND "${CMAKE_COMMAND}" -E copy "${ARG_SETTINGS}" "${ARG_FOLDER}/settings.toml"
      DEPENDS "${ARG_SETTINGS}" VERBATIM)
  endif()
  if(ARG_SYMBOLS)
    list(APPEND files "${ARG_FOLDER}/symbols.toml")
    add_custom_command(OUTPUT "${ARG_FOLDER}/symbols.toml"
      COMMAND "${CMAKE_COMMAND}" -DEXE=$<TARGET_FILE:standin_game> -DTEMPLATE=${ARG_SYMBOLS}
              -DOUT=${ARG_FOLDER}/symbols.toml -P "${PROJECT_SOURCE_DIR}/cmake/game_double.cmake"
      DEPENDS standin_game "${ARG_SYMBOLS}" "${PROJECT_SOURCE_DIR}/cmake/game_double.cmake"
      VERBATIM)
  endif()
  if(ARG_DOUBLE_SYMBOLS)
    if(NOT ARG_DOUBLE_PREFIX)
      set(ARG_DOUBLE_PREFIX double_)
    endif()
    list(APPEND files "${ARG_FOLDER}/symbols.toml")
    add_custom_command(OUTPUT "${ARG_FOLDER}/symbols.toml"
      COMMAND "${CMAKE_COMMAND}" -DEXE=$<TARGET_FILE:standin_game> -DSYMBOLS=${ARG_DOUBLE_SYMBOLS}
              -DPREFIX=${ARG_DOUBLE_PREFIX} -DOUT=${ARG_FOLDER}/symbols.toml
              -P "${PROJECT_SOURCE_DIR}/cmake/game_double.cmake"
      DEPENDS standin_game "${ARG_DOUBLE_SYMBOLS}" "${PROJECT_SOURCE_DIR}/cmake/game_double.cmake"
      COMMENT "Taking ${ARG_ENTRY}'s symbols from the game double" VERBATIM)
  endif()
  if(ARG_TRANSLATIONS)
    file(GLOB translations CONFIGURE_DEPENDS "${ARG_TRANSLATIONS}/*.toml")
    foreach(translation ${translations})
      get_filename_component(name "${translation}" NAME)
      list(APPEND files "${ARG_FOLDER}/translations/${name}")
      add_custom_command(OUTPUT "${ARG_FOLDER}/translations/${name}"
        COMMAND "${CMAKE_COMMAND}" -E copy "${translation}" "${ARG_FOLDER}/translations/${name}"
        DEPENDS "${translation}" VERBATIM)
    endforeach()
  endif()
  add_custom_target(${target}_files DEPENDS ${files})
  add_dependencies(${target} ${target}_files)
endfunction()
