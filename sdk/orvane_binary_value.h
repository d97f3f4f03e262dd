#pragma once
// The self-describing binary value encoding of gateway frames: null, bools,
// 64-bit integers, reals, texts, lists and dictionaries, each behind a one
// byte tag; lengths and counts are 32-bit little-endian, numbers 64-bit
// little-endian. Object references have a tag of their own and are never
// decoded.
#include <optional>
#include <string>
#include <string_view>

#include "engine/data/Json.h"

class OrvaneBinaryValue {
 public:
  OrvaneBinaryValue() = delete;
  enum Tag : unsigned char {
    Nil = 0,
    FalseValue = 1,
    TrueValue = 2,
    Int = 3,
    Real = 4,
    Text = 5,
    List = 6,
    Dict = 7,
    Object = 8
  };
  static constexpr int MAX_DEPTH = 64;

  static std::string encode(const engine::Json& value);
  // The value; nullopt for a truncated or malformed text, trailing bytes, an
  // object reference, or nesting deeper than MAX_DEPTH.
  static std::optional<engine::Json> decode(std::string_view bytes);
};
