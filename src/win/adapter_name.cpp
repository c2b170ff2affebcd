// GetFirstAdapterName: the IP Helper adapter list on Windows, nothing on Linux.
#include "win/adapter_name.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstring>
#include <vector>
#endif

namespace kxsdk {
namespace win {

#if defined(_WIN32)

std::string GetFirstAdapterName() {
  // Room for one adapter record first; when the system asks for more, once more
  // with the size it reported.
  ULONG size = sizeof(IP_ADAPTER_INFO);
  std::vector<unsigned char> buffer(size, 0);
  DWORD rc = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  if (rc == ERROR_BUFFER_OVERFLOW && size > buffer.size()) {
    buffer.assign(size, 0);
    rc = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) return std::string();
  const auto* first = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data());
  const char* description = first->Description;
  // The system terminates the text; the bound keeps a bad record from overrunning.
  return std::string(description, strnlen(description, sizeof first->Description));
}

#else

std::string GetFirstAdapterName() { return std::string(); }

#endif

}  // namespace win
}  // namespace kxsdk
