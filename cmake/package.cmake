# The install package TrevnManager carries as its resource TREVN_PACKAGE: a zip of the game
# folder's tree as an install leaves it (version.dll, trevn/trevn.toml, trevn/docs/, the
# README of trevn/plugins/ and each standard plugin's folder), and the loader's version
# resource that the Manager reads to tell its own loader from another program's.
set(TREVN_PACKAGE_VERSION "1.27.0")

# version.dll names itself Trevn in its version resource, unless it already has one.
get_target_property(loader_sources trevn_version SOURCES)
list(FILTER loader_sources INCLUDE REGEX "\\.(rc|res)$")
if(NOT loader_sources)
  string(REPLACE "." "," version_commas "${TREVN_PACKAGE_VERSION}")
  set(version_rc "${TREVN_RESOURCE_DIR}/loader_version.rc")
  file(WRITE "${version_rc}" "#include <winver.h>
1 VERSIONINFO
FILEVERSION ${version_commas},0
PRODUCTVERSION ${version_commas},0
FILEOS VOS_NT_WINDOWS32
FILETYPE VFT_DLL
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
    BLOCK \"040904B0\"
    BEGIN
      VALUE \"FileDescription\", \"Trevn plugin loader for Europa Universalis IV\"
      VALUE \"FileVersion\", \"${TREVN_PACKAGE_VERSION}\"
      VALUE \"InternalName\", \"version\"
      VALUE \"OriginalFilename\", \"version.dll\"
      VALUE \"ProductName\", \"Trevn\"
      VALUE \"ProductVersion\", \"${TREVN_PACKAGE_VERSION}\"
    END
  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\", 0x409, 1200
  END
END
")
  # Compiled here into an object file, since the loader's folder has no resource compiler.
  set(version_object "${TREVN_RESOURCE_DIR}/loader_version.res.obj")
  add_custom_command(OUTPUT "${version_object}"
    COMMAND "${CMAKE_RC_COMPILER}" --input-format=rc --output-format=coff
            -i "${version_rc}" -o "${version_object}"
    DEPENDS "${version_rc}" COMMENT "Version resource of version.dll" VERBATIM)
  add_custom_target(trevn_version_resource DEPENDS "${version_object}")
  set_source_files_properties("${version_object}" TARGET_DIRECTORY trevn_version
                              PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(trevn_version PRIVATE "${version_object}")
  add_dependencies(trevn_version trevn_version_resource)
endif()

# The standard plugins built so far, each as "<plugin id>=<folder with its files>=<DLL
# target>". A plugin's CMakeLists.txt, in a folder added before manager/, appends itself:
#   set_property(GLOBAL APPEND PROPERTY TREVN_STANDARD_PLUGINS "trevn-map=${folder}=trevn_map")
get_property(TREVN_STANDARD_PLUGINS GLOBAL PROPERTY TREVN_STANDARD_PLUGINS)
set(package_plugins "")
set(package_plugin_targets "")
foreach(plugin ${TREVN_STANDARD_PLUGINS})
  string(REPLACE "=" ";" parts "${plugin}")
  list(GET parts 0 id)
  list(GET parts 1 folder)
  list(GET parts 2 target)
  list(APPEND package_plugins "${id}=${folder}=$<TARGET_FILE:${target}>")
  list(APPEND package_plugin_targets ${target})
endforeach()

set(TREVN_PACKAGE_ZIP "${TREVN_RESOURCE_DIR}/trevn-package.zip")
set(package_sources
  "${PROJECT_SOURCE_DIR}/manager/resources/package/trevn.toml"
  "${PROJECT_SOURCE_DIR}/manager/resources/package/plugins-README.txt"
  "${PROJECT_SOURCE_DIR}/README.md")
# The licence texts of what the binaries are made of, from the Debian packages and sources.
set(package_licences
  "dear-imgui.txt=${TREVN_DEPS}/imgui/LICENSE.txt"
  "zydis.txt=${TREVN_DEPS}/zydis/LICENSE"
  "zycore.txt=${TREVN_DEPS}/zycore-pkg/usr/share/doc/libzycore-dev/copyright"
  "zlib-and-minizip.txt=${TREVN_DEPS}/zlib/LICENSE"
  "tomlplusplus.txt=/usr/share/doc/libtomlplusplus-dev/copyright"
  "source-han-sans.txt=/usr/share/doc/fonts-noto-cjk/copyright"
  "mingw-w64-runtime.txt=/usr/share/doc/mingw-w64-x86-64-dev/copyright"
  "gcc-runtime.txt=/usr/share/doc/gcc-mingw-w64-base/copyright")
set(licence_files "")
foreach(licence ${package_licences})
  string(REGEX REPLACE "^[^=]*=" "" file "${licence}")
  list(APPEND licence_files "${file}")
endforeach()

# Lists reach the script joined with "|".
string(REPLACE ";" "|" licences_arg "${package_licences}")
string(REPLACE ";" "|" plugins_arg "${package_plugins}")
add_custom_command(OUTPUT "${TREVN_PACKAGE_ZIP}"
  COMMAND "${CMAKE_COMMAND}"
          "-DSTAGE=${CMAKE_BINARY_DIR}/package-stage"
          "-DOUT=${TREVN_PACKAGE_ZIP}"
          "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
          "-DLOADER=$<TARGET_FILE:trevn_version>"
          "-DSTRIP=${CMAKE_STRIP}"
          "-DLICENCES=${licences_arg}"
          "-DPLUGINS=${plugins_arg}"
          -P "${PROJECT_SOURCE_DIR}/cmake/package_zip.cmake"
  DEPENDS trevn_version ${package_plugin_targets} ${package_sources} ${licence_files}
          "${PROJECT_SOURCE_DIR}/cmake/package_zip.cmake"
  COMMENT "Install package" VERBATIM)
add_custom_target(trevn_package DEPENDS "${TREVN_PACKAGE_ZIP}")
