# Writes the big playset test's mod folder: COUNT rule files in OUT/trevn/map_modes, each a
# mode of its own, then OUT/made. Made once at build time from this side: under Wine each new
# file of a folder costs more than the one before, and 16,400 took the test most of a minute.
if(NOT OUT OR NOT COUNT)
  message(FATAL_ERROR "OUT and COUNT are required")
endif()
set(folder "${OUT}/trevn/map_modes")
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${folder}")
math(EXPR last "${COUNT} - 1")
foreach(i RANGE ${last})
  string(LENGTH "${i}" digits)
  math(EXPR zeros "5 - ${digits}")
  set(padded "${i}")
  if(zeros GREATER 0)
    string(REPEAT "0" ${zeros} pad)
    set(padded "${pad}${i}")
  endif()
  file(WRITE "${folder}/m${padded}.txt"
       "m${padded} = { label = \"Mode ${padded}\" rule = { always = yes color = { 10 20 30 } label = All } }\n")
endforeach()
file(WRITE "${OUT}/made" "${COUNT}\n")
