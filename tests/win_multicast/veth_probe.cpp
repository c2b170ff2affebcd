// The Windows side of the veth set-network test (tools/win-veth-set-network.sh):
// under Wine, in a namespace with lo and two veth links, sets the library up and
// sends the set-network command for serial 0000abcd-00001234 once. The script then
// reads what the cameras behind the links (and a listener on lo) received. Prints
// "set-ip: RESULT"; exit status 0 when the call returned 0.
#include <cstdio>
#include <cstring>

// The interface header before the Windows headers: they define s_addr as a macro.
#include "kxBaylineSdk.h"
#include "win_isolation_guard.h"

int main() {
  RequireIsolatedNetwork();
  if (KxBLN_Sdk_SetUp() != 0) {
    std::printf("set-up failed\n");
    return 1;
  }
  KX_IP_CONFIG_PARAMTER entry;
  std::memset(&entry, 0, sizeof entry);
  std::strcpy(entry.mac, "0000abcd-00001234");
  std::strcpy(entry.ip, "192.168.1.100");
  std::strcpy(entry.gateway, "192.168.1.1");
  std::strcpy(entry.netmask, "255.255.255.0");
  const int rc = KxBLN_Sdk_RootSetDeviceIp(&entry, 1);
  Sleep(300);
  KxBLN_Sdk_CleanUp();
  std::printf("set-ip: %d\n", rc);
  std::fflush(stdout);
  return rc == 0 ? 0 : 1;
}
