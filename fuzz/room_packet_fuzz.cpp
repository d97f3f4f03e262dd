// The room packet parse and the one-pass scan that stands in for it on the
// relay's hot path. The scan must accept exactly what the parse accepts; when
// it decides alone (no escaped or repeated names), its `type`, the presence
// and kind of `state` and `action`, their limit verdicts and member counts
// must match the tree, and each payload's own text must read back as the
// tree's member. What parses also encodes and parses back to itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/data/Json.h"
#include "sdk/orvane_room_packet_scan.h"
#include "sdk/orvane_room_protocol.h"

using engine::Json;
using P = OrvaneRoomProtocol;

namespace {

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(text.size() < 400 ? text.size() : 400), text.data());
  std::abort();
}

void check_member(const Json& packet, const char* name, const OrvaneRoomPacketScan::Payload& m, std::string_view text) {
  const auto it = packet.find(name);
  if (m.present != (it != packet.end())) fail("scan and tree disagree on a member's presence", text);
  if (!m.present) return;
  if (m.object != it->is_object()) fail("scan and tree disagree on a member's kind", text);
  if (m.within_limits != P::payload_within_limits(*it)) fail("scan and tree disagree on the value limits", text);
  const auto reread = engine::parse_json(m.text, nullptr, P::PARSE_DEPTH_LIMIT);
  if (!reread || *reread != *it) fail("the payload's text does not read back as the member", text);
  if (m.object && m.members != it->size()) fail("scan and tree disagree on the member count", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OrvaneRoomPacketScan scan;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto tree = P::parse_packet(text);
  const auto& r = scan.scan(text);
  if (r.valid != tree.has_value())
    fail(r.valid ? "scan accepts what the parse refuses" : "scan refuses what the parse accepts", text);
  if (!tree) return 0;
  if (!tree->is_object()) fail("a parsed packet is not an object", text);

  // The relay's own uses of a parsed packet.
  for (const char* name : {"state", "action"}) {
    if (const Json* v = engine::find_key(*tree, name)) (void)P::payload_within_limits(*v);
  }
  (void)P::player_id_text(tree->value("player_id", Json()));
  (void)P::roster_name(engine::text_or(*tree, "name", ""));
  const std::string encoded = P::encode(*tree);
  const auto back = P::parse_packet(encoded);
  if (!back || *back != *tree) fail("an encoded packet does not parse back to itself", text);

  if (r.needs_tree) return 0;
  const std::string tree_type = engine::text_or(*tree, "type", "");
  if (std::string(r.type_is_text ? r.type : "") != tree_type) fail("scan and tree disagree on the type", text);
  if (!r.state.needs_tree) check_member(*tree, "state", r.state, text);
  if (!r.action.needs_tree) check_member(*tree, "action", r.action, text);
  return 0;
}
