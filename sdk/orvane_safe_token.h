#pragma once
// The online package's id filter: server ids, game keys, protocol strings,
// region, lobby and allocation ids all pass through it before use.
#include <cstddef>
#include <string>
#include <string_view>

// Trims white space at both ends, keeps each character whose lower-case form
// is a to z, a digit, ".", "_", ":" or "-" (in its own case), drops every
// other one, and stops once the kept text reaches `limit` characters.
// `lower_first` lower-cases the text before filtering (game keys, regions).
std::string orvane_safe_token(std::string_view text, size_t limit, bool lower_first = false);
