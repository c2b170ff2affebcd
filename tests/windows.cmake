# The Windows build's tests, run under 32-bit Wine (included by tests/CMakeLists.txt
# when cross-building with cmake/mingw-i686.cmake). Only the tests written for both
# builds, tests/win_*_test.cpp, are built: the rest need the camera simulator
# in-process, which runs on Linux only. Programs named *_dll_* link kxBaylineSdk.dll
# through its import library; the others link the SDK's code statically to reach its
# internals. Every program runs whole through tools/gtest-run.sh, which requires
# GoogleTest's summary, beside two simulators of the Linux build (KX_HOST_CAMSIM)
# whose ports it reads from the environment.
set(GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources, built for the target")
set(KX_HOST_CAMSIM "" CACHE FILEPATH "The Linux build's kxcamsim, for tests that need a camera")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()

set(kx_run ${PROJECT_SOURCE_DIR}/tools)
set(kx_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})

file(GLOB KX_WIN_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win_*_test.cpp)
foreach(src ${KX_WIN_TEST_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  if(name MATCHES "_dll_")
    target_link_libraries(${name} PRIVATE kxBaylineSdk_import GTest::gtest GTest::gtest_main)
  else()
    target_link_libraries(${name} PRIVATE kxsdk_api GTest::gtest GTest::gtest_main)
  endif()
  set(label unit)
  if(name MATCHES "_concurrency_test$")
    set(label concurrency)
  endif()
  add_test(NAME ${name}
           COMMAND sh ${kx_run}/with-camsim.sh "${KX_HOST_CAMSIM}"
                   sh ${kx_run}/gtest-run.sh ${kx_emulator} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS "${label};windows" TIMEOUT 120)
endforeach()

# The export table: names, fixed ordinals, the decorated pair, nothing missing and
# no runtime DLL imported; read from the file by objdump, and at run time through
# GetProcAddress by ordinal and by name.
add_test(NAME dll_exports
         COMMAND bash ${kx_run}/check-dll-exports.sh ${CMAKE_OBJDUMP} ${CMAKE_NM}
                 $<TARGET_FILE:kxBaylineSdk> $<TARGET_FILE:kxsdk_api>
                 ${CMAKE_CURRENT_SOURCE_DIR}/layout/export_names.txt
                 ${PROJECT_SOURCE_DIR}/src/api/kxBaylineSdk.def.in)
add_executable(win_ordinals win_ordinals.c)
target_link_libraries(win_ordinals PRIVATE kxBaylineSdk_import)
add_test(NAME dll_ordinals
         COMMAND sh ${kx_run}/run-expect.sh "ordinals: ok" ${kx_emulator}
                 $<TARGET_FILE:win_ordinals> kxBaylineSdk.dll)

# The same generator on a probe DLL that already has functions with fixed ordinals
# and a __stdcall function, so those checks are exercised before the library has
# them.
add_library(kx_def_probe_objects STATIC win_def_probe.c)
target_include_directories(kx_def_probe_objects PRIVATE ${PROJECT_SOURCE_DIR}/src/api)
target_compile_definitions(kx_def_probe_objects PRIVATE KXSDK_STATIC)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/kx_def_probe_dll.c
     "/* The probe DLL's own unit: its functions come from the archive. */\n"
     "int kx_def_probe_version(void) { return 1; }\n")
kx_add_interface_dll(kx_def_probe kx_def_probe_objects ${CMAKE_CURRENT_BINARY_DIR}/kx_def_probe_dll.c)
add_test(NAME dll_exports_probe
         COMMAND bash ${kx_run}/check-dll-exports.sh ${CMAKE_OBJDUMP} ${CMAKE_NM}
                 $<TARGET_FILE:kx_def_probe> $<TARGET_FILE:kx_def_probe_objects>
                 ${CMAKE_CURRENT_SOURCE_DIR}/layout/export_names.txt
                 ${PROJECT_SOURCE_DIR}/src/api/kxBaylineSdk.def.in)
add_executable(win_ordinals_probe win_ordinals.c)
target_link_libraries(win_ordinals_probe PRIVATE kx_def_probe_import)
add_test(NAME dll_ordinals_probe
         COMMAND sh ${kx_run}/run-expect.sh "ordinals: ok" ${kx_emulator}
                 $<TARGET_FILE:win_ordinals_probe> kx_def_probe.dll)
# The probe's __stdcall function through its import library, from C.
add_executable(win_def_probe_caller win_def_probe_caller.c)
target_link_libraries(win_def_probe_caller PRIVATE kx_def_probe_import)
add_test(NAME dll_stdcall_probe
         COMMAND sh ${kx_run}/run-expect.sh "probe caller: ok" ${kx_emulator}
                 $<TARGET_FILE:win_def_probe_caller>)

# A C program that links the import library and calls the DLL.
add_executable(win_import_caller win_import_caller.c)
target_link_libraries(win_import_caller PRIVATE kxBaylineSdk_import)
set_target_properties(win_import_caller PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
add_test(NAME win_import_caller
         COMMAND sh ${kx_run}/run-expect.sh "import caller: ok" ${kx_emulator}
                 $<TARGET_FILE:win_import_caller>)
set_tests_properties(dll_exports dll_ordinals dll_exports_probe dll_ordinals_probe
                     dll_stdcall_probe win_import_caller
                     PROPERTIES LABELS "unit;windows" TIMEOUT 120)
