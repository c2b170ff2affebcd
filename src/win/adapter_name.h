// The description of the host's first network adapter, which set-up uses to pick
// the outgoing interface of the multicast channel on Windows.
#pragma once

#include <string>

namespace kxsdk {
namespace win {

// Windows: the description of the first adapter that GetAdaptersInfo lists; empty
// when there is none or the query fails. Linux: always empty (the multicast channel
// keeps the system's choice).
std::string GetFirstAdapterName();

}  // namespace win
}  // namespace kxsdk
