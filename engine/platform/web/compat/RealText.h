#pragma once
// Floating-point text conversions with the results of the standard's plain
// std::to_chars / std::from_chars overloads, for a C++ library that lacks
// them (the browser build's). Plain C++ on snprintf and strtod in the "C"
// locale, so the desktop tests can hold them against the standard library.
//
// write_real gives the shortest text that reads back to the same value, in
// fixed or scientific form, whichever is shorter (fixed on a tie). read_real
// reads the standard's pattern (an optional '-', digits with an optional point
// and exponent, "inf", "infinity" or "nan" in any case; no white space, no
// '+') and reports a value out of the type's range as result_out_of_range.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

namespace engine::web_compat {

inline bool same_ci(const char* p, const char* last, const char* word) {
  for (; *word; ++word, ++p) {
    if (p == last) return false;
    char c = *p;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *word) return false;
  }
  return true;
}

template <class F>
std::from_chars_result read_real(const char* first, const char* last, F& value) {
  const char* p = first;
  bool negative = false;
  if (p != last && *p == '-') {
    negative = true;
    ++p;
  }
  if (same_ci(p, last, "inf")) {
    p += same_ci(p, last, "infinity") ? 8 : 3;
    value = negative ? -HUGE_VAL : HUGE_VAL;
    return {p, std::errc()};
  }
  if (same_ci(p, last, "nan")) {
    p += 3;
    if (p != last && *p == '(') {
      const char* q = p + 1;
      while (q != last &&
             (*q == '_' || (*q >= '0' && *q <= '9') || (*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z')))
        ++q;
      if (q != last && *q == ')') p = q + 1;
    }
    value = negative ? -NAN : NAN;
    return {p, std::errc()};
  }
  const char* digits = p;
  bool any = false, nonzero = false;
  while (p != last && *p >= '0' && *p <= '9') {
    any = true;
    nonzero = nonzero || *p != '0';
    ++p;
  }
  if (p != last && *p == '.') {
    ++p;
    while (p != last && *p >= '0' && *p <= '9') {
      any = true;
      nonzero = nonzero || *p != '0';
      ++p;
    }
  }
  if (!any) return {first, std::errc::invalid_argument};
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    if (q != last && *q >= '0' && *q <= '9') {
      while (q != last && *q >= '0' && *q <= '9') ++q;
      p = q;
    }
  }
  const std::string text(digits, p);
  errno = 0;
  char* end = nullptr;
  const double read = std::strtod(text.c_str(), &end);
  double magnitude = read;
  bool out_of_range = errno == ERANGE && (std::isinf(read) || (read == 0.0 && nonzero));
  if constexpr (std::is_same_v<F, float>) {
    const float narrowed = static_cast<float>(read);
    if (std::isinf(narrowed) || (narrowed == 0.0f && nonzero)) out_of_range = true;
    magnitude = narrowed;
  }
  if (out_of_range) return {p, std::errc::result_out_of_range};
  value = static_cast<F>(negative ? -magnitude : magnitude);
  return {p, std::errc()};
}

template <class F>
std::to_chars_result write_real(char* first, char* last, F value) {
  char text[64];
  int length = 0;
  if (std::isnan(value)) {
    length = std::snprintf(text, sizeof text, "%s", std::signbit(value) ? "-nan" : "nan");
  } else if (std::isinf(value)) {
    length = std::snprintf(text, sizeof text, "%s", value < 0 ? "-inf" : "inf");
  } else if (value == 0) {
    length = std::snprintf(text, sizeof text, "%s", std::signbit(value) ? "-0" : "0");
  } else {
    // The fewest significant digits that read back to the same value.
    constexpr int most = std::is_same_v<F, float> ? 9 : 17;
    char sci[64];
    int precision = 1;
    for (; precision <= most; ++precision) {
      std::snprintf(sci, sizeof sci, "%.*e", precision - 1, static_cast<double>(value));
      const double back = std::strtod(sci, nullptr);
      if (static_cast<F>(back) == value) break;
    }
    // sci is "-d.ddde+XX": take the digits and the exponent apart.
    const bool negative = sci[0] == '-';
    std::string mantissa;
    const char* s = sci + (negative ? 1 : 0);
    for (; *s && *s != 'e'; ++s) {
      if (*s != '.') mantissa += *s;
    }
    const int exponent = std::atoi(s + 1);
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
    std::string scientific = negative ? "-" : "";
    scientific += mantissa[0];
    if (mantissa.size() > 1) scientific += "." + mantissa.substr(1);
    char exp_text[16];
    std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    scientific += exp_text;
    std::string fixed = negative ? "-" : "";
    const int n = static_cast<int>(mantissa.size());
    if (exponent >= 0) {
      if (exponent + 1 > n) {
        // A whole number wider than its shortest digits: printf's exact digits.
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(value < 0 ? -value : value));
        fixed += whole;
      } else if (exponent + 1 == n) {
        fixed += mantissa;
      } else {
        fixed += mantissa.substr(0, static_cast<size_t>(exponent) + 1) + "." +
                 mantissa.substr(static_cast<size_t>(exponent) + 1);
      }
    } else {
      fixed += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
    }
    const std::string& chosen = fixed.size() <= scientific.size() ? fixed : scientific;
    length = static_cast<int>(chosen.size());
    if (length >= static_cast<int>(sizeof text)) return {last, std::errc::value_too_large};
    // text is a counted buffer, copied out by length below: it needs no terminator.
    std::memcpy(text, chosen.data(), chosen.size());  // NOLINT(bugprone-not-null-terminated-result)
  }
  if (length < 0 || last - first < length) return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<size_t>(length));
  return {first + length, std::errc()};
}

}  // namespace engine::web_compat
