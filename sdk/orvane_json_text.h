#pragma once
// The account and cloud-save clients write and send every JSON text compact,
// in UTF-8, with object keys in sorted order at every level.
#include <string>

#include "engine/data/Json.h"

engine::Json orvane_sorted_json(const engine::Json& value);
std::string orvane_json_text(const engine::Json& value);
