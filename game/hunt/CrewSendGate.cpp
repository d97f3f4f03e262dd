/*
 * Holds packets back by frame and elapsed time; ready only reads the record, so sent must follow
 * each departure.
 */
#include "game/hunt/CrewSendGate.h"

namespace tavrik {

bool CrewSendGate::ready(int64_t now_ms, uint64_t frame) const {
  if (!any_) return true;
  return frame != last_frame_ && now_ms - last_ms_ >= MIN_INTERVAL_MS;
}

void CrewSendGate::sent(int64_t now_ms, uint64_t frame) {
  any_ = true;
  last_ms_ = now_ms;
  last_frame_ = frame;
}

}  // namespace tavrik
