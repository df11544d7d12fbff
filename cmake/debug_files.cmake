# Debug information lives beside each binary, never inside it: after linking, NAME.debug
# receives it and the binary keeps only a .gnu_debuglink to it (which gdb and addr2line
# follow). What ships stays a few MB, and Wine maps a program or DLL without reading tens of
# MB of sections nobody needs at run time. Done in the link rules, so every program and DLL
# of the project is split without each having to ask.
foreach(lang C CXX)
  foreach(rule LINK_EXECUTABLE CREATE_SHARED_LIBRARY CREATE_SHARED_MODULE)
    list(APPEND CMAKE_${lang}_${rule}
         "${CMAKE_OBJCOPY} --only-keep-debug <TARGET> <TARGET>.debug"
         "${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=<TARGET>.debug <TARGET>")
  endforeach()
endforeach()
