# Third-party libraries, built from the Debian sources that scripts/setup.sh unpacks
# under TREVN_DEPS (never copied into the repository).
if(DEFINED ENV{TREVN_DEPS})
  set(TREVN_DEPS_DEFAULT "$ENV{TREVN_DEPS}")
else()
  set(TREVN_DEPS_DEFAULT "${CMAKE_SOURCE_DIR}/.deps")
endif()
set(TREVN_DEPS "${TREVN_DEPS_DEFAULT}" CACHE PATH "Unpacked third-party sources")
foreach(dep zydis imgui zlib zycore)
  if(NOT EXISTS "${TREVN_DEPS}/${dep}")
    message(FATAL_ERROR "${TREVN_DEPS}/${dep} is missing: run scripts/setup.sh first")
  endif()
endforeach()

# Dependencies are not ours to keep warning-free.
set(TREVN_DEP_FLAGS -w)

# toml++: its implementation is compiled once (core/formats/toml_library.cpp). Only its
# own folder's parent goes on the include path, never all of /usr/include.
set(TREVN_TOML_INCLUDE "${CMAKE_BINARY_DIR}/toml-include")
file(MAKE_DIRECTORY "${TREVN_TOML_INCLUDE}")
file(CREATE_LINK /usr/include/toml++ "${TREVN_TOML_INCLUDE}/toml++" SYMBOLIC)
add_library(tomlplusplus INTERFACE)
target_include_directories(tomlplusplus SYSTEM INTERFACE "${TREVN_TOML_INCLUDE}")
target_compile_definitions(tomlplusplus INTERFACE TOML_HEADER_ONLY=0 TOML_EXCEPTIONS=1)

# Zydis: the decoder only.
set(ZYDIS_SRC "${TREVN_DEPS}/zydis")
set(TREVN_ZYDIS_CONFIG "${CMAKE_BINARY_DIR}/zydis-config")
file(WRITE "${TREVN_ZYDIS_CONFIG}/ZydisExportConfig.h"
     "#pragma once\n#define ZYDIS_EXPORT\n#define ZYDIS_NO_EXPORT\n")
file(WRITE "${TREVN_ZYDIS_CONFIG}/ZycoreExportConfig.h"
     "#pragma once\n#define ZYCORE_EXPORT\n#define ZYCORE_NO_EXPORT\n")
add_library(zydis STATIC
  ${ZYDIS_SRC}/src/Decoder.c ${ZYDIS_SRC}/src/DecoderData.c ${ZYDIS_SRC}/src/MetaInfo.c
  ${ZYDIS_SRC}/src/Mnemonic.c ${ZYDIS_SRC}/src/Register.c ${ZYDIS_SRC}/src/Segment.c
  ${ZYDIS_SRC}/src/SharedData.c ${ZYDIS_SRC}/src/Utils.c ${ZYDIS_SRC}/src/Zydis.c)
target_include_directories(zydis SYSTEM PUBLIC "${ZYDIS_SRC}/include" "${TREVN_ZYDIS_CONFIG}"
                           "${TREVN_DEPS}/zycore" PRIVATE "${ZYDIS_SRC}/src")
target_compile_definitions(zydis PUBLIC ZYDIS_STATIC_BUILD ZYCORE_STATIC_BUILD
                           ZYDIS_DISABLE_FORMATTER ZYDIS_DISABLE_ENCODER)
target_compile_options(zydis PRIVATE ${TREVN_DEP_FLAGS})

# Dear ImGui with the std::string helpers and the Win32, Direct3D 9 and 11 backends.
set(IMGUI_SRC "${TREVN_DEPS}/imgui")
add_library(imgui STATIC
  ${IMGUI_SRC}/imgui.cpp ${IMGUI_SRC}/imgui_draw.cpp ${IMGUI_SRC}/imgui_tables.cpp
  ${IMGUI_SRC}/imgui_widgets.cpp ${IMGUI_SRC}/misc/cpp/imgui_stdlib.cpp
  ${IMGUI_SRC}/backends/imgui_impl_win32.cpp ${IMGUI_SRC}/backends/imgui_impl_dx9.cpp
  ${IMGUI_SRC}/backends/imgui_impl_dx11.cpp)
target_include_directories(imgui SYSTEM PUBLIC "${IMGUI_SRC}" "${IMGUI_SRC}/backends"
                           "${IMGUI_SRC}/misc/cpp")
target_compile_options(imgui PRIVATE ${TREVN_DEP_FLAGS})
# The C runtime's vsnprintf answers -1 when asked for a length only, which leaves every
# ImGuiTextBuffer::appendf empty (the text log, the saved window settings): MinGW's own
# C99 formatting answers the length.
target_compile_definitions(imgui PRIVATE __USE_MINGW_ANSI_STDIO=1)
target_link_libraries(imgui PUBLIC d3d11 d3d9 d3dcompiler dxgi gdi32 dwmapi imm32)

# zlib (MinGW build from Debian) and minizip's reader from zlib's sources.
find_library(TREVN_ZLIB NAMES libz.a z REQUIRED)
add_library(zlib_static INTERFACE)
target_link_libraries(zlib_static INTERFACE "${TREVN_ZLIB}")
set(MINIZIP_SRC "${TREVN_DEPS}/zlib/contrib/minizip")
add_library(minizip STATIC ${MINIZIP_SRC}/unzip.c ${MINIZIP_SRC}/ioapi.c)
target_include_directories(minizip SYSTEM PUBLIC "${MINIZIP_SRC}")
target_compile_definitions(minizip PUBLIC NOCRYPT NOUNCRYPT)
target_compile_options(minizip PRIVATE ${TREVN_DEP_FLAGS})
target_link_libraries(minizip PUBLIC zlib_static)

# GoogleTest, compiled for Windows.
if(TREVN_BUILD_TESTS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE ${TREVN_DEP_FLAGS} -O1 -g0)
  endforeach()
endif()
