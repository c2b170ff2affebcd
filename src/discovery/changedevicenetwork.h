// The binary set-network command: gives a camera known only by its serial number
// a new IPv4 address, gateway and netmask. The command is a 20-byte datagram sent
// to the discovery group on port 24100 from every local IPv4 address (bound to
// local port 23456), each time twice: first with its five 32-bit values in
// big-endian byte order, 20 ms later in little-endian byte order. Addresses are
// inet_addr numbers (the address bytes in network order read as a little-endian
// integer), so the little-endian copy carries them as a.b.c.d.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxsdk {

constexpr std::size_t kSetNetworkLength = 20;
constexpr unsigned short kSetNetworkPort = 24100;
constexpr unsigned short kSetNetworkSourcePort = 23456;

// The command's bytes: serial low part, serial high part, ip, gateway, netmask,
// each as a 32-bit value in the given byte order.
std::array<unsigned char, kSetNetworkLength> SetNetworkCommand(
    std::uint32_t serial_low, std::uint32_t serial_high, std::uint32_t ip, std::uint32_t gateway,
    std::uint32_t netmask, bool big_endian);

// Sends the command from every address of getIP, in order. Returns 0 when every
// address sent both copies (also when there is none), 1 when any failed. A failed
// address does not stop the others: loopback comes first on Linux, so a port held
// there would otherwise keep the command from every interface. Prints, each line on
// standard output: "sin_addr s_addr: A." per address, and "socket creating error",
// "setsockopt IP_MULTICAST_LOOP fall", "Bind error", "sendto error!" or "send ok".
int ChangeDeviceNetwork(unsigned long serial_low, unsigned long serial_high, const char* group,
                        unsigned short port, unsigned long ip, unsigned long gateway,
                        unsigned long netmask);

// Non-zero (refuse) when any of the three texts is NULL or not an IPv4 address
// (255.255.255.255 included, which reads as the error value), or when ip and
// gateway differ inside the netmask; 0 otherwise.
int VerifyIpaddrGatawayCorrect(const char* ip, const char* gateway, const char* netmask);

// The addresses to send from (see platform::SetNetworkSourceAddresses), appended
// to out. Returns the number appended.
int getIP(std::vector<std::string>& out);
int fetchIPAddress(std::vector<std::string>& out);

// The class default netmask of an address text: "255.0.0.0" for a first byte
// below 128, "255.255.0.0" for 128 to 191, "255.255.255.0" otherwise and for a
// text that is not an address.
const char* GetRecommendSubnetMask(const char* ip);

// Reads a serial text in the form discovery reports it: eight hexadecimal digits,
// "-", eight hexadecimal digits (either case), both parts non-zero, within the
// first size bytes of text and ending there or at a NUL. False for anything else
// (MAC texts with ":" or "-" between bytes, zero parts, other lengths).
bool ParseSerialText(const char* text, std::size_t size, std::uint32_t* high,
                     std::uint32_t* low);

}  // namespace kxsdk
