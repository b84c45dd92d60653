# The installed tool set, and the same layout inside the build folder.
#
# `cmake --install` puts every program in bin/, the two target-interface libraries in lib/
# with their headers in include/ (c_library.cmake) and the links programs load them by in
# bin/ (varnok_library_link), the progress-window module of the assemblers in lib/varnok/,
# the shipped data in share/varnok/ and the cables' udev rule in lib/udev/rules.d/. The
# programs find each other beside themselves and their data in ../share/varnok.
#
# In the build folder the programs sit in their modules' folders; bin/ holds a link to each
# and lib/ a link to each library, so that a program run from the build folder finds the
# others in one place (platform/tool_set.h) and Kestrum checks a build folder as it checks
# a prefix.
include(GNUInstallDirs)

set(VARNOK_LIBRARIES tavrin_hcs08z tavrin_cfz)

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/lib)
# A link is made only where it is missing or points elsewhere: a configure run while
# programs run from the build folder never takes one away under them.
function(varnok_build_link target link)
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} _now)
    if(_now STREQUAL target)
      return()
    endif()
  endif()
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
endfunction()
set(_installed)
foreach(_program IN LISTS VARNOK_PROGRAMS)
  if(NOT TARGET ${_program})
    continue()
  endif()
  list(APPEND _installed ${_program})
  get_target_property(_dir ${_program} BINARY_DIR)
  # Made when the build is configured; the link dangles until the program is built.
  varnok_build_link(${_dir}/${_program} ${CMAKE_BINARY_DIR}/bin/${_program})
endforeach()
if(_installed)
  install(TARGETS ${_installed} RUNTIME DESTINATION bin)
endif()

foreach(_library IN LISTS VARNOK_LIBRARIES)
  if(TARGET ${_library})
    get_target_property(_dir ${_library} BINARY_DIR)
    varnok_build_link(${_dir}/lib${_library}.so ${CMAKE_BINARY_DIR}/lib/lib${_library}.so)
  endif()
endforeach()
# The by-name links beside the programs, as bin/ of a prefix holds them.
foreach(_link libKelvane08.so:tavrin_hcs08z libKelvanecf.so:tavrin_cfz libPravoline.so:tavrin_cfz)
  string(REPLACE ":" ";" _pair ${_link})
  list(GET _pair 0 _name)
  list(GET _pair 1 _library)
  if(TARGET ${_library})
    varnok_build_link(../lib/lib${_library}.so ${CMAKE_BINARY_DIR}/bin/${_name})
  endif()
endforeach()

if(TARGET varnok_quorvel_window)
  install(TARGETS varnok_quorvel_window LIBRARY DESTINATION lib/varnok)
endif()
install(DIRECTORY ${VARNOK_DATA_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/varnok)
install(FILES ${VARNOK_DATA_DIR}/99-varnok-cables.rules DESTINATION lib/udev/rules.d)
