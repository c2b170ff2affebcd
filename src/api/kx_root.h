// Pieces of the multicast root operations that tests reach (see kx_root.cpp).
#pragma once

namespace kxsdk::api {

// A netmask (as an inet_addr number) is accepted unless it is 0 or all ones; the
// one-bits need not be contiguous.
bool CheckNetmask(unsigned mask);

// The binary set-network command for the camera with these serial parts: -1 when
// a text is NULL or VerifyIpaddrGatawayCorrect refuses them, else 0 when the
// command went out from every local address, -1 when any address failed.
int UpdateNetworkParam(unsigned serial_low, unsigned serial_high, const char* ip,
                       const char* gateway, const char* netmask);

}  // namespace kxsdk::api
