#pragma once
// Error codes that the online package's server-side operations return. Log
// lines print them as numbers.
enum class OrvaneError : int {
  OK = 0,
  FAILED = 1,
  UNAVAILABLE = 2,
  UNCONFIGURED = 3,
  UNAUTHORIZED = 4,
  INVALID_PARAMETER = 5,
  INVALID_DATA = 6,
  BUSY = 7,
  CANT_CONNECT = 8,
};

inline int orvane_error_number(OrvaneError e) { return static_cast<int>(e); }
