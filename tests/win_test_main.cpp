// main() of every GoogleTest program of the Windows build: the isolation guard
// first (win_isolation_guard.h), so that no test runs, and nothing is sent, outside
// the network namespace of the test run; then the tests.
#include <gtest/gtest.h>

#include "win_isolation_guard.h"

int main(int argc, char** argv) {
  RequireIsolatedNetworkToRunTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
