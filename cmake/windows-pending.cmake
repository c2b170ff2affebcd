# Sources whose platform layer has no Windows implementation yet are left out of
# the Windows build, together with every source that includes them: the DLL then
# exports only what is built (its module-definition file follows the objects, see
# windows-dll.cmake). Today that is the layer of common/platform.h (thread creation,
# UDP sockets, interface lookups), until src/common/platform_win32.cpp exists.
# Includes are followed through the headers of src/, by file name.
#   in/out: KX_CORE_SOURCES, KX_API_SOURCES
set(_pending_headers)
if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src/common/platform_win32.cpp)
  list(APPEND _pending_headers platform.h)
endif()

if(_pending_headers)
  file(GLOB _headers ${CMAKE_CURRENT_SOURCE_DIR}/src/*/*.h)
  # Re-run the configuration when any of these files changes its includes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${_headers} ${KX_CORE_SOURCES} ${KX_API_SOURCES})

  function(_kx_includes_pending file out)
    file(STRINGS ${file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(_line IN LISTS _lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" _inc "${_line}")
      get_filename_component(_name "${_inc}" NAME)
      if(_name IN_LIST _pending_headers)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endforeach()
    set(${out} FALSE PARENT_SCOPE)
  endfunction()

  # Every header that reaches a pending one is pending too.
  set(_changed TRUE)
  while(_changed)
    set(_changed FALSE)
    foreach(_h IN LISTS _headers)
      get_filename_component(_name ${_h} NAME)
      if(NOT _name IN_LIST _pending_headers)
        _kx_includes_pending(${_h} _hit)
        if(_hit)
          list(APPEND _pending_headers ${_name})
          set(_changed TRUE)
        endif()
      endif()
    endforeach()
  endwhile()

  set(_left_out)
  foreach(_list KX_CORE_SOURCES KX_API_SOURCES)
    set(_kept)
    foreach(_src IN LISTS ${_list})
      _kx_includes_pending(${_src} _hit)
      if(_hit)
        file(RELATIVE_PATH _rel ${CMAKE_CURRENT_SOURCE_DIR} ${_src})
        list(APPEND _left_out ${_rel})
      else()
        list(APPEND _kept ${_src})
      endif()
    endforeach()
    set(${_list} ${_kept})
  endforeach()
  if(_left_out)
    string(REPLACE ";" " " _text "${_left_out}")
    message(STATUS "Windows build: not yet ported, left out: ${_text}")
  endif()
endif()
