// Built-in secrets: build-time defaults with run-time overrides from the environment.
// The environment is read on every call, so a value changed at run time takes effect
// at the next call and no cached copy has to be kept consistent between threads.
#include "common/kx_settings.h"

#include <cstdlib>

#ifndef KXSDK_LOGIN_PASSPHRASE_DEFAULT
#define KXSDK_LOGIN_PASSPHRASE_DEFAULT "hollow47"
#endif
#ifndef KXSDK_DEFAULT_USER_DEFAULT
#define KXSDK_DEFAULT_USER_DEFAULT "admin"
#endif
#ifndef KXSDK_DEFAULT_PASSWORD_DEFAULT
#define KXSDK_DEFAULT_PASSWORD_DEFAULT "qelvo"
#endif

namespace kxsdk::settings {
namespace {

// The value of environment variable `name` when set and not empty, else `fallback`.
std::string FromEnv(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  if (value != nullptr && value[0] != '\0') return std::string(value);
  return std::string(fallback);
}

}  // namespace

std::string LoginPassphrase() {
  return FromEnv("KXSDK_LOGIN_PASSPHRASE", KXSDK_LOGIN_PASSPHRASE_DEFAULT);
}

std::string DefaultUser() { return FromEnv("KXSDK_DEFAULT_USER", KXSDK_DEFAULT_USER_DEFAULT); }

std::string DefaultPassword() {
  return FromEnv("KXSDK_DEFAULT_PASSWORD", KXSDK_DEFAULT_PASSWORD_DEFAULT);
}

}  // namespace kxsdk::settings
