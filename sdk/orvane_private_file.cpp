/*
 * Replaces a small file as a whole and reads one back under a size limit. The writer fills a
 * randomly named sibling file, syncs it and renames it over the target, so a reader opening the
 * path finds either the old or the new content. A failure before the rename leaves the target as
 * it was. The reader applies its tests to the opened descriptor and returns nothing rather than a
 * partial text.
 */
#include "sdk/orvane_private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/data/FileSystem.h"
#include "engine/net/Crypto.h"

namespace {

// The folder part of a path: "a/b" gives "a", "b" gives "." and "/b" gives "/".
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Reads errno, so call it before anything that may change errno, such as unlink(). It returns
// false so that callers can return its result directly.
bool fail(std::string* error, const char* what) {
  if (error) *error = std::string(what) + " (" + std::strerror(errno) + ").";
  return false;
}

}  // namespace

bool orvane_write_private_file(const std::string& path, std::string_view text, std::string* error) {
  // lstat() looks at a link itself, not at its target. A path that does not exist passes, as the
  // file may be new.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (error) *error = "The file is not a regular file and was left alone.";
    return false;
  }
  auto suffix = engine::crypto::random_bytes(6);
  if (!suffix) {
    if (error) *error = "No random name for the temporary file.";
    return false;
  }
  const std::string temp = path + ".tmp-" + engine::crypto::hex_encode(*suffix);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(error, "The temporary file could not be created");
  // The mode is set again in case the process umask widened nothing but
  // another layer (an inherited ACL) did.
  bool ok = ::fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    // write() may take fewer bytes than offered; the loop goes on from done.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  // close() may change errno, so the value left by a failed write or fsync is kept across it for
  // the message.
  const int saved = errno;
  if (::close(fd) != 0) ok = false;
  errno = saved;
  if (!ok) {
    const bool r = fail(error, "The file could not be written");
    ::unlink(temp.c_str());
    return r;
  }
  // rename() replaces a symbolic link itself, never its target.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const bool r = fail(error, "The file could not be replaced");
    ::unlink(temp.c_str());
    return r;
  }
  engine::notify_files_changed();
  // Syncing the folder helps the rename itself survive a crash. Its result is not tested, because
  // the new file is already in place.
  const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::optional<std::string> orvane_read_private_file(const std::string& path, size_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // The file can grow after fstat(), so the limit is tested again on what was really read.
    if (out.size() > max_bytes) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return out;
}
