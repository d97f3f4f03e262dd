/*
 * Builds number texts digit by digit from unsigned integers, and holds reals to a range an integer
 * can represent before converting them.
 */
#include "game/interface/HudFormat.h"

#include <cmath>

namespace tavrik {
namespace {
constexpr double LIMIT = 9e15;  // well inside int64 and exact in a double

double held(double v) {
  // NaN fails both comparisons below, so it needs its own test before any integer conversion.
  if (std::isnan(v)) return 0.0;
  if (v > LIMIT) return LIMIT;
  if (v < -LIMIT) return -LIMIT;
  return v;
}

// Digits of a non-negative value, most significant first.
std::string digits(uint64_t v) {
  char buf[24];
  int n = 0;
  do {
    buf[n++] = char('0' + v % 10);
    v /= 10;
  } while (v > 0);
  std::string out;
  out.reserve(size_t(n));
  while (n > 0) out.push_back(buf[--n]);
  return out;
}
}  // namespace

std::string hud_grouped(int64_t value) {
  if (value < 0) value = 0;
  const std::string d = digits(uint64_t(value));
  std::string out;
  out.reserve(d.size() + d.size() / 3);
  const size_t lead = d.size() % 3;
  for (size_t i = 0; i < d.size(); ++i) {
    // `lead` is the length of a short first group: 1234567 has lead 1, so commas fall at i = 1 and
    // 4, giving 1,234,567.
    if (i > 0 && (i + 3 - lead) % 3 == 0) out.push_back(',');
    out.push_back(d[i]);
  }
  return out;
}

std::string hud_int(int64_t value) {
  // Adding 1 before negating keeps the lowest int64 from overflowing; the 1 is put back in
  // unsigned arithmetic.
  if (value < 0) return "-" + digits(uint64_t(-(value + 1)) + 1u);
  return digits(uint64_t(value));
}

std::string hud_fixed(double value, int decimals) {
  if (!std::isfinite(value)) value = 0.0;
  if (decimals < 0) decimals = 0;
  if (decimals > 6) decimals = 6;
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const bool negative = value < 0.0;
  double mag = std::fabs(value) * double(scale);
  if (mag > LIMIT) mag = LIMIT;
  const uint64_t units = uint64_t(std::floor(mag + 0.5));
  // A value that rounds to zero loses its sign: -0.04 at one decimal reads 0.0.
  if (units == 0) return decimals == 0 ? "0" : "0." + std::string(size_t(decimals), '0');
  std::string out = negative ? "-" : "";
  out += digits(units / scale);
  if (decimals > 0) {
    std::string frac = digits(units % scale);
    out.push_back('.');
    // Restores zeros that `digits` cannot show: 3.07 at two decimals is 307 units, whose remainder
    // 7 becomes 07.
    out.append(size_t(decimals) - frac.size(), '0');
    out += frac;
  }
  return out;
}

int64_t hud_trunc(double value) { return int64_t(std::trunc(held(value))); }
int64_t hud_ceil(double value) { return int64_t(std::ceil(held(value))); }

}  // namespace tavrik
