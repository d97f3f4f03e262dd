// The one-pass packet scan against the tree it replaces on the relay's hot
// path: the same packets accepted, the same payloads within the limits, and
// the payload's own text reading back as the tree's member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data/Rng.h"
#include "sdk/orvane_room_packet_scan.h"
#include "sdk/orvane_room_protocol.h"

using engine::Json;
using P = OrvaneRoomProtocol;

namespace {

// What the tree says about one member of a parsed packet.
void expect_member_matches(const Json& packet, const char* name, const OrvaneRoomPacketScan::Payload& scanned,
                           const std::string& text) {
  const auto it = packet.find(name);
  // Presence is asserted first because everything below dereferences the iterator. A member absent
  // from both sides ends at the return, so the other scanned fields are not looked at then.
  ASSERT_EQ(scanned.present, it != packet.end()) << name << " in " << text.substr(0, 300);
  if (it == packet.end()) return;
  EXPECT_EQ(scanned.object, it->is_object()) << name << " in " << text.substr(0, 300);
  EXPECT_EQ(scanned.within_limits, P::payload_within_limits(*it)) << name << " in " << text.substr(0, 300);
  // The span is parsed again as a document of its own. It has to start and end exactly at the
  // member's value: a byte too many or too few would fail to parse or give another value. When a
  // name is repeated, the tree's value is the last one, so the span must be that one too.
  auto reread = engine::parse_json(scanned.text, nullptr, P::PARSE_DEPTH_LIMIT);
  ASSERT_TRUE(reread.has_value()) << name << " span of " << text.substr(0, 300);
  EXPECT_EQ(*reread, *it) << name << " in " << text.substr(0, 300);
  // The member count is compared for objects alone; for a list or a number the scan's count is
  // left unchecked.
  if (scanned.object) {
    EXPECT_EQ(scanned.members, it->size());
  }
}

// Compares the scan of `text` with the tree; true when the scan decided it
// alone (no tree needed).
bool check_against_tree(OrvaneRoomPacketScan& scan, const std::string& text) {
  const auto& r = scan.scan(text);
  const auto tree = P::parse_packet(text);
  // Acceptance is compared for every text, including those where the scan asks for the tree:
  // needs_tree leaves the details open, not whether the packet is valid.
  EXPECT_EQ(r.valid, tree.has_value()) << text.substr(0, 300);
  // A refused packet counts as decided alone, which is why the invalid rows of the shape table
  // expect true. If the two sides disagree, the expectation above has already failed, and
  // returning here keeps an empty tree from being dereferenced.
  if (!r.valid || !tree) return true;
  // With needs_tree on the whole packet, as for an escaped top-level name, the type and both
  // payloads go uncompared.
  if (r.needs_tree) return false;
  // A type that is not text reads as "" on both sides: {"type":7} gives "" from the scan through
  // type_is_text and "" from the tree through the fallback.
  EXPECT_EQ(std::string(r.type_is_text ? r.type : ""), engine::text_or(*tree, "type", "")) << text.substr(0, 300);
  bool alone = true;
  for (const auto* name : {"state", "action"}) {
    const auto& m = std::string(name) == "state" ? r.state : r.action;
    // A payload that needs the tree is skipped but makes the answer false. The other payload is
    // still compared, so one undecided member does not hide a mismatch in its neighbour.
    if (m.needs_tree) {
      alone = false;
      continue;
    }
    expect_member_matches(*tree, name, m, text);
  }
  return alone;
}

// Builds the given number of objects below the payload object, which is not counted itself.
// nested(1) is {"k":{}}; nested(12) is 13 objects in all and still within the limits, while
// nested(13) is one too deep.
Json nested(int levels) {
  Json inner = Json::object();
  for (int i = 1; i < levels; ++i) inner = Json{{"k", inner}};
  return Json{{"k", inner}};
}

// Makes a payload that is large in one respect and tiny in the others, so a refusal can come from
// one limit alone. A kind other than list, members or text gives a single member whose name is n
// units long. A unit is one whole character, possibly of several bytes, so n counts characters.
Json sized(const char* kind, size_t n, const std::string& unit = "a") {
  Json p = Json::object();
  if (std::string(kind) == "list") {
    p["list"] = Json::array();
    for (size_t i = 0; i < n; ++i) p["list"].push_back(0);
  } else if (std::string(kind) == "members") {
    // The running number keeps the names distinct; repeated names would collapse and leave fewer
    // than n members.
    for (size_t i = 0; i < n; ++i) p["m" + std::to_string(i)] = 1;
  } else if (std::string(kind) == "text") {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += unit;
    p["t"] = s;
  } else {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += unit;
    p[s] = 1;
  }
  return p;
}

}  // namespace

TEST(RoomPacketScan, LimitsAtTheirBoundariesAgreeWithTheTree) {
  struct Case {
    const char* what;
    Json payload;
    bool ok;
  };
  // Sizes come at the limit and one past it. The multi-byte rows pin down that characters are
  // counted, not bytes: 8192 two-byte characters are 16384 bytes and still pass. The line break
  // rows do the same for escapes, where two written characters count as one.
  const Case cases[] = {
      {"12 levels", nested(12), true},
      {"13 levels", nested(13), false},
      {"4096 items", sized("list", 4096), true},
      {"4097 items", sized("list", 4097), false},
      {"2048 members", sized("members", 2048), true},
      {"2049 members", sized("members", 2049), false},
      {"8192 characters", sized("text", 8192), true},
      {"8193 characters", sized("text", 8193), false},
      {"8192 two-byte characters", sized("text", 8192, "\xC3\xA9"), true},
      {"8193 four-byte characters", sized("text", 8193, "\xF0\x9F\x98\x80"), false},
      {"8192 line breaks (escaped)", sized("text", 8192, "\n"), true},
      {"8193 line breaks (escaped)", sized("text", 8193, "\n"), false},
      {"member name of 128", sized("name", 128), true},
      {"member name of 129", sized("name", 129), false},
      {"member name of 128 two-byte characters", sized("name", 128, "\xC3\xA9"), true},
      {"empty payload", Json::object(), true},
  };
  OrvaneRoomPacketScan scan;
  for (const auto& c : cases) {
    // Each payload travels once as state and once as action, so both members are held to the same
    // limits.
    for (const bool state : {true, false}) {
      const std::string text = P::encode(state ? P::state(c.payload) : P::action(c.payload));
      const auto& r = scan.scan(text);
      ASSERT_TRUE(r.valid) << c.what;
      const auto& m = state ? r.state : r.action;
      EXPECT_EQ(m.within_limits, c.ok) << c.what;
      // Compares the span byte for byte with the payload encoded alone, which is stricter than the
      // re-parse in expect_member_matches.
      EXPECT_EQ(m.text, P::encode(c.payload)) << c.what;
      EXPECT_EQ(r.type, state ? "state" : "action");
      // The answer is ignored here, since this test is about the limits; the expectations inside
      // still count.
      check_against_tree(scan, text);
    }
  }
}

TEST(RoomPacketScan, PacketShapesAgreeWithTheTree) {
  struct Case {
    const char* what;
    std::string text;
    bool valid;
    bool alone;  // decided without the tree
  };
  // The object around the list is a level too: 63 brackets make 64 levels, which is accepted, and
  // 64 brackets make 65, which is refused.
  const std::string deep64 = std::string(63, '[') + std::string(63, ']');
  const std::string deep65 = std::string(64, '[') + std::string(64, ']');
  // Numbers are judged by whether they fit a double, not by their digits: 1 followed by 308 zeros
  // is 1e308 and passes, 400 nines overflow and fail, and 1e-400 merely underflows and passes.
  // Escaped names and repeated payload members are valid but send the reader to the tree, whereas
  // a repeat outside the payload does not.
  const Case cases[] = {
      {"plain state", R"({"type":"state","state":{"a":[1,2.5,-0.0,1e5],"b":null}})", true, true},
      {"spaces and a mark", "\xEF\xBB\xBF \r\n{ \"type\" : \"state\" , \"state\" :\t{ \"a\" : [ 1 , 2 ] } } \n", true,
       true},
      {"a lone broken mark", "\xEF\xBB{\"type\":\"ping\"}", false, true},
      {"not an object", R"([{"type":"state"}])", false, true},
      {"a number", "12", false, true},
      {"empty", "", false, true},
      {"trailing text", R"({"type":"ping"} x)", false, true},
      {"two objects", R"({"type":"ping"}{})", false, true},
      {"trailing comma", R"({"type":"ping",})", false, true},
      {"nesting 64 deep", "{\"x\":" + deep64 + "}", true, true},
      {"nesting 65 deep", "{\"x\":" + deep65 + "}", false, true},
      {"overflowing number", R"({"type":"ping","x":1e309})", false, true},
      {"largest double", R"({"type":"ping","x":1.7976931348623157e308})", true, true},
      {"just past the largest double", R"({"type":"ping","x":1.7976931348623159e308})", false, true},
      {"tiny number", R"({"type":"state","state":{"x":1e-400,"y":0.0e99999}})", true, true},
      {"long integer", "{\"type\":\"ping\",\"x\":" + std::string(400, '9') + "}", false, true},
      {"long integer that fits", "{\"type\":\"ping\",\"x\":1" + std::string(308, '0') + "}", true, true},
      {"leading zero", R"({"type":"ping","x":01})", false, true},
      {"bare fraction", R"({"type":"ping","x":1.})", false, true},
      {"raw control character", "{\"type\":\"ping\",\"x\":\"a\x01\"}", false, true},
      {"bad escape", R"({"type":"ping","x":"\q"})", false, true},
      {"paired surrogates", R"({"type":"state","state":{"x":"\ud83d\ude00"}})", true, true},
      {"lone high surrogate", R"({"type":"ping","x":"\ud83d"})", false, true},
      {"lone low surrogate", R"({"type":"ping","x":"\ude00"})", false, true},
      {"invalid UTF-8 in text", "{\"type\":\"ping\",\"x\":\"\xC0\xAF\"}", false, true},
      {"encoded surrogate", "{\"type\":\"ping\",\"x\":\"\xED\xA0\x80\"}", false, true},
      {"repeated state keeps the last", R"({"type":"state","state":{"a":1},"state":5})", true, true},
      {"repeated type keeps the last", R"({"type":"state","type":"ping"})", true, true},
      {"type not text", R"({"type":7,"state":{}})", true, true},
      {"state not an object", R"({"type":"state","state":[1]})", true, true},
      {"escaped type", R"({"type":"st\u0061te","state":{}})", true, false},
      {"escaped top-level name", R"({"\u0074ype":"state","state":{}})", true, false},
      {"repeated payload member", R"({"type":"state","state":{"a":{"x":"y"},"a":1}})", true, false},
      {"escaped payload member", R"({"type":"state","state":{"\u0061":1}})", true, false},
      {"repeated member outside the payload", R"({"type":"ping","x":{"a":1,"a":2}})", true, true},
  };
  // One scanner serves all the cases in turn, so anything left over from one text would show up in
  // the next.
  OrvaneRoomPacketScan scan;
  for (const auto& c : cases) {
    EXPECT_EQ(scan.scan(c.text).valid, c.valid) << c.what;
    EXPECT_EQ(check_against_tree(scan, c.text), c.alone) << c.what;
  }
}

namespace {

// Random packet texts written by hand rather than by the JSON library, so
// that they carry what a library never writes: spaces, escapes, odd number
// forms, repeated names, sizes at the limits, and broken bytes.
class TextMaker {
 public:
  explicit TextMaker(uint64_t seed) : rng_(seed) {}

  std::string packet() {
    std::string out;
    if (chance(0.05)) out += "\xEF\xBB\xBF";
    space(out);
    // Now and then the packet is a bare value of any kind, to exercise the refusal of a top level
    // that is not an object.
    if (chance(0.03)) {
      value(out, 0, -1);
      return out;
    }
    out += '{';
    const int n = static_cast<int>(rng_.randi_range(0, 4));
    std::vector<std::string> names;
    const char* types[] = {"state", "action", "ping", "hello", ""};
    // There is one type, usually one payload, and up to four extra names from the same small set,
    // so repeats of type, state and action are common. Shuffling then puts the type after the
    // payload as often as before it.
    names.push_back("type");
    if (chance(0.9)) names.push_back(chance(0.5) ? "state" : "action");
    for (int i = 0; i < n; ++i) names.push_back(pick({"state", "action", "type", "x", "pad"}));
    shuffle(names);
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) out += ',';
      space(out);
      name(out, names[i], 0.005);
      space(out);
      out += ':';
      space(out);
      if (names[i] == "type" && chance(0.9)) {
        text(out, types[rng_.randi_range(0, 4)], 0.01);
      } else if ((names[i] == "state" || names[i] == "action") && chance(0.9)) {
        // Level 0 starts the count of levels inside a payload. Everything written with level -1
        // lies outside that count and is bounded by depth alone.
        object(out, 0, 0);
      } else {
        value(out, 1, -1);
      }
      space(out);
    }
    out += '}';
    space(out);
    // Damage comes last, on the finished text. It may still leave a valid packet, so validity is
    // never assumed here; the tree decides it.
    if (chance(0.25)) mutate(out);
    return out;
  }

 private:
  bool chance(double p) { return rng_.randf() < p; }
  int64_t between(int64_t a, int64_t b) { return rng_.randi_range(a, b); }
  std::string pick(std::initializer_list<const char*> from) {
    std::vector<const char*> v(from);
    return v[static_cast<size_t>(between(0, static_cast<int64_t>(v.size()) - 1))];
  }
  void shuffle(std::vector<std::string>& v) {
    for (size_t i = v.size(); i > 1; --i)
      std::swap(v[i - 1], v[static_cast<size_t>(between(0, static_cast<int64_t>(i) - 1))]);
  }
  void space(std::string& out) {
    if (chance(0.8)) return;
    const char* ws[] = {" ", "\n", "\t", "\r\n", "  "};
    out += ws[between(0, 4)];
  }

  // One character of text: ASCII, two- to four-byte UTF-8, or an escape.
  void character(std::string& out, bool escapes) {
    // Without escapes the draw stops at 5, leaving raw characters. Long member names need this,
    // because text() later copies their bytes as they are and a backslash would change the name's
    // length.
    const auto k = between(0, escapes ? 9 : 5);
    switch (k) {
      case 0:
      case 1:
      case 2:
        out += static_cast<char>('a' + between(0, 25));
        break;
      case 3:
        out += "\xC3\xA9";
        break;
      case 4:
        out += "\xE2\x80\x94";
        break;
      case 5:
        out += "\xF0\x9F\x98\x80";
        break;
      case 6:
        out += "\\n";
        break;
      case 7:
        out += "\\u00e9";
        break;
      case 8:
        // Both halves are written together, since a lone surrogate would make the whole packet
        // invalid.
        out += "\\ud83d\\ude00";
        break;
      default:
        out += "\\\"";
        break;
    }
  }
  size_t text_length() {
    // Lengths from 8188 to 8196 fall on both sides of the 8192 character limit.
    if (chance(0.02)) return static_cast<size_t>(between(8188, 8196));
    return static_cast<size_t>(between(0, 12));
  }
  void text(std::string& out, const std::string& plain, double escape_chance) {
    out += '"';
    for (char c : plain) {
      if (chance(escape_chance)) {
        char buf[8];
        // The cast matters where char is signed: a byte such as 0xC3 would otherwise widen to a
        // negative number and print as eight hex digits. With it the escape is six characters and
        // the terminator, which fits the buffer.
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
        out += buf;
      } else {
        out += c;
      }
    }
    out += '"';
  }
  void name(std::string& out, const std::string& plain, double escape_chance) { text(out, plain, escape_chance); }

  void number(std::string& out) {
    // A mix of valid, malformed and out-of-range forms around the largest double, about 1.797e308.
    // The exponent alone does not decide: 0.001e310 is 1e307 and fits, 0.1e310 is 1e309 and does
    // not; 123e306 fits, 180e306 does not.
    static const char* odd[] = {"-0",
                                "0.0",
                                "1E+2",
                                "2.5e-3",
                                "1e308",
                                "1e309",
                                "0.1e310",
                                "0.001e310",
                                "123e306",
                                "180e306",
                                "1e-400",
                                "0e99999",
                                "1.7976931348623157e308",
                                "1.7976931348623159e308",
                                "18446744073709551616",
                                "-9223372036854775809",
                                "1.50",
                                "1e",
                                "01",
                                "-",
                                "1.e3",
                                ".5"};
    if (chance(0.15)) {
      out += odd[between(0, static_cast<int64_t>(sizeof odd / sizeof *odd) - 1)];
      return;
    }
    if (chance(0.5)) {
      out += std::to_string(between(-100000, 100000));
    } else {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.*g", static_cast<int>(between(1, 17)), rng_.randf_range(-1e4, 1e4));
      out += buf;
    }
  }

  void value(std::string& out, int depth, int level) {
    const auto k = between(0, 9);
    // From depth 70 on, draws 0 to 3 fall through to the text branch below, which ends the
    // recursion. The bound lies above the parse limit of 64, so texts that are too deep remain
    // possible. A level of -1 is passed on unchanged.
    if (k <= 1 && depth < 70) return object(out, depth + 1, level < 0 ? -1 : level + 1);
    if (k <= 3 && depth < 70) return array(out, depth + 1, level < 0 ? -1 : level + 1);
    if (k <= 5) {
      out += '"';
      const size_t n = text_length();
      for (size_t i = 0; i < n; ++i) character(out, true);
      out += '"';
      return;
    }
    if (k <= 8) return number(out);
    out += pick({"true", "false", "null"});
  }

  // Objects and lists: mostly small; sometimes a chain of single members
  // that runs to the level limit or the parse bound; now and then sizes at
  // the item and member limits.
  void object(std::string& out, int depth, int level) {
    out += '{';
    space(out);
    size_t n = static_cast<size_t>(between(0, 4));
    // Sizes from 2045 to 2050 straddle the limit of 2048 members. A chain, drawn next, overrides
    // this with a single member.
    if (chance(0.01)) n = static_cast<size_t>(between(2045, 2050));
    const bool chain = chance(0.3);
    if (chain) n = 1;
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) {
      std::string nm;
      if (n > 100) {
        nm = "m" + std::to_string(i);
        // A rare repeat of m0 in a large object makes the distinct members fewer than those
        // written.
        if (chance(0.002)) nm = "m0";
      } else if (chance(0.05)) {
        // Names of 126 to 130 characters straddle the limit of 128.
        const size_t len = static_cast<size_t>(between(126, 130));
        for (size_t c = 0; c < len; ++c) character(nm, false);
      } else {
        nm = pick({"a", "b", "c", "k", "x"});
        if (chance(0.9)) nm += std::to_string(i);  // now and then a repeated name
      }
      if (i) out += ',';
      space(out);
      name(out, nm, 0.002);
      out += ':';
      space(out);
      // Inside a payload the chain may pass the 12 allowed levels but stops at 15; outside, it may
      // pass the parse limit but stops at depth 80. The direct call adds one to the depth itself,
      // while value() below gets the depth unchanged because it does its own adding.
      if (chain && depth < 80 && (level < 0 || level < 15) && chance(0.97)) {
        object(out, depth + 1, level < 0 ? -1 : level + 1);
      } else if (n > 100) {
        // A constant keeps large objects flat and free of the malformed forms number() can write.
        out += '1';
      } else {
        value(out, depth, level);
      }
    }
    space(out);
    out += '}';
  }

  void array(std::string& out, int depth, int level) {
    out += '[';
    size_t n = static_cast<size_t>(between(0, 4));
    // Sizes from 4094 to 4098 straddle the limit of 4096 items.
    if (chance(0.01)) n = static_cast<size_t>(between(4094, 4098));
    for (size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      space(out);
      if (n > 100) number(out);
      else value(out, depth, level);
    }
    out += ']';
  }

  void mutate(std::string& out) {
    static const char pieces[] = "{}[],:\"\\ 0eE.+-\x80\xff\x01t";
    const int times = static_cast<int>(between(1, 3));
    // The emptiness test is needed in every round, because cutting at position 0 leaves nothing to
    // pick a position from.
    for (int i = 0; i < times && !out.empty(); ++i) {
      const size_t at = static_cast<size_t>(between(0, static_cast<int64_t>(out.size()) - 1));
      switch (between(0, 3)) {
        case 0:
          out.erase(at, 1);
          break;
        case 1:
          // The array's size includes the terminating zero, so the last usable index is its size
          // less 2.
          out.insert(at, 1, pieces[between(0, sizeof pieces - 2)]);
          break;
        case 2:
          out[at] = pieces[between(0, sizeof pieces - 2)];
          break;
        default:
          out.resize(at);
          break;
      }
    }
  }

  // The one source of chance for the whole text. Adding, removing or reordering a draw changes
  // every packet after it, and with them the totals the random test expects.
  engine::Rng rng_;
};

}  // namespace

TEST(RoomPacketScan, RandomPacketsAgreeWithTheTree) {
  OrvaneRoomPacketScan scan;
  // The seed is fixed so that a failing packet can be met again on the next run.
  TextMaker maker(20261231);
  int valid = 0, alone = 0, within = 0, broken_limits = 0;
  for (int i = 0; i < 6000; ++i) {
    const std::string text = maker.packet();
    const bool decided = check_against_tree(scan, text);
    // Scanned again because check_against_tree returns only its verdict, and the counts below need
    // the result itself.
    const auto& r = scan.scan(text);
    if (r.valid) {
      ++valid;
      alone += decided ? 1 : 0;
      for (const auto* m : {&r.state, &r.action}) {
        if (m->present && m->object) (m->within_limits ? within : broken_limits) += 1;
      }
    }
    // Stops at the first packet that disagrees, so the report shows that one rather than thousands
    // of followers.
    if (::testing::Test::HasFailure()) break;
  }
  // The mix reaches every verdict often enough to mean something.
  EXPECT_GT(valid, 1500);
  // The share is taken among valid packets, as refused ones would count as decided alone and
  // inflate it. With 2000 valid packets, more than 1500 must have needed no tree.
  EXPECT_GT(alone, valid * 3 / 4);
  EXPECT_GT(within, 500);
  EXPECT_GT(broken_limits, 50);
}
