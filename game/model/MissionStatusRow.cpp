/*
 * Writes a contract's status as JSON; the fresh object and the in-place rewrite share one key
 * list.
 */
#include "game/model/MissionStatusRow.h"

#include "engine/data/JsonRecord.h"

namespace tavrik {

engine::Json MissionStatusRow::to_json() const {
  engine::Json out = engine::Json::object();
  write_json(out);
  return out;
}

void MissionStatusRow::write_json(engine::Json& into) const {
  engine::JsonRecord out(into);
  out.put("id", id);
  out.put("title", title);
  out.put("description", description);
  // An empty metric drops both `metric` and `requires`. The test is repeated below so that
  // `requires` still follows `reward`.
  if (!metric.empty()) {
    out.put("metric", metric);
  }
  out.put("target", target);
  out.put("reward", reward);
  if (!metric.empty()) {
    out.put("requires", requires_ids);
  }
  out.put("progress", progress);
  out.put("current", progress);
  out.put("claimed", claimed);
  out.put("complete", complete);
  out.put("completed", complete);
  out.put("active", active);
}

}  // namespace tavrik
