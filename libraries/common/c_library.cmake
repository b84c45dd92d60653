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
  target_link_options(${target} PRIVATE "LINKER:--version-script=${L_EXPORTS}")
  # In the fuzz build clang's sanitizer runtime lives in the programs that load the library,
  # so the library's calls into it stay undefined until then.
  if(NOT VARNOK_FUZZ)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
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

# varnok_export_check_test(<test name> LIBRARY <target> EXPECTED <file> [HEADER <header>])
# A test that the library's dynamic symbol table defines exactly the names listed in
# <file> (one per line, "#" comments), each a plain C name, and that the library needs
# neither Qt nor a display system. With HEADER, the functions the public header declares
# (lines that start with its <NAME>_API macro) must be exactly the listed names as well.
function(varnok_export_check_test name)
  cmake_parse_arguments(C "" "LIBRARY;EXPECTED;HEADER" "" ${ARGN})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${C_LIBRARY}> -DEXPECTED=${C_EXPECTED}
            -DHEADER=${C_HEADER} -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/export_check.cmake)
  set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 60)
endfunction()

# varnok_python_client_environment(<variable>)
# Appends to <variable> what a Python (ctypes) client of such a library needs in this build.
# In a sanitizer build the interpreter, built without it, loads its run-time first, and the
# C++ run-time with it so that exceptions thrown inside the library are seen; the
# interpreter's own allocations are not the test's leaks.
function(varnok_python_client_environment variable)
  set(_env ${${variable}})
  if(CMAKE_C_FLAGS MATCHES "-fsanitize=[^ ]*address")
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libasan.so
      OUTPUT_VARIABLE _asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
      OUTPUT_VARIABLE _cxx OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND _env "LD_PRELOAD=${_asan}:${_cxx}" "ASAN_OPTIONS=detect_leaks=0")
  endif()
  set(${variable} ${_env} PARENT_SCOPE)
endfunction()
