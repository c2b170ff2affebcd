// Built-in secrets of the SDK, kept in one place. Each has a default fixed at build
// time (CMake cache variables) that the environment variable of the same name
// overrides at run time when it is set and not empty.
#pragma once

#include <string>

namespace kxsdk::settings {

// Passphrase from which the camera login cipher derives its key.
// Build-time default: KXSDK_LOGIN_PASSPHRASE_DEFAULT; run time: $KXSDK_LOGIN_PASSPHRASE.
std::string LoginPassphrase();

// The cameras' default user name.
// Build-time default: KXSDK_DEFAULT_USER_DEFAULT; run time: $KXSDK_DEFAULT_USER.
std::string DefaultUser();

// The cameras' default password.
// Build-time default: KXSDK_DEFAULT_PASSWORD_DEFAULT; run time: $KXSDK_DEFAULT_PASSWORD.
std::string DefaultPassword();

}  // namespace kxsdk::settings
