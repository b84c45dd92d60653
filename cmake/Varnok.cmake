# Common build settings and helpers for every module.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra)
  if(VARNOK_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

set(VARNOK_DATA_DIR "${CMAKE_SOURCE_DIR}/data" CACHE PATH "Folder of the shipped data files")

# varnok_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>]
#             [SHARDS <n>])
# One GoogleTest executable registered as one CTest test (label "unit" unless told). With
# SHARDS, its cases are split among n CTest tests <name>_<i>of<n> by GoogleTest's own sharding,
# so that a long binary keeps each test short on a loaded machine and under the sanitizers.
function(varnok_test name)
  cmake_parse_arguments(T "" "TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # Every test may use the shared test support (testing/): a temporary folder, file helpers.
  target_link_libraries(${name} PRIVATE ${T_LIBS} $<TARGET_NAME_IF_EXISTS:varnok_testing> GTest::gtest GTest::gmock
    GTest::gtest_main)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(_env "QT_QPA_PLATFORM=offscreen;VARNOK_SOURCE_DIR=${CMAKE_SOURCE_DIR};VARNOK_DATA_DIR=${VARNOK_DATA_DIR};${T_ENV}")
  if(NOT T_SHARDS)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${_env}")
    return()
  endif()
  math(EXPR _last "${T_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    math(EXPR _n "${_i} + 1")
    set(_test ${name}_${_n}of${T_SHARDS})
    add_test(NAME ${_test} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${_test} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "${_env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${_i}")
  endforeach()
endfunction()

# varnok_window_test(<name> SOURCES <files...> LIBS <targets...>)
# A program's window table (label "gui"), offscreen on a screen of the smallest size the
# programs support (1024x768): the windows are sized and checked as on such a screen.
function(varnok_window_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  varnok_test(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS} varnok_testing_ui LABELS gui
    ENV "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/testing/ui/small_screen.json")
endfunction()
