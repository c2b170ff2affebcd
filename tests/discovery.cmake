# Tests that can send multicast. Each runs inside the network namespace that the
# test run makes for itself (scripts/test.sh: `unshare -n`, lo up, 224.0.0.0/4 on
# lo) and refuses to run anywhere else: its own main calls RequireIsolatedNetwork()
# (isolation_guard.h) before InitGoogleTest; only listing the tests (which sends
# nothing) works anywhere. Outside such a namespace these tests therefore fail
# with "isolation guard: ..." by design. They share the protocol's fixed ports,
# so they hold one RESOURCE_LOCK and never run at the same time as each other.
# All carry the label "multicast" (see tests/CMakeLists.txt): an emulated i386 run
# leaves them out.
set(KX_FIXED_PORTS_LOCK kx_fixed_ports)

set(KX_MULTICAST_TESTS
  guidance_root_test
  multicast_channel_test
  root_ops_test
  root_session_test
  root_update_concurrency_test
  root_update_test
  search_concurrency_test
  search_test
  setup_concurrency_test
  setup_test)
list(TRANSFORM KX_MULTICAST_TESTS PREPEND multicast/ OUTPUT_VARIABLE KX_MULTICAST_TEST_SOURCES)
list(TRANSFORM KX_MULTICAST_TEST_SOURCES APPEND .cpp)
kx_require_listed("multicast/*_test.cpp" ${KX_MULTICAST_TEST_SOURCES})
foreach(name ${KX_MULTICAST_TESTS})
  add_executable(${name} multicast/${name}.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                             ${CMAKE_CURRENT_SOURCE_DIR}/multicast)
  target_link_libraries(${name} PRIVATE kxsdk_api camsim GTest::gtest)
  set(label unit)
  if(name MATCHES "_concurrency_test$")
    set(label concurrency)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS ${label} TIMEOUT 120
                                  RESOURCE_LOCK ${KX_FIXED_PORTS_LOCK})
  kx_label_discovered(${name} ${label} multicast)
endforeach()

# A camera of its own for a child namespace (the veth test below).
add_executable(kx_multicast_camera ${CMAKE_CURRENT_SOURCE_DIR}/multicast/multicast_camera.cpp)
target_include_directories(kx_multicast_camera PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kx_multicast_camera PRIVATE camsim)

# The discovery across several interfaces: two veth links into child namespaces,
# one camera in each. Like the guard test below it makes namespaces of its own, so
# it shares no ports with the tests above. Both need root (skipped otherwise).
add_test(NAME multicast_veth_interfaces
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/multicast/veth_interfaces.sh
                 $<TARGET_FILE:multicast_interfaces_probe> $<TARGET_FILE:kx_multicast_camera>)
# The isolation guard stops a test before anything runs in a namespace that looks
# routed.
add_test(NAME multicast_isolation_guard
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/multicast/guard_refuses.sh
                 $<TARGET_FILE:multicast_channel_test>)
set_tests_properties(multicast_veth_interfaces multicast_isolation_guard PROPERTIES
                     LABELS unit TIMEOUT 120 SKIP_RETURN_CODE 77
                     ENVIRONMENT "KX_TEST_EMULATOR=${KX_TEST_EMULATOR}")
set_tests_properties(multicast_veth_interfaces PROPERTIES LABELS "unit;multicast")

# The program the veth test runs in the outer namespace.
add_executable(multicast_interfaces_probe
               ${CMAKE_CURRENT_SOURCE_DIR}/multicast/interfaces_probe.cpp)
target_include_directories(multicast_interfaces_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                                              ${CMAKE_CURRENT_SOURCE_DIR}/multicast)
target_link_libraries(multicast_interfaces_probe PRIVATE kxsdk_api camsim)

# The installed SDK: installs this build into a staging prefix, builds every example
# through find_package and through pkg-config and runs them against simulated
# cameras, in a network namespace of its own (skipped when none can be made).
set(KX_EXAMPLE_LINK_FLAGS "")
if(KX_SANITIZE_ADDRESS)
  set(KX_EXAMPLE_LINK_FLAGS "-fsanitize=address,undefined")
elseif(KX_SANITIZE_THREAD)
  set(KX_EXAMPLE_LINK_FLAGS "-fsanitize=thread")
endif()
# The toolchain file as the examples' own project must be given it: an absolute path.
set(KX_EXAMPLE_TOOLCHAIN "${KX_EXAMPLE_TOOLCHAIN}")
if(KX_EXAMPLE_TOOLCHAIN AND NOT IS_ABSOLUTE "${KX_EXAMPLE_TOOLCHAIN}")
  if(EXISTS "${PROJECT_BINARY_DIR}/${KX_EXAMPLE_TOOLCHAIN}")
    set(KX_EXAMPLE_TOOLCHAIN "${PROJECT_BINARY_DIR}/${KX_EXAMPLE_TOOLCHAIN}")
  else()
    set(KX_EXAMPLE_TOOLCHAIN "${PROJECT_SOURCE_DIR}/${KX_EXAMPLE_TOOLCHAIN}")
  endif()
endif()
add_test(NAME multicast_installed_examples
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/multicast/installed_examples.sh
                 ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} $<TARGET_FILE:kxcamsim>
                 ${CMAKE_C_COMPILER} "${CMAKE_C_FLAGS}" "${KX_EXAMPLE_LINK_FLAGS}"
                 "${KX_EXAMPLE_TOOLCHAIN}")
# COST: about its seconds, so that a first run starts it early.
set_tests_properties(multicast_installed_examples PROPERTIES
                     LABELS "unit;multicast" TIMEOUT 300 SKIP_RETURN_CODE 77 COST 22
                     ENVIRONMENT "KX_TEST_EMULATOR=${KX_TEST_EMULATOR}")
