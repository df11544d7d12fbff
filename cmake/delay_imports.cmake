# Delay-loaded system DLLs for targets that must not make Windows load them at their own load:
# the overlay DLL is loaded into the game early, and takes WinHTTP, SHELL32 and ole32 only
# when it first calls them (winhttp.dll from System32, loaded before its first call). A target
# with the property TREVN_DELAYED_SYSTEM_IMPORTS set links the delay-import libraries below in
# place of the plain ones wherever a library it links names them through
# trevn_system_library(). Each .def lists the functions the project calls; a new one missing
# there fails the link of such a target instead of slipping in as a plain import.
find_program(TREVN_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)

set(TREVN_DELAYED_LIBRARIES winhttp shell32 ole32)
foreach(dll ${TREVN_DELAYED_LIBRARIES})
  set(def "${CMAKE_CURRENT_LIST_DIR}/delay_imports/${dll}.def")
  set(lib "${CMAKE_BINARY_DIR}/delay_imports/lib${dll}_delayed.a")
  add_custom_command(OUTPUT "${lib}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/delay_imports"
    COMMAND "${TREVN_DLLTOOL}" --input-def "${def}" --dllname "${dll}.dll"
            --output-delaylib "${lib}"
    DEPENDS "${def}" VERBATIM)
  add_custom_target(trevn_make_${dll}_delayed DEPENDS "${lib}")
  add_library(trevn_${dll}_delayed INTERFACE)
  target_link_libraries(trevn_${dll}_delayed INTERFACE "${lib}")
  add_dependencies(trevn_${dll}_delayed trevn_make_${dll}_delayed)
endforeach()

# The link item of a system library: its delay-import library for targets that ask for them,
# the plain import library for the others.
function(trevn_system_library out dll)
  set(${out}
      "$<IF:$<BOOL:$<TARGET_PROPERTY:TREVN_DELAYED_SYSTEM_IMPORTS>>,trevn_${dll}_delayed,${dll}>"
      PARENT_SCOPE)
endfunction()
