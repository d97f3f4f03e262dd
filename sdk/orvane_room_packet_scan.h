#pragma once
// One pass over the text of a room packet that decides what the relay needs
// without building a tree: whether the text is a packet at all (one JSON
// object, valid UTF-8, nested no deeper than the parse bound, every number
// finite), its `type`, and for the `state` and `action` members where their
// text lies and whether it is an object within the value limits. The relay
// then forwards the payload's own text.
//
// What it accepts is exactly what OrvaneRoomProtocol::parse_packet accepts,
// and its limit verdict is exactly payload_within_limits on the parsed
// member. A JSON reader keeps only the last of repeated member names, so a
// payload with repeated (or escaped, hence only comparable once decoded)
// member names is not judged here: `needs_tree` asks the caller to read that
// packet with the tree instead. Likewise escaped top-level names or an
// escaped `type`.
#include <cstddef>
#include <string_view>
#include <vector>

class OrvaneRoomPacketScan {
 public:
  // The last occurrence of one top-level member.
  struct Payload {
    bool present = false;
    bool object = false;         // its value is an object
    bool within_limits = false;  // an object within the value limits
    bool needs_tree = false;     // repeated or escaped member names inside it
    size_t members = 0;          // members of that object
    std::string_view text;       // the value's text, first to last byte
  };

  struct Result {
    bool valid = false;       // one JSON object that the packet parse accepts
    bool needs_tree = false;  // escaped top-level names or `type`
    bool type_is_text = false;
    std::string_view type;  // the `type` text (no escapes in it unless needs_tree)
    Payload state;
    Payload action;
  };

  // Scans one packet. The result points into `text` and holds until the
  // next scan.
  const Result& scan(std::string_view text);
  const Result& result() const { return result_; }

 private:
  bool top_object();
  bool value(int depth, int level);
  bool object(int depth, int level);
  bool array(int depth, int level);
  bool string(size_t& chars, bool& escaped);
  bool number();
  bool literal(std::string_view word);
  void skip_space();
  bool has_repeated_names(size_t first);
  void break_limit() {
    if (payload_) payload_->within_limits = false;
  }

  const char* p_ = nullptr;
  const char* end_ = nullptr;
  Payload* payload_ = nullptr;           // the payload being scanned, if any
  std::vector<std::string_view> names_;  // member names of the payload's open objects
  std::vector<std::string_view> sorted_;
  Result result_;
};
