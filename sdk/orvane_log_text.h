#pragma once
// Text from outside (website error texts, reasons) made safe for one log
// line: control characters and the field separator are escaped, so no
// outside text can start a new line or forge a field.
#include <string>
#include <string_view>

std::string orvane_log_field(std::string_view text);
