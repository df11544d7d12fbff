# Facts of the built stand-in game (the game double), read from its file at build time: the
# header fields and SHA-256 that make it a known build, and the RVAs and first bytes of its
# exported places for the symbols files of test and sample plugins.
#
#   cmake -DEXE=eu4.exe -DBUILD_ROW=out.inc -P game_double.cmake
#       writes the double's row of the known-build table
#   cmake -DEXE=eu4.exe -DTEMPLATE=symbols.toml.in -DOUT=symbols.toml -P game_double.cmake
#       fills @DOUBLE_BUILD@ and, for each place below, @<NAME>_RVA@ and @<NAME>_BYTES@ of a
#       template
#   cmake -DEXE=eu4.exe -DSYMBOLS=symbols.toml.in [-DPREFIX=double_map_] -DOUT=symbols.toml
#         -P game_double.cmake
#       fills a plugin's symbols of the double (see below)

cmake_minimum_required(VERSION 3.25)

set(DOUBLE_BUILD "eu4-double-win64")
# Each place: the name in templates, the stand-in's export, and the bytes a symbol declares.
set(PLACES
  "FRAME standin_frame 16"          # the frame function
  "CALL_SITE standin_call_site 5"   # an E8 call in a frame
  "BLOCK standin_block 8"           # a block of two whole instructions
  "MOTTO standin_motto 16"          # a text of read-only data
  "SLOT standin_slot 0"             # a pointer slot (its value is relocated: no bytes)
  "SLOT_TARGET standin_slot_target 0")

# `size` bytes at `offset` of the file as a little-endian number, in upper-case hex digits.
function(read_le offset size out)
  math(EXPR offset "${offset}")
  file(READ "${EXE}" hex OFFSET ${offset} LIMIT ${size} HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR wanted "${size} * 2")
  if(NOT digits EQUAL wanted)
    message(FATAL_ERROR "${EXE}: cannot read ${size} bytes at ${offset}")
  endif()
  set(value "")
  math(EXPR last "${digits} - 2")
  foreach(at RANGE 0 ${last} 2)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    string(PREPEND value "${byte}")
  endforeach()
  string(TOUPPER "${value}" value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(read_number offset size out)
  read_le(${offset} ${size} hex)
  math(EXPR value "0x${hex}")  # 64-bit signed arithmetic: enough for every field read here
  set(${out} ${value} PARENT_SCOPE)
endfunction()

read_number(60 4 nt)
read_le(${nt} 4 signature)
if(NOT signature STREQUAL "00004550")
  message(FATAL_ERROR "${EXE} is not a PE image")
endif()
math(EXPR file_header "${nt} + 4")
math(EXPR optional "${nt} + 24")
read_number(${file_header}+2 2 section_count)
read_number(${file_header}+16 2 optional_size)
read_le(${file_header}+4 4 time_date_stamp)
read_le(${optional}+16 4 entry_point)
read_le(${optional}+56 4 size_of_image)
read_le(${optional}+64 4 checksum)
math(EXPR sections "${optional} + ${optional_size}")

# The file offset of an RVA, through the section table.
function(file_offset rva out)
  math(EXPR last "${section_count} - 1")
  foreach(i RANGE ${last})
    math(EXPR header "${sections} + 40 * ${i}")
    read_number(${header}+12 4 address)
    read_number(${header}+16 4 raw_size)
    read_number(${header}+20 4 raw_pointer)
    if(rva GREATER_EQUAL address)
      math(EXPR end "${address} + ${raw_size}")
      if(rva LESS end)
        math(EXPR offset "${rva} - ${address} + ${raw_pointer}")
        set(${out} ${offset} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "${EXE}: RVA ${rva} lies in no section")
endfunction()

if(DEFINED BUILD_ROW)
  file(SHA256 "${EXE}" sha256)
  string(TOUPPER "${sha256}" sha256)
  file(WRITE "${BUILD_ROW}.tmp"
       "// Generated from the built stand-in game; do not edit.\n"
       "{\"${DOUBLE_BUILD}\", 0x${time_date_stamp}, 0x${size_of_image}, 0x${checksum}, "
       "0x${entry_point}, \"${sha256}\"},\n")
  file(COPY_FILE "${BUILD_ROW}.tmp" "${BUILD_ROW}" ONLY_IF_DIFFERENT)
  file(REMOVE "${BUILD_ROW}.tmp")
  return()
endif()

# The exports through the export directory.
read_number(${optional}+112 4 export_rva)
file_offset(${export_rva} exports)
read_number(${exports}+24 4 name_count)
read_number(${exports}+28 4 functions_rva)
read_number(${exports}+32 4 names_rva)
read_number(${exports}+36 4 ordinals_rva)
file_offset(${functions_rva} functions)
file_offset(${names_rva} names)
file_offset(${ordinals_rva} ordinals)

function(export_rva export out)
  string(HEX "${export}" wanted_name)
  string(LENGTH "${export}" wanted_length)
  math(EXPR wanted_length "${wanted_length} + 1")
  math(EXPR last "${name_count} - 1")
  foreach(i RANGE ${last})
    read_number(${names}+4*${i} 4 name_rva)
    file_offset(${name_rva} name_offset)
    file(READ "${EXE}" name OFFSET ${name_offset} LIMIT ${wanted_length} HEX)
    if(name STREQUAL "${wanted_name}00")
      read_number(${ordinals}+2*${i} 2 index)
      read_number(${functions}+4*${index} 4 rva)
      set(${out} ${rva} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${EXE} does not export ${export}")
endfunction()

# `count` bytes at an RVA as "48 8B ..." (upper case).
function(bytes_at rva count out)
  file_offset(${rva} offset)
  file(READ "${EXE}" hex OFFSET ${offset} LIMIT ${count} HEX)
  string(TOUPPER "${hex}" hex)
  string(REGEX REPLACE "(..)" "\\1 " spaced "${hex}")
  string(STRIP "${spaced}" spaced)
  set(${out} "${spaced}" PARENT_SCOPE)
endfunction()

if(DEFINED SYMBOLS)
  # A plugin's symbols.toml for the double: every [symbol.<name>] table's @rva@, @bytes N@ and
  # @points_to@ are those of the double's export <PREFIX><name> (PREFIX double_ unless given);
  # @DOUBLE_BUILD@ is its id.
  if(NOT DEFINED PREFIX)
    set(PREFIX double_)
  endif()
  # points_to is the target the stored pointer has in the file, less the image base.
  read_number(${optional}+24 8 image_base)
  file(READ "${SYMBOLS}" text)
  string(REPLACE "@DOUBLE_BUILD@" "${DOUBLE_BUILD}" text "${text}")
  set(result "")
  set(rva "")
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR rest "${end} + 1")
      string(SUBSTRING "${text}" ${rest} -1 text)
    endif()
    if(line MATCHES "^\\[symbol\\.([a-z0-9_]+)\\]")
      set(symbol "${CMAKE_MATCH_1}")
      set(rva "")
    endif()
    if(line MATCHES "^[ \t]*[^#].*@(rva|bytes [0-9]+|points_to)@")
      if(rva STREQUAL "")
        export_rva("${PREFIX}${symbol}" rva)
      endif()
      math(EXPR rva_hex "${rva}" OUTPUT_FORMAT HEXADECIMAL)
      string(REPLACE "@rva@" "${rva_hex}" line "${line}")
      if(line MATCHES "@bytes ([0-9]+)@")
        bytes_at(${rva} ${CMAKE_MATCH_1} found)
        string(REGEX REPLACE "@bytes [0-9]+@" "${found}" line "${line}")
      endif()
      if(line MATCHES "@points_to@")
        file_offset(${rva} offset)
        read_le(${offset} 8 pointer)
        math(EXPR target "0x${pointer} - ${image_base}" OUTPUT_FORMAT HEXADECIMAL)
        string(REPLACE "@points_to@" "${target}" line "${line}")
      endif()
    endif()
    string(APPEND result "${line}\n")
  endwhile()
  file(WRITE "${OUT}.tmp" "${result}")
  file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUT}.tmp")
  return()
endif()

# The places of the fixtures' and samples' templates.
foreach(place IN LISTS PLACES)
  separate_arguments(place)
  list(GET place 0 name)
  list(GET place 1 export)
  list(GET place 2 length)
  export_rva(${export} rva)
  math(EXPR ${name}_RVA "${rva}" OUTPUT_FORMAT HEXADECIMAL)
  if(length GREATER 0)
    bytes_at(${rva} ${length} ${name}_BYTES)
  endif()
endforeach()
configure_file("${TEMPLATE}" "${OUT}" @ONLY)
