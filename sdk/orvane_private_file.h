#pragma once
// Files that hold secrets (the account link file): replaced whole through a
// fresh temporary file in the same folder (created exclusively, owner-only,
// fsynced, then renamed over the target), never written or read through a
// symbolic link.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// False with a sentence in *error (which never holds the text) on failure.
bool orvane_write_private_file(const std::string& path, std::string_view text, std::string* error = nullptr);
// The whole file, or nullopt when it is missing, a symbolic link, not a
// regular file or larger than max_bytes.
std::optional<std::string> orvane_read_private_file(const std::string& path, size_t max_bytes);
