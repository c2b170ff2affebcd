// The simulator's demo scene: plate results in turn, the snapshot, the counters
// and the destination node a camera of the demo shows.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "camera_simulator.h"
#include "sim_plate_state.h"
#include "sim_scene.h"

namespace {

TEST(SimulatorScene, PublishesResultsCountersAndNode) {
  camsim::CameraSimulator sim;
  camsim::SceneRunner scene(sim, "127.0.0.4", 20);
  scene.Start();
  // The first plate result must already be published when Start returns, because it is checked
  // before any wait.
  EXPECT_EQ(sim.GetConfig(camsim::plate::kPlateGroup)["spaces"][0]["license"].asString(), "京A12345");
  // Later results come in turn.
  bool changed = false;
  // Polls every 5 ms, up to 500 times (about 2.5 s), until at least three results have been
  // published.
  for (int i = 0; i < 500 && !changed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    changed = sim.GetConfig(camsim::plate::kPlateGroup)["plate_index"].asInt() >= 3;
  }
  EXPECT_TRUE(changed);
  // Stopping first keeps the index and the plate read below from changing between the two reads.
  scene.Stop();
  const Json::Value plate = sim.GetConfig(camsim::plate::kPlateGroup);
  const int index = plate["plate_index"].asInt();
  // The index points one past the result now shown; for example, index 3 shows PlateText(2).
  EXPECT_EQ(plate["spaces"][0]["license"].asString(), camsim::SceneRunner::PlateText(index - 1));
  EXPECT_EQ(plate["spaces"].size(), 3u);
  EXPECT_EQ(plate["big_image"].asString(), "scene.jpg");
  EXPECT_EQ(sim.GetConfig(camsim::plate::kImagesGroup)["scene.jpg"].asString(), camsim::SceneJpeg());
  EXPECT_EQ(sim.GetConfig(camsim::plate::kSnapshotGroup)["image"].asString(), "snap.jpg");
  EXPECT_GT(camsim::SceneJpeg().size(), 1024u);
  EXPECT_EQ(camsim::SceneJpeg().substr(0, 2), "\xff\xd8");
  EXPECT_EQ(camsim::PlateJpeg().substr(0, 2), "\xff\xd8");

  const Json::Value network = sim.GetConfig("network");
  EXPECT_EQ(network["status"]["totle"].asInt(), 40);
  ASSERT_EQ(network["nodes"].size(), 1u);
  // inet_addr gives network byte order, so the stored s_addr must use that same order.
  EXPECT_EQ(network["nodes"][0]["s_addr"].asUInt(), ::inet_addr("127.0.0.5"));
  // Stepping from .254 skips both .255 and .0, landing on 127.0.1.1.
  EXPECT_EQ(camsim::SceneNextAddress("127.0.0.254"), "127.0.1.1");
}

}  // namespace
