#include "sdk/orvane_binary_value.h"

#include <cstdint>
#include <cstring>

using engine::Json;

namespace {

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_u64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void put(std::string& out, const Json& v) {
  using T = OrvaneBinaryValue::Tag;
  switch (v.type()) {
    case Json::value_t::boolean:
      out.push_back(static_cast<char>(v.get<bool>() ? T::TrueValue : T::FalseValue));
      return;
    case Json::value_t::number_integer:
      out.push_back(static_cast<char>(T::Int));
      put_u64(out, static_cast<uint64_t>(v.get<int64_t>()));
      return;
    case Json::value_t::number_unsigned: {
      const uint64_t u = v.get<uint64_t>();
      if (u <= static_cast<uint64_t>(INT64_MAX)) {
        out.push_back(static_cast<char>(T::Int));
        put_u64(out, u);
      } else {
        const double d = static_cast<double>(u);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        out.push_back(static_cast<char>(T::Real));
        put_u64(out, bits);
      }
      return;
    }
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      out.push_back(static_cast<char>(T::Real));
      put_u64(out, bits);
      return;
    }
    case Json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      out.push_back(static_cast<char>(T::Text));
      put_u32(out, static_cast<uint32_t>(s.size()));
      out += s;
      return;
    }
    case Json::value_t::array:
      out.push_back(static_cast<char>(T::List));
      put_u32(out, static_cast<uint32_t>(v.size()));
      for (const auto& item : v) put(out, item);
      return;
    case Json::value_t::object:
      out.push_back(static_cast<char>(T::Dict));
      put_u32(out, static_cast<uint32_t>(v.size()));
      for (auto it = v.begin(); it != v.end(); ++it) {
        put_u32(out, static_cast<uint32_t>(it.key().size()));
        out += it.key();
        put(out, it.value());
      }
      return;
    default:
      out.push_back(static_cast<char>(T::Nil));
      return;
  }
}

struct Reader {
  std::string_view in;
  size_t at = 0;
  bool take(size_t n, std::string_view& out) {
    if (in.size() - at < n) return false;
    out = in.substr(at, n);
    at += n;
    return true;
  }
  bool u32(uint32_t& v) {
    std::string_view b;
    if (!take(4, b)) return false;
    v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
    return true;
  }
  bool u64(uint64_t& v) {
    std::string_view b;
    if (!take(8, b)) return false;
    v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
    return true;
  }
  bool value(Json& out, int depth) {
    using T = OrvaneBinaryValue::Tag;
    std::string_view tag;
    if (depth > OrvaneBinaryValue::MAX_DEPTH || !take(1, tag)) return false;
    switch (static_cast<unsigned char>(tag[0])) {
      case T::Nil:
        out = nullptr;
        return true;
      case T::FalseValue:
        out = false;
        return true;
      case T::TrueValue:
        out = true;
        return true;
      case T::Int: {
        uint64_t u;
        if (!u64(u)) return false;
        out = static_cast<int64_t>(u);
        return true;
      }
      case T::Real: {
        uint64_t bits;
        if (!u64(bits)) return false;
        double d;
        std::memcpy(&d, &bits, 8);
        out = d;
        return true;
      }
      case T::Text: {
        uint32_t n;
        std::string_view s;
        if (!u32(n) || !take(n, s)) return false;
        out = std::string(s);
        return true;
      }
      case T::List: {
        uint32_t n;
        // Each item takes at least one byte: a count beyond the rest is false.
        if (!u32(n) || n > in.size() - at) return false;
        out = Json::array();
        for (uint32_t i = 0; i < n; ++i) {
          Json item;
          if (!value(item, depth + 1)) return false;
          out.push_back(std::move(item));
        }
        return true;
      }
      case T::Dict: {
        uint32_t n;
        if (!u32(n) || n > in.size() - at) return false;
        out = Json::object();
        for (uint32_t i = 0; i < n; ++i) {
          uint32_t kn;
          std::string_view key;
          if (!u32(kn) || !take(kn, key)) return false;
          Json item;
          if (!value(item, depth + 1)) return false;
          out[std::string(key)] = std::move(item);
        }
        return true;
      }
      default:
        return false;  // object references and unknown tags
    }
  }
};

}  // namespace

std::string OrvaneBinaryValue::encode(const Json& value) {
  std::string out;
  put(out, value);
  return out;
}

std::optional<Json> OrvaneBinaryValue::decode(std::string_view bytes) {
  Reader r{bytes};
  Json out;
  if (!r.value(out, 0) || r.at != bytes.size()) return std::nullopt;
  return out;
}
