// What the browser build's C++ library (Emscripten 3.1.6's libc++) lacks of
// C++20 and the desktop's libstdc++ has: std::bit_cast and the floating-point
// std::to_chars / std::from_chars (engine/platform/web/compat/RealText.h). The
// web build includes this header first in every file; nothing else sees it.
#pragma once
#if defined(__cplusplus) && defined(__EMSCRIPTEN__)
#include <charconv>

#include "engine/platform/web/compat/RealText.h"

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}
#endif

inline to_chars_result to_chars(char* first, char* last, double value) {
  return engine::web_compat::write_real(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, float value) {
  return engine::web_compat::write_real(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  return engine::web_compat::read_real(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value) {
  return engine::web_compat::read_real(first, last, value);
}

}  // namespace std
#endif
