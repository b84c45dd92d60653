# Libraries outside a ui/ folder never link Qt. varnok_qt_outside_ui(<var>) sets <var> to one
# line per library that does, directly or through the libraries it links:
#   "<library> (<folder>) reaches <Qt target>"
# Programs and tests may link Qt wherever they are; only libraries are checked.

# Every build-system target below `dir`.
function(_varnok_targets_below dir out)
  get_property(found DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _varnok_targets_below("${sub}" more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The first Qt target `target` links, directly or through its links; empty for none. Answers
# are kept per target, so shared links are walked once.
function(_varnok_qt_reached target out)
  get_property(known GLOBAL PROPERTY _VARNOK_QT_REACHED_${target} SET)
  if(known)
    get_property(answer GLOBAL PROPERTY _VARNOK_QT_REACHED_${target})
    set(${out} "${answer}" PARENT_SCOPE)
    return()
  endif()
  # A cycle ends here with no answer.
  set_property(GLOBAL PROPERTY _VARNOK_QT_REACHED_${target} "")
  set(links "")
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(usage ${target} INTERFACE_LINK_LIBRARIES)
  if(usage)
    list(APPEND links ${usage})
  endif()
  set(answer "")
  foreach(item IN LISTS links)
    # Private links of a static library show as $<LINK_ONLY:name>; directory markers
    # (::@...) and other generator expressions name no library to follow.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "^::@" OR item MATCHES "\\$<")
      continue()
    endif()
    if(item MATCHES "^Qt[0-9]*::")
      set(answer "${item}")
      break()
    endif()
    if(TARGET ${item})
      _varnok_qt_reached(${item} below)
      if(below)
        set(answer "${below}")
        break()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _VARNOK_QT_REACHED_${target} "${answer}")
  set(${out} "${answer}" PARENT_SCOPE)
endfunction()

function(varnok_qt_outside_ui out)
  _varnok_targets_below("${CMAKE_SOURCE_DIR}" targets)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "_LIBRARY$" OR type STREQUAL "UNKNOWN_LIBRARY")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${dir}")
    if("/${folder}/" MATCHES "/ui/")
      continue()
    endif()
    _varnok_qt_reached(${target} qt)
    if(qt)
      list(APPEND lines "${target} (${folder}) reaches ${qt}")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Writes the findings to `report` and registers the test that fails while there are any.
function(varnok_add_qt_layout_test report)
  varnok_qt_outside_ui(lines)
  list(JOIN lines "\n" text)
  file(WRITE "${report}" "${text}")
  add_test(NAME layout_qt_only_in_ui_folders
    COMMAND ${CMAKE_COMMAND} -DREPORT=${report} -P ${CMAKE_SOURCE_DIR}/cmake/check_qt_report.cmake)
  # The check itself, on a small tree where it must find what is wrong.
  add_test(NAME layout_qt_check_finds_what_is_wrong
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR}/cmake/tests/qt_outside_ui
            -B ${CMAKE_BINARY_DIR}/qt_layout_check_fixture -DVARNOK_CMAKE_DIR=${CMAKE_SOURCE_DIR}/cmake)
  set_tests_properties(layout_qt_only_in_ui_folders layout_qt_check_finds_what_is_wrong PROPERTIES LABELS unit)
endfunction()
