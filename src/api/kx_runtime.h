// The process-wide discovery state of the library: the multicast channel, the
// source of search ids and the announcement listener, with the internal calls that
// create and destroy the channel (library set-up and clean-up use them) and the one
// that ends the active search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discovery/multi_cast.h"
#include "discovery/parking_device_finder.h"

namespace kxsdk::api {

// Multicast group and port of the JSON discovery exchanges.
constexpr char kDiscoveryGroup[] = "228.5.6.2";
constexpr unsigned kDiscoveryPort = 23100;

// Creates the process's multicast channel on the discovery group and port and sets
// the search-id base from the host's first IPv4 address. False, changing nothing,
// when a channel exists already. Socket failures are not reported here: the
// channel prints them and the search then finds nothing.
bool CreateMulticastChannel();
// Ends the active search, then drops the channel (it is deleted when the last user
// lets go of it). Does nothing when there is none.
void DestroyMulticastChannel();
// The channel, or null before CreateMulticastChannel / after DestroyMulticastChannel.
std::shared_ptr<kxsdk::CMultiCast> MulticastChannel();

// Search-id base for a list of local addresses: the first address's inet_addr
// value shifted left by 8 bits (its last octet drops out), 1000 for an empty list.
std::uint32_t SearchIdBaseFor(const std::vector<std::string>& addresses);
std::uint32_t SearchIdBase();
// The id of a new search: base + counter, the counter running 0..255 and round.
std::uint32_t NextSearchId();

// The process's announcement listener.
ParkingDeviceFinder& DeviceFinder();

// Ends the active search (defined with the search exports): clears its run flag,
// wakes and joins the search thread. The announcement listener keeps running.
// Returns 0 when no search thread ran, else the join result.
int StopActiveSearch();

}  // namespace kxsdk::api
