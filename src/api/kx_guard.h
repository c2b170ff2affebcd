// The guard every exported function runs its body in: whatever escapes becomes the
// function's failure value, so no C++ exception ever crosses the C interface.
#pragma once

#include <utility>

namespace kxsdk {
namespace api {

template <typename R, typename F>
R Guard(R failure, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    return failure;
  }
}

template <typename F>
void GuardVoid(F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
  }
}

}  // namespace api
}  // namespace kxsdk
