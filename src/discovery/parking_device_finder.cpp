// Announcement decoder and the device finder built on the multicast listener (see
// parking_device_finder.h).
#include "discovery/parking_device_finder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/record_text.h"
#include "device/aes.h"

namespace {

constexpr char kGroup[] = "228.5.6.2";
constexpr unsigned short kPort = 22100;

// Little-endian: the bytes 0x34 0x12 read as 0x1234.
std::uint16_t Read16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Length of the longest prefix of a GB2312 text (NUL-terminated) of at most `limit`
// bytes that does not split a character: a byte of 0x80 or more starts a two-byte
// character.
std::size_t Gb2312Prefix(const char* text, std::size_t limit) {
  std::size_t i = 0;
  while (text[i] != '\0') {
    // A lead byte followed by the terminator counts as one byte. With limit 2, "a" then a two-byte
    // character stops at 1, because 1 + 2 exceeds 2.
    const std::size_t width =
        (static_cast<unsigned char>(text[i]) >= 0x80 && text[i + 1] != '\0') ? 2 : 1;
    if (i + width > limit) break;
    i += width;
  }
  return i;
}

// name field -> GB2312 name in out (out[0] stays 0 when nothing comes of it).
void DecodeName(const unsigned char* field, char* out, std::size_t out_size) {
  // One byte longer than the field and zeroed, so the text is terminated even when the field has
  // no NUL.
  char base64[announcement::kNameSize + 1] = {0};
  std::memcpy(base64, field, announcement::kNameSize);  // stops at the field's end
  int utf8_length = 0;
  char* utf8 = kxsdk::device::base64_decode(base64, &utf8_length);
  if (utf8 == nullptr) return;
  // An empty decoded name leaves out[0] at 0 from the earlier memset.
  if (utf8_length > 0 && utf8[0] != '\0') {
    char* gb2312 = kxsdk::device::utf8_to_gb2312(utf8);
    if (gb2312 != nullptr) {
      // Leaves room for the terminator, so out_size must be at least 1.
      const std::size_t n = Gb2312Prefix(gb2312, out_size - 1);
      std::memcpy(out, gb2312, n);
      out[n] = '\0';
      std::free(gb2312);
    }
  }
  std::free(utf8);
}

}  // namespace

bool ParkingDeviceFinder::DecodeAnnouncement(const char* sender, const unsigned char* data,
                                             std::size_t length, KX_DEVICE_RELATION* out) {
  using namespace announcement;
  if (out == nullptr) return false;
  // Cleared first, so out is all zeros on every false return.
  std::memset(out, 0, sizeof *out);
  // Only the two exact sizes are accepted, checked before any header byte is read.
  if (data == nullptr || (length != kShortLength && length != kLongLength)) return false;
  const bool magic_ok = (data[0] == 'K' && data[1] == 'X' && data[2] == 0) ||
                        (data[0] == 'V' && data[1] == 'S' && data[2] == 0);
  if (!magic_ok) return false;
  if (Read16(data + kTagOffset) != kProtocolTag) return false;
  // The length written in the header must equal the received length, so a cut or padded datagram
  // is refused.
  if (Read16(data + kLengthOffset) != length) return false;
  const std::uint16_t kind = Read16(data + kKindOffset);
  // The plain kind is refused outright; the other two must also match their own length.
  if (kind == kKindPlain) return false;
  const bool kind_ok = (kind == kKindShort && length == kShortLength) ||
                       (kind == kKindLong && length == kLongLength);
  if (!kind_ok) return false;
  if (Read32(data + kCheckOffset) != kCheckValue) return false;

  char serial[32] = {0};
  // The serial is formatted as high then low, each as eight lowercase hex digits, the form that
  // ParseSerialText reads back; a high part of 0x1a and a low part of 0x2b give
  // "0000001a-0000002b".
  std::snprintf(serial, sizeof serial, "%08x-%08x",
                static_cast<unsigned>(Read32(data + kSerialHighOffset)),
                static_cast<unsigned>(Read32(data + kSerialLowOffset)));
  kxsdk::StoreText(out->dev_addr, sizeof out->dev_addr, sender != nullptr ? sender : "");
  DecodeName(data + kNameOffset, out->name, sizeof out->name);
  kxsdk::StoreText(out->sn, sizeof out->sn, serial);
  // The MAC field gets the serial text as well, with no separate MAC in the announcement.
  kxsdk::StoreText(out->mac, sizeof out->mac, serial);
  return true;
}

void ParkingDeviceFinder::OnMultiRecvCallback(const char* senderIp, const char* data,
                                              int length, void* finder) {
  auto* self = static_cast<ParkingDeviceFinder*>(finder);
  if (self == nullptr || length <= 0) return;
  // Loaded atomically so it can be read against StopFindDevice on another thread; a cleared
  // callback skips decoding.
  const KX_SEARCH_DEVICE_CALLBACK callback = self->callback_.load();
  if (callback == nullptr) return;
  KX_DEVICE_RELATION device;
  if (!DecodeAnnouncement(senderIp, reinterpret_cast<const unsigned char*>(data),
                          static_cast<std::size_t>(length), &device)) {
    return;
  }
  // Checked after decoding, so an announcement decoded while StopFindDevice is running is dropped
  // instead of delivered.
  if (self->running_.load()) callback(&device, self->user_.load());
}

bool ParkingDeviceFinder::StartFindDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user) {
  // Flag, callback and user are set before the receiver starts, so the first datagram already
  // finds them.
  running_.store(true);
  callback_.store(callback);
  user_.store(user);
  // The empty message means the listener only receives and never sends to the group.
  return receiver_.StartFindDevice(kGroup, kPort, "", &ParkingDeviceFinder::OnMultiRecvCallback,
                                   this);
}

void ParkingDeviceFinder::StopFindDevice() {
  // Clearing the flag first stops delivery at once; the callback and user are cleared only after
  // the receiver has stopped, when no further callback can run.
  running_.store(false);
  receiver_.StopFindDevice();
  callback_.store(nullptr);
  user_.store(nullptr);
}
