# The Windows build's tests, run under 32-bit Wine (included by tests/CMakeLists.txt
# when cross-building with cmake/mingw-i686.cmake; the 64-bit build of
# cmake/mingw-x86_64.cmake runs the same tests under 64-bit Wine). Built here:
# - tests/win_*_test.cpp, written for both builds (on Linux tests/CMakeLists.txt
#   builds them too), and the Linux tests listed in KX_WIN_SHARED_TESTS, which need
#   no camera simulator in-process (it runs on Linux only);
# - tests/win_multicast/*_test.cpp, the Windows build's multicast tests, which find
#   simulated cameras of the Linux build running natively beside them (KX_HOST_
#   MULTICAST_CAMERA, started by tools/with-multicast-cameras.sh). They share the
#   protocol's fixed ports, so they hold the RESOURCE_LOCK of the Linux multicast
#   tests and never run at the same time as each other.
# Programs named *_dll_* (dll_* in win_multicast) link kxBaylineSdk.dll through its
# import library; the others link the SDK's code statically to reach its internals.
# Every program has the main of win_test_main.cpp, which runs the Windows isolation
# guard (win_isolation_guard.h) before any test, and runs whole through
# tools/gtest-run.sh, which requires GoogleTest's summary, beside two HTTP camera
# simulators of the Linux build (KX_HOST_CAMSIM) whose ports it reads from the
# environment. Wine runs every program with the ANSI code page 936 (GBK, GB2312's
# superset), so the code-page conversions behave as on a Chinese system.
set(GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources, built for the target")
set(KX_HOST_CAMSIM "" CACHE FILEPATH "The Linux build's kxcamsim, for tests that need a camera")
set(KX_HOST_MULTICAST_CAMERA "" CACHE FILEPATH
    "The Linux build's kx_multicast_camera, for the multicast tests")
set(KX_WINE_LOCALE zh_CN.UTF-8 CACHE STRING
    "Locale that Wine runs the tests in (zh_CN: ANSI code page 936)")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
if(NOT KX_HOST_MULTICAST_CAMERA AND KX_HOST_CAMSIM)
  # Beside kxcamsim's folder in the same Linux build.
  get_filename_component(_camsim_dir ${KX_HOST_CAMSIM} DIRECTORY)
  set(KX_HOST_MULTICAST_CAMERA ${_camsim_dir}/../tests/kx_multicast_camera)
endif()

set(kx_run ${PROJECT_SOURCE_DIR}/tools)
# Wine takes its ANSI code page from LC_ALL (LANG alone is not enough).
set(kx_emulator env LC_ALL=${KX_WINE_LOCALE} ${CMAKE_CROSSCOMPILING_EMULATOR})

# The guard's main, compiled once.
add_library(kx_win_test_main STATIC ${CMAKE_CURRENT_SOURCE_DIR}/win_test_main.cpp)
target_link_libraries(kx_win_test_main PUBLIC GTest::gtest ws2_32 iphlpapi)

set(KX_WIN_SHARED_TESTS thread_wrappers_concurrency_test)

# kx_add_wine_test(NAME SOURCE DLL_PATTERN WRAPPER...): one test program and its
# ctest entry, run under WRAPPER (a command that ends by running the rest).
function(kx_add_wine_test name src dll_pattern)
  add_executable(${name} ${src})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(name MATCHES "${dll_pattern}")
    target_link_libraries(${name} PRIVATE kxBaylineSdk_import kx_win_test_main)
  else()
    target_link_libraries(${name} PRIVATE kxsdk_api kx_win_test_main)
  endif()
  set(label unit)
  if(name MATCHES "_concurrency_test$")
    set(label concurrency)
  endif()
  add_test(NAME ${name}
           COMMAND ${ARGN} sh ${kx_run}/gtest-run.sh ${kx_emulator} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS "${label};windows" TIMEOUT 120)
endfunction()

set(KX_WIN_TESTS
  win_dll_http_test
  win_encode_test
  win_multicast_options_test
  win_platform_test
  win_sockets_test
  win_streamclient_concurrency_test
  win_video_concurrency_test)
list(TRANSFORM KX_WIN_TESTS APPEND .cpp OUTPUT_VARIABLE KX_WIN_TEST_SOURCES)
kx_require_listed("win_*_test.cpp" ${KX_WIN_TEST_SOURCES})
foreach(name ${KX_WIN_TESTS} ${KX_WIN_SHARED_TESTS})
  kx_add_wine_test(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp "_dll_"
                   sh ${kx_run}/with-camsim.sh "${KX_HOST_CAMSIM}")
endforeach()

set(KX_WIN_MULTICAST_TESTS
  dll_search_test
  search_test)
list(TRANSFORM KX_WIN_MULTICAST_TESTS PREPEND win_multicast/ OUTPUT_VARIABLE KX_WIN_MULTICAST_SOURCES)
list(TRANSFORM KX_WIN_MULTICAST_SOURCES APPEND .cpp)
kx_require_listed("win_multicast/*_test.cpp" ${KX_WIN_MULTICAST_SOURCES})
foreach(test ${KX_WIN_MULTICAST_TESTS})
  set(name win_multicast_${test})
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/win_multicast/${test}.cpp)
  kx_add_wine_test(${name} ${src} "^win_multicast_dll_"
                   sh ${kx_run}/with-multicast-cameras.sh "${KX_HOST_MULTICAST_CAMERA}")
  set_tests_properties(${name} PROPERTIES RESOURCE_LOCK kx_fixed_ports)
endforeach()

# The set-network command sent from every local address under Wine: cameras of the
# Linux build behind two veth links, a wineserver of its own in that namespace
# (needs root; skipped otherwise).
add_executable(win_veth_probe ${CMAKE_CURRENT_SOURCE_DIR}/win_multicast/veth_probe.cpp)
target_include_directories(win_veth_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(win_veth_probe PRIVATE kxsdk_api ws2_32 iphlpapi)
add_test(NAME win_veth_set_network
         COMMAND sh ${kx_run}/win-veth-set-network.sh $<TARGET_FILE:win_veth_probe>
                 "${KX_HOST_MULTICAST_CAMERA}" ${kx_emulator})
set_tests_properties(win_veth_set_network PROPERTIES LABELS "unit;windows" TIMEOUT 120
                     SKIP_RETURN_CODE 77)

# The isolation guard stops a test program before anything runs in a namespace
# that looks routed, with a wineserver of its own there (needs root; skipped
# otherwise).
add_test(NAME win_isolation_guard
         COMMAND sh ${kx_run}/win-guard-refuses.sh $<TARGET_FILE:win_encode_test> ${kx_emulator})
set_tests_properties(win_isolation_guard PROPERTIES LABELS "unit;windows" TIMEOUT 120
                     SKIP_RETURN_CODE 77)

# The export table: every interface function and nothing else, the fixed ordinals,
# the decorated pair, no runtime DLL imported; read from the file by objdump, and at
# run time through GetProcAddress by ordinal and by name. The 64-bit build has no
# __stdcall decoration: there the pair must be exported under its plain names.
if(KX_STDCALL_DECORATED)
  set(kx_stdcall_check)
else()
  set(kx_stdcall_check plain-stdcall)
endif()
add_test(NAME dll_exports
         COMMAND bash ${kx_run}/check-dll-exports.sh ${CMAKE_OBJDUMP} ${CMAKE_NM}
                 $<TARGET_FILE:kxBaylineSdk> $<TARGET_FILE:kxsdk_api>
                 ${CMAKE_CURRENT_SOURCE_DIR}/layout/export_names.txt
                 ${PROJECT_SOURCE_DIR}/src/api/kxBaylineSdk.def.in all ${kx_stdcall_check})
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
                 ${PROJECT_SOURCE_DIR}/src/api/kxBaylineSdk.def.in ${kx_stdcall_check})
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
# The first example (examples/read_write_setting.c) cross-built against the import
# library; the check reads its import table: it calls the DLL.
add_executable(win_example_read_write_setting ${PROJECT_SOURCE_DIR}/examples/read_write_setting.c)
target_link_libraries(win_example_read_write_setting PRIVATE kxBaylineSdk_import)
set_target_properties(win_example_read_write_setting PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)
add_test(NAME win_example_imports
         COMMAND sh -c "\"$0\" -p \"$1\" | grep -q 'DLL Name: kxBaylineSdk.dll'"
                 ${CMAKE_OBJDUMP} $<TARGET_FILE:win_example_read_write_setting>)
set_tests_properties(dll_exports dll_ordinals dll_exports_probe dll_ordinals_probe
                     dll_stdcall_probe win_import_caller win_example_imports
                     PROPERTIES LABELS "unit;windows" TIMEOUT 120)
# The checks that run no Windows program (label "noexec"): what scripts/test.sh runs
# where the kernel cannot run 32-bit programs, and so no 32-bit Wine either.
set_tests_properties(dll_exports dll_exports_probe win_example_imports
                     PROPERTIES LABELS "unit;windows;noexec")
