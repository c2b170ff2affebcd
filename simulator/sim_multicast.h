// The cameras' multicast side, simulated: answers "srch_dev" on group 228.5.6.2
// port 23100 with one "dev_bro" per camera, each sent from the camera's own source
// address (127.0.0.5, 127.0.0.6, ...), sends binary announcements (124 and 716
// bytes) to port 22100, sends any raw datagram a test wants, and records what the
// SDK sends on ports 23100 ("srch_dev", "set_dev", "check_dev") and 24100 (the
// binary set-network command), and takes the network settings of the "set_dev"
// entries in a request's body that name one of its cameras. Tests start one;
// every camera address must be a local address of the network namespace the
// test runs in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace camsim {

struct MulticastCamera {
  std::string address;  // source of everything the camera sends, e.g. "127.0.0.5"
  std::string name;     // UTF-8; announcements carry its first 39 bytes in base64
  std::uint32_t serial_low = 0;
  std::uint32_t serial_high = 0;
  std::string magic = "KX";  // announcement magic: "KX" or "VS"
  // Members of the "dev_bro" reply.
  std::string sn;
  std::string mac;
  std::string ibeacon;
  std::string uuid;  // raw bytes
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::vector<std::pair<std::string, int>> nodes;  // "dis_addrs"."dis_addr": s_addr, pos
  bool answer_search = true;
  // "dev_addr" of its replies; empty: its own address. Another address plays a
  // host that tries to point the SDK elsewhere.
  std::string claimed_address;
  // Network settings taken from the last "set_dev" entry that named this camera
  // (by its mac or its serial text "hhhhhhhh-hhhhhhhh", high part first), as
  // dotted texts; empty until one did. The camera keeps sending from address.
  std::string set_ip;
  std::string set_gateway;
  std::string set_netmask;
};

// One datagram the simulator received.
struct MulticastDatagram {
  std::uint16_t port = 0;  // 23100 or 24100
  std::string sender;      // dotted source address
  std::uint16_t sender_port = 0;  // source port
  std::string bytes;
  std::string type;        // "type" of a JSON datagram, "" otherwise
};

class MulticastSimulator {
 public:
  struct Options {
    std::string group = "228.5.6.2";
    // Local addresses on whose interfaces the listening sockets join the group.
    std::vector<std::string> join_interfaces = {"127.0.0.1"};
    std::uint16_t search_port = 23100;
    std::uint16_t announce_port = 22100;
    std::uint16_t network_port = 24100;
    int reply_spacing_us = 0;      // pause between two cameras' replies
    int announce_interval_ms = 0;  // > 0: every camera announces (kind 0x0509) this often
  };

  static constexpr std::uint16_t kKindShort = 0x0509;  // 124 bytes
  static constexpr std::uint16_t kKindLong = 0x050A;   // 716 bytes

  MulticastSimulator();
  explicit MulticastSimulator(Options options);
  ~MulticastSimulator();  // stops
  MulticastSimulator(const MulticastSimulator&) = delete;
  MulticastSimulator& operator=(const MulticastSimulator&) = delete;

  // count cameras with the addresses first, first + 1, ... (addresses ending in .0
  // or .255 skipped), names "camera-<i>", serial parts high 0x100 + i, low i + 1,
  // sn "SN<i>", mac "00:11:22:33:<hi>:<lo>" of i.
  static std::vector<MulticastCamera> MakeCameras(int count, const std::string& first = "127.0.0.5");

  void AddCamera(const MulticastCamera& camera);
  void AddCameras(const std::vector<MulticastCamera>& cameras);
  std::vector<MulticastCamera> Cameras() const;
  void SetCamera(std::size_t index, const MulticastCamera& camera);

  // Binds the search and set-network ports and starts answering. False when a
  // socket cannot be set up.
  bool Start();
  void Stop();

  // Wire forms.
  static std::string Announcement(const MulticastCamera& camera, std::uint16_t kind);
  static std::string DevBroReply(const MulticastCamera& camera);

  // Camera index announces itself once to the announcement port.
  bool Announce(std::size_t index, std::uint16_t kind = kKindShort);
  // Sends raw bytes from source (a local address) to the group on port.
  bool SendFrom(const std::string& source, std::uint16_t port, const std::string& bytes);

  std::vector<MulticastDatagram> Received() const;
  std::vector<MulticastDatagram> ReceivedOfType(const std::string& type) const;
  // Waits until at least count datagrams of the type were received.
  bool WaitForReceived(const std::string& type, std::size_t count, int timeout_ms) const;
  void ClearReceived();
  // Number of "srch_dev" requests answered so far.
  int SearchesAnswered() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace camsim
