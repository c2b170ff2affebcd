// Includes cpp-httplib the way the system's shared build of it was compiled.
// Debian ships httplib as a compiled library whose classes (httplib::Request,
// httplib::ClientImpl) carry TLS members only when these macros are set, so every
// translation unit that touches httplib must see the same macros, whatever flags
// the build passes. Everything in the simulator and its tests includes httplib
// through this header.
#pragma once

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#endif

#include <httplib.h>
