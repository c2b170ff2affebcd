// The registration heartbeat type that the push settings of one camera and of the
// batch push dialog take from their three boxes.
#pragma once

#include "kxBaylineSdk.h"

// The heartbeat type of the boxes none (1020), normal (1010) and comet (1011),
// tested in that order: KX_HEART_BEAT_NONE, _NORMAL or _COMET; none when no box is
// ticked.
inline int HeartbeatType(bool none, bool normal, bool comet) {
  if (none) return KX_HEART_BEAT_NONE;
  if (normal) return KX_HEART_BEAT_NORMAL;
  if (comet) return KX_HEART_BEAT_COMET;
  return KX_HEART_BEAT_NONE;
}
