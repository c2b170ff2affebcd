// IPv4 addresses as text and as the inet_addr number (the four address bytes in
// network order), without any system header, so every build converts alike.
#pragma once

#include <cstdint>
#include <string>

namespace kxsdk::inet {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;  // INADDR_NONE

// inet_addr of text: "a.b.c.d", also the short forms "a", "a.b", "a.b.c" (the last
// part fills the remaining bytes) with decimal, octal (leading 0) or hexadecimal
// (0x) parts; the address may be followed by white space and anything after it.
// kNone for anything else, so "255.255.255.255" gives kNone as well.
std::uint32_t InetAddr(const char* text);

// True when text is an address InetAddr converts (so not 255.255.255.255 either);
// false for a null text. Takes a terminated text: read a record field through
// FieldText (common/record_text.h) first.
bool IsAddressText(const char* text);
bool IsAddressText(const std::string& text);

// The dotted text of an address number ("192.168.1.100").
std::string AddressText(std::uint32_t address);

}  // namespace kxsdk::inet
