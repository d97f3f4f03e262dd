#pragma once
// Error codes that the online package's server-side operations return. Log
// lines print them as numbers.
enum class OrvaneError : int {
  Ok = 0,
  Failed = 1,
  Unavailable = 2,
  Unconfigured = 3,
  Unauthorized = 4,
  InvalidParameter = 5,
  InvalidData = 6,
  Busy = 7,
  CantConnect = 8,
};

inline int orvane_error_number(OrvaneError e) { return static_cast<int>(e); }
