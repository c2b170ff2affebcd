# kx_concurrency_tests: a target that builds only the programs whose tests carry the
# label "concurrency", with what they need, so that a build that runs only those
# tests (ThreadSanitizer in scripts/test.sh) compiles nothing else. Its programs are
# every executable named *_concurrency_test, and those named by
# kx_concurrency_program(TARGET...) (kx_label_discovered in tests/CMakeLists.txt
# calls it for a program whose tests it labels "concurrency"). A program whose
# tests carry the label some other way must be named there too; scripts/test.sh
# counts the tests of both builds and reports any left out.
function(kx_concurrency_program)
  set_property(GLOBAL APPEND PROPERTY KX_CONCURRENCY_PROGRAMS ${ARGN})
endfunction()

# The executables defined in DIR and the folders below it, into OUT.
function(kx_executables_below dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    kx_executables_below(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Called once every folder is added (end of the top CMakeLists.txt).
function(kx_add_concurrency_target)
  kx_executables_below(${PROJECT_SOURCE_DIR} executables)
  get_property(programs GLOBAL PROPERTY KX_CONCURRENCY_PROGRAMS)
  foreach(target IN LISTS executables)
    if(target MATCHES "_concurrency_test$")
      list(APPEND programs ${target})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES programs)
  add_custom_target(kx_concurrency_tests)
  if(programs)
    add_dependencies(kx_concurrency_tests ${programs})
  endif()
endfunction()
