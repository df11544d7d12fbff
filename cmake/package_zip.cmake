# Stages the install package's tree and zips it. Run with cmake -P by the package step:
# STAGE (a scratch folder), OUT (the zip), SOURCE_DIR, LOADER (the built version.dll), STRIP,
# LICENCES ("<name>=<file>" each), PLUGINS ("<plugin id>=<folder>=<DLL>" each), both joined
# with "|".
string(REPLACE "|" ";" LICENCES "${LICENCES}")
string(REPLACE "|" ";" PLUGINS "${PLUGINS}")
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/trevn/docs/third-party" "${STAGE}/trevn/plugins")

file(COPY_FILE "${LOADER}" "${STAGE}/version.dll")
file(COPY_FILE "${SOURCE_DIR}/manager/resources/package/trevn.toml" "${STAGE}/trevn/trevn.toml")
file(COPY_FILE "${SOURCE_DIR}/manager/resources/package/plugins-README.txt"
     "${STAGE}/trevn/plugins/README.txt")
file(COPY_FILE "${SOURCE_DIR}/README.md" "${STAGE}/trevn/docs/README.md")
foreach(licence ${LICENCES})
  string(REGEX MATCH "^[^=]*" name "${licence}")
  string(REGEX REPLACE "^[^=]*=" "" file "${licence}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is missing: run scripts/setup.sh first")
  endif()
  file(COPY_FILE "${file}" "${STAGE}/trevn/docs/third-party/${name}")
endforeach()
foreach(plugin ${PLUGINS})
  string(REPLACE "=" ";" parts "${plugin}")
  list(GET parts 0 id)
  list(GET parts 1 folder)
  list(GET parts 2 dll)
  file(COPY "${folder}/" DESTINATION "${STAGE}/trevn/plugins/${id}")
  file(COPY "${dll}" DESTINATION "${STAGE}/trevn/plugins/${id}")
endforeach()

# Players need no debug information, and the package must stay within the zip reader's
# limits: the DLLs go in without it.
file(GLOB_RECURSE binaries "${STAGE}/*.dll")
foreach(binary ${binaries})
  execute_process(COMMAND "${STRIP}" --strip-debug "${binary}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot strip ${binary} (${result})")
  endif()
endforeach()

# The loader and the player's choices first, then the rest by path: the same tree gives the
# same zip.
file(GLOB_RECURSE files RELATIVE "${STAGE}" LIST_DIRECTORIES false "${STAGE}/*")
list(REMOVE_ITEM files "version.dll" "trevn/trevn.toml")
list(SORT files)
list(PREPEND files "version.dll" "trevn/trevn.toml")
string(REPLACE ";" "\n" listing "${files}")
file(WRITE "${STAGE}.files" "${listing}\n")
file(REMOVE "${OUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUT}" --format=zip "--files-from=${STAGE}.files"
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zipping the package failed (${result})")
endif()
