# Source files are listed by name in the CMakeLists. kx_require_listed(<pattern>
# <file>...) stops the configure step when a file that matches pattern (relative to
# the current source folder) is on none of the lists given, so that a new source
# file, or one a merge brought in, is never left out of the build unnoticed.
function(kx_require_listed pattern)
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  set(listed)
  foreach(file IN LISTS ARGN)
    get_filename_component(full ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${full})
    list(APPEND listed ${rel})
  endforeach()
  set(missing)
  foreach(file IN LISTS present)
    if(NOT file IN_LIST listed)
      list(APPEND missing ${file})
    endif()
  endforeach()
  if(missing)
    string(REPLACE ";" " " missing "${missing}")
    message(FATAL_ERROR "Source files on no list in ${CMAKE_CURRENT_LIST_FILE}: ${missing}")
  endif()
endfunction()
