// The largest body an HTTP exchange with a camera keeps unless told otherwise. Its
// own header, free of libcurl, so that session code can name it without pulling in
// the platform's socket headers.
#pragma once

#include <cstddef>

namespace kxsdk {
namespace network {

// Far above the largest JSON reply a camera sends (a plate result with its names),
// so only a broken or hostile camera reaches it.
constexpr size_t kMaxReplyBytes = 4u * 1024 * 1024;

}  // namespace network
}  // namespace kxsdk
