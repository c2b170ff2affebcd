// ParkingDeviceFinder: listens for the cameras' binary announcements (group
// 228.5.6.2, port 22100) and reports each accepted one as a KX_DEVICE_RELATION
// through the search callback. DecodeAnnouncement is the pure decoder of one
// datagram; the listener, the tests and the fuzzer call it directly.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "discovery/multi_recv.h"
#include "kxBaylineSdk.h"

// Layout of an announcement (all numbers little-endian).
namespace announcement {
constexpr std::size_t kShortLength = 124;   // kind 0x0509
constexpr std::size_t kLongLength = 716;    // kind 0x050A
constexpr std::uint16_t kProtocolTag = 0x0102;
constexpr std::uint16_t kKindPlain = 0x0500;  // never reported
constexpr std::uint16_t kKindShort = 0x0509;
constexpr std::uint16_t kKindLong = 0x050A;
constexpr std::size_t kTagOffset = 4;
constexpr std::size_t kKindOffset = 6;
constexpr std::size_t kSerialLowOffset = 20;
constexpr std::size_t kSerialHighOffset = 24;
constexpr std::size_t kLengthOffset = 44;
constexpr std::size_t kNameOffset = 56;
constexpr std::size_t kNameSize = 52;  // base64 of the UTF-8 name, NUL-ended when shorter
constexpr std::size_t kCheckOffset = 108;
constexpr std::uint32_t kCheckValue = 24;
}  // namespace announcement

class ParkingDeviceFinder {
 public:
  ParkingDeviceFinder() = default;
  ~ParkingDeviceFinder() { StopFindDevice(); }
  ParkingDeviceFinder(const ParkingDeviceFinder&) = delete;
  ParkingDeviceFinder& operator=(const ParkingDeviceFinder&) = delete;

  // Starts listening; every accepted announcement is passed to callback with user.
  // Nothing is ever sent. True when the receive thread started.
  bool StartFindDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user);
  // Stops listening; once it returns, callback is no longer called.
  void StopFindDevice();
  bool IsRunning() const { return running_.load(); }

  // The listener's callback: decodes one datagram and reports it (finder: the
  // ParkingDeviceFinder; nothing happens when it is null).
  static void OnMultiRecvCallback(const char* senderIp, const char* data, int length,
                                  void* finder);

  // Decodes one announcement received from sender (dotted text) into *out, which
  // it clears first. False (and *out cleared) unless: the length is 124 or 716, the
  // magic is "KX\0" or "VS\0", the tag is 0x0102, the length field equals length,
  // the kind is 0x0509 with 124 bytes or 0x050A with 716, and the value at 108 is
  // 24. Then dev_addr = sender, sn = mac = "%08x-%08x" (high, low serial part), and
  // name = the base64 name field decoded and converted UTF-8 -> GB2312, cut on a
  // character boundary to at most 31 bytes (empty when it decodes to nothing).
  static bool DecodeAnnouncement(const char* sender, const unsigned char* data,
                                 std::size_t length, KX_DEVICE_RELATION* out);

 private:
  MultiRecv receiver_;
  std::atomic<KX_SEARCH_DEVICE_CALLBACK> callback_{nullptr};
  std::atomic<void*> user_{nullptr};
  std::atomic<bool> running_{false};
};
