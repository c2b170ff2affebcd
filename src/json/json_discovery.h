// Request builders and reply parsers of one operation group: search, set-IP and open-light texts and the search reply parser.
// CJsonConvert (json_convert.h) inherits them, so callers write CJsonConvert::Name.
//
// These texts travel on the multicast channel (group 228.5.6.2, port 23100). Where
// a body carries an IPv4 address as a number, the number is the inet_addr value
// of the dotted text (the address bytes in network order read as a little-endian
// integer: "192.168.1.100" is 1677830336).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <json/json.h>

#include "kxBaylineSdk.h"

struct JsonDiscoveryMessages {
  // "srch_dev" with body {"id": search id} plus, when filter is not NULL, its set
  // fields: "name" (GB2312 -> UTF-8, at most 31 bytes cut on a character
  // boundary), "ver", "fnum" and "ipfilt" when not 0, "sip"/"eip" as signed
  // address numbers (0 for a text that is not an address).
  static std::string SearchDeviceText(unsigned long search_id,
                                      const KX_DEVICE_FILTER_CFG* filter);
  // "check_dev" with body {"led": colour, "time": seconds} plus the filter fields
  // as in SearchDeviceText; no "id".
  static std::string OpenLightText(KX_LIGHT_COLOR_TYPE colour, unsigned short seconds,
                                   const KX_DEVICE_FILTER_CFG* filter);
  // "set_dev" with body {"cfg": one object per entry from .. to-1 ({"gateway",
  // "ip", "mac", "netmask"}, the addresses as unsigned numbers, 4294967295 for a
  // text that is not an address)}; body {"cfg": null} when from >= to.
  static std::string SetDeviceIpTextGroup(const KX_IP_CONFIG_PARAMTER* cfg, unsigned from,
                                          unsigned to);
  // The same for entries 0 .. count-1.
  static std::string SetDeviceIpText(const KX_IP_CONFIG_PARAMTER* cfg, unsigned count);

  // Parses a "dev_bro" reply into *out (which the caller zeroes first). True for
  // an object whose "type" is "dev_bro"; "state" and the search id are not
  // looked at. Body fields: "dev_addr" (number -> dotted text), "sn", "ibeacon",
  // "name", "mac" (texts as received, at most 31 bytes), "uuid" (its first 16
  // bytes as 8-4-4-4-12 upper-case hexadecimal, when it has 16), "major"/"minor"
  // (low 16 bits byte-swapped), "dis_addrs"."dis_addr" (the first 4 nodes:
  // "s_addr" number -> text, "pos"). A missing member reads as 0 or empty; a
  // member of another kind, a body that is not an object or text that is not
  // JSON refuses the reply. Never throws.
  static bool praseDeviceRelateText(const std::string& reply, unsigned long search_id,
                                    KX_DEVICE_RELATION* out);
  // A received datagram (bytes, length) from sender (network order): true only when
  // it parses as above and its "dev_addr" is the sender's own address, so no host
  // can point applications at another address. *out is left zeroed when refused.
  static bool AcceptDeviceReply(const char* data, std::size_t length, std::uint32_t sender,
                                unsigned long search_id, KX_DEVICE_RELATION* out);

  // Appends the first 16 bytes of bytes as 8-4-4-4-12 upper-case hexadecimal digits
  // to out; false (out untouched) when bytes holds fewer than 16.
  static bool GetUuidText(const std::string& bytes, std::string& out);
};
