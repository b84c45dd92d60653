# Helpers for the C shared libraries other programs load (the target-interface libraries).
include_guard(GLOBAL)

# varnok_c_shared_library(<target> OBJECTS <object library> EXPORTS <version script>
#                         HEADER <public header>)
# A shared library made of an object library: only the names the version script lists leave
# it (nothing of the static libraries it is built on), no symbol is left undefined, and the
# public header is installed with it. Installed in lib, beside the programs' bin folder, where
# the links the programs load it by point (varnok_library_link).
function(varnok_c_shared_library target)
  cmake_parse_arguments(L "" "OBJECTS;EXPORTS;HEADER" "" ${ARGN})
  add_library(${target} SHARED)
  target_link_libraries(${target} PRIVATE ${L_OBJECTS})
  target_link_options(${target} PRIVATE "LINKER:--version-script=${L_EXPORTS}" "LINKER:--no-undefined")
  get_filename_component(_header_dir ${L_HEADER} DIRECTORY)
  set_target_properties(${target} PROPERTIES
    LINK_DEPENDS ${L_EXPORTS}
    PUBLIC_HEADER ${L_HEADER})
  target_include_directories(${target} INTERFACE
    $<BUILD_INTERFACE:${_header_dir}> $<INSTALL_INTERFACE:include>)
  install(TARGETS ${target}
    LIBRARY DESTINATION lib
    PUBLIC_HEADER DESTINATION include)
endfunction()

# varnok_export_check_test(<test name> LIBRARY <target> EXPECTED <file>)
# A test that the library's dynamic symbol table defines exactly the names listed in
# <file> (one per line, "#" comments), each a plain C name, and that the library needs
# neither Qt nor a display system.
function(varnok_export_check_test name)
  cmake_parse_arguments(C "" "LIBRARY;EXPECTED" "" ${ARGN})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${C_LIBRARY}> -DEXPECTED=${C_EXPECTED}
            -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/export_check.cmake)
  set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 60)
endfunction()
