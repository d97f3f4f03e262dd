/*
 * Supplies the status sentences and the small string and JSON helpers for the cloud-save sources.
 * The sentences are more than display text: _set_status searches them for phrases such as
 * "unavailable" or "timed out" to pick the button label, so rewording one can change the label.
 * The helpers read JSON leniently and give a fallback or zero instead of failing.
 */
#pragma once
// Status sentences and small helpers that the cloud-save client's sources share.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/data/Json.h"

namespace orvane_cloud_save_parts {

using engine::Json;

constexpr const char* ST_STORAGE_FULL = "Device storage is full \xC2\xB7 cloud changes paused";
constexpr const char* ST_UNAVAILABLE = "Cloud unavailable \xC2\xB7 device save kept";
constexpr const char* ST_TIMED_OUT = "Connection timed out \xC2\xB7 device save kept";
constexpr const char* ST_TOO_LARGE = "Cloud save is too large \xC2\xB7 device save kept";
constexpr const char* ST_BUSY = "Device save is busy \xC2\xB7 cloud backup will retry";
constexpr const char* ST_UNREADABLE = "Device save could not be read \xC2\xB7 last cloud backup kept";
constexpr const char* ST_BAD_CLOUD = "Cloud copy could not be read \xC2\xB7 device save kept";
constexpr const char* ST_NEEDS_ACCOUNT = "Cloud save needs your account connection";
constexpr const char* ST_CHOOSE = "Cloud save: choose which progress to keep";
constexpr const char* ST_CHOOSE_START = "Cloud save: choose a starting save";
constexpr const char* ST_NO_DEVICE_SAVE = "This device has no save to keep \xC2\xB7 cloud save kept";

inline bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A missing or non-numeric value gives the fallback as it is, negatives become 0 and fractions
// round down: -3 gives 0 and 7.9 gives 7. The upper limit keeps the cast within int64_t.
inline int64_t whole_at_least_zero(const Json& obj, const char* key, int64_t fallback) {
  const Json* v = engine::find_key(obj, key);
  if (!v) return fallback;
  auto n = engine::as_number(*v);
  if (!n) return fallback;
  if (*n < 0) return 0;
  if (*n > 9.0e15) return static_cast<int64_t>(9.0e15);
  return static_cast<int64_t>(std::floor(*n));
}

// Zero covers both an empty "files" object and a bundle without one.
inline size_t files_count(const Json& bundle) {
  const Json* f = engine::find_key(bundle, "files");
  return f && f->is_object() ? f->size() : 0;
}

}  // namespace orvane_cloud_save_parts
