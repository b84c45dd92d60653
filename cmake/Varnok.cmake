# Common build settings and helpers for every module.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra)
  if(VARNOK_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

set(VARNOK_DATA_DIR "${CMAKE_SOURCE_DIR}/data" CACHE PATH "Folder of the shipped data files")

# varnok_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>])
# One GoogleTest executable registered as one CTest test (label "unit" unless told).
function(varnok_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VARNOK_SOURCE_DIR=${CMAKE_SOURCE_DIR};VARNOK_DATA_DIR=${VARNOK_DATA_DIR};${T_ENV}")
endfunction()
