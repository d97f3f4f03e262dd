/*
 * Carries out file work over POSIX calls, turning errno codes into Errors whose kind callers can
 * branch on. The composed writes use the virtual primitives, so a fault planned in the wrapping
 * test double also strikes inside them. That double checks its list of faults before handing a
 * call to the file system it wraps. Callers reach the installed file system through one
 * process-wide pointer, and a second one holds the listener told about changes on the disk.
 */
#include "engine/data/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace engine {

namespace {

std::string os_error(int code) { return std::strerror(code); }

// The kind callers can branch on; the sentence keeps the system's own words.
ErrorKind kind_of(int code) {
  switch (code) {
    // Both mean the name leads nowhere; ENOTDIR arises when a middle part of the path is a file.
    // make_folders gives ENOTDIR the kind WrongType instead.
    case ENOENT:
    case ENOTDIR:
      return ErrorKind::NotFound;
    case EEXIST:
      return ErrorKind::AlreadyExists;
    case EISDIR:
      return ErrorKind::WrongType;
    case EFBIG:
      return ErrorKind::TooLarge;
    case EBADF:
    case EINVAL:
    case ENAMETOOLONG:
      return ErrorKind::Invalid;
    case ENOSYS:
    case ENOTSUP:
    case EXDEV:
      return ErrorKind::NotSupported;
    default:
      return ErrorKind::Io;
  }
}

// Call with errno saved first: building the sentence may allocate, which is
// free to change errno.
Error os_failure(std::string what, int code) { return fail(kind_of(code), std::move(what) + os_error(code)); }

Error sentence(std::string_view what, const std::string& path, int code) {
  std::string s(what);
  s += " ";
  s += path;
  s += ": ";
  return os_failure(std::move(s), code);
}

Error too_large(const std::string& path, size_t max_bytes) {
  return fail(ErrorKind::TooLarge,
              "Could not read " + path + ": the file is larger than " + std::to_string(max_bytes) + " bytes");
}

// The methods of FaultyFileSystem need this because their own member fail hides the free function
// fail.
Error injected(std::string message) { return fail(ErrorKind::Io, std::move(message)); }

FileSystem* g_override = nullptr;

}  // namespace

// ---- composed operations ------------------------------------------------

FsResult FileSystem::write_file(const std::string& path, std::string_view data) {
  FsOpenResult opened = open_write(path);
  if (!opened) return opened.error();
  FsResult wrote = write(*opened, data);
  // Closed even after a failed write, so the handle is not leaked; the write's error is reported
  // before the close's.
  FsResult closed = close(*opened);
  if (!wrote) return wrote;
  return closed;
}

FsResult FileSystem::write_atomic(const std::string& path, std::string_view data, const std::string& temp_path) {
  // The rename below works only within one file system: on the real one, a temp_path on another
  // mount fails with EXDEV, kind NotSupported. The default sits beside path.
  const std::string temp = temp_path.empty() ? path + ".tmp" : temp_path;
  FsOpenResult opened = open_write(temp);
  if (!opened) return opened.error();
  FsResult step = write(*opened, data);
  // The flush needs the handle still open and must come before the rename: otherwise a crash could
  // leave path naming a file whose data never reached the disk.
  if (step) step = flush(*opened);
  FsResult closed = close(*opened);
  if (step && !closed) step = closed;
  // The temporary file is removed on a best-effort basis: the failure that
  // matters is the one already in step.
  if (!step) {
    static_cast<void>(remove(temp));
    return step;
  }
  step = rename(temp, path);
  if (!step) {
    static_cast<void>(remove(temp));
    return step;
  }
  // The new file is in place once the rename succeeded; a folder that cannot
  // be synced (some file systems refuse) does not undo that.
  static_cast<void>(sync_folder(parent_folder(path)));
  return {};
}

FsResult FileSystem::link(const std::string& from, const std::string& to) {
  return fail(ErrorKind::NotSupported, "Could not link " + from + " to " + to + ": this file system has no links");
}

// The default id has ok false, so it compares unequal even to itself and cannot pass for an
// unchanged file.
FsFileId FileSystem::file_id(const std::string&) { return {}; }

// ---- the real file system -------------------------------------------------

RealFileSystem& RealFileSystem::instance() {
  static RealFileSystem fs;
  return fs;
}

FsReadResult RealFileSystem::read_file(const std::string& path, size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return sentence("Could not open", path, errno);
  struct stat st {};
  // fstat asks about the open descriptor, so the checks concern the very file read below even if
  // the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    Error why = sentence("Could not read", path, errno);
    ::close(fd);
    return why;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(ErrorKind::WrongType, "Could not read " + path + ": it is a folder");
  }
  // Refuses an oversized file before reading any of it. The sign test guards the cast to unsigned;
  // a file of exactly max_bytes passes.
  if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return too_large(path, max_bytes);
  }
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      Error why = sentence("Could not read", path, errno);
      ::close(fd);
      return why;
    }
    if (n == 0) break;
    // The file may grow while it is read: the limit holds for what is read.
    if (data.size() + static_cast<size_t>(n) > max_bytes) {
      ::close(fd);
      return too_large(path, max_bytes);
    }
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

FsOpenResult RealFileSystem::open_write(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return sentence("Could not open", path, errno);
  return fd;
}

FsResult RealFileSystem::write(FileHandle file, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    // The system may take fewer bytes than offered: if 100 of 250 are taken, done is 100 and the
    // next round offers the remaining 150. Empty data makes no call at all.
    ssize_t n = ::write(file, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      return os_failure("Could not write the file: ", code);
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

FsResult RealFileSystem::flush(FileHandle file) {
  if (::fsync(file) != 0) {
    int code = errno;
    return os_failure("Could not flush the file: ", code);
  }
  return {};
}

FsResult RealFileSystem::close(FileHandle file) {
  if (file < 0) return fail(ErrorKind::Invalid, "Could not close the file: it is not open");
  if (::close(file) != 0) {
    int code = errno;
    return os_failure("Could not close the file: ", code);
  }
  // Reported here rather than in write, so a file written in several pieces tells the listener
  // once.
  notify_files_changed();
  return {};
}

FsResult RealFileSystem::copy(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return sentence("Could not copy", from, errno);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    int code = errno;
    ::close(in);
    return sentence("Could not copy to", to, code);
  }
  char buffer[65536];
  FsResult result;
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = sentence("Could not copy", from, errno);
      break;
    }
    if (n == 0) break;
    // Goes through this class's own write, which finishes short writes. Its error lacks a path, so
    // the sentence below adds the target and keeps the kind.
    FsResult wrote = write(out, std::string_view(buffer, static_cast<size_t>(n)));
    if (!wrote) {
      result = fail(wrote.error().kind, "Could not copy to " + to + ": " + wrote.error().message);
      break;
    }
  }
  if (result && ::fsync(out) != 0) result = sentence("Could not copy to", to, errno);
  ::close(in);
  if (::close(out) != 0 && result) result = sentence("Could not copy to", to, errno);
  // Runs after a failure too: opening the target already created or truncated it, so the disk has
  // changed.
  notify_files_changed();
  return result;
}

FsResult RealFileSystem::rename(const std::string& from, const std::string& to) {
  // POSIX rename replaces an existing target atomically, which write_atomic relies on: path names
  // either the old file or the complete new one.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    int code = errno;
    return os_failure("Could not rename " + from + " to " + to + ": ", code);
  }
  notify_files_changed();
  return {};
}

FsResult RealFileSystem::remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    int code = errno;
    // unlink refuses folders with EISDIR on Linux and EPERM in POSIX, so rmdir is tried next. It
    // removes only empty folders; one with contents stays.
    if (code == EISDIR || code == EPERM) {
      if (::rmdir(path.c_str()) == 0) {
        notify_files_changed();
        return {};
      }
      code = errno;
    }
    return sentence("Could not remove", path, code);
  }
  notify_files_changed();
  return {};
}

FsResult RealFileSystem::sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return sentence("Could not open the folder", folder, errno);
  FsResult result;
  if (::fsync(fd) != 0) result = sentence("Could not flush the folder", folder, errno);
  ::close(fd);
  return result;
}

FsResult RealFileSystem::link(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    int code = errno;
    return os_failure("Could not link " + from + " to " + to + ": ", code);
  }
  notify_files_changed();
  return {};
}

FsFileId RealFileSystem::file_id(const std::string& path) {
  FsFileId id;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return id;
  id.ok = true;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<uint64_t>(st.st_size);
  // Seconds and nanoseconds become one count: 5 s and 7 ns give 5000000007. Both times are kept
  // because a program can set the modification time back, while the system itself updates the
  // change time.
  id.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

bool RealFileSystem::exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool RealFileSystem::is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FsResult RealFileSystem::make_folders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) {
    // A file where a folder of the path should be is reported as "not a
    // directory" or "exists": either way the wrong type of thing is there.
    const bool file_in_way = ec.value() == ENOTDIR || ec.value() == EEXIST;
    return fail(file_in_way ? ErrorKind::WrongType : kind_of(ec.value()),
                "Could not create the folder " + path + ": " + ec.message());
  }
  if (!is_folder(path))
    return fail(ErrorKind::WrongType, "Could not create the folder " + path + ": a file is in the way");
  return {};
}

FsListResult RealFileSystem::list_folder(const std::string& path) {
  std::error_code ec;
  std::filesystem::directory_iterator it(path, ec);
  if (ec) return fail(kind_of(ec.value()), "Could not list the folder " + path + ": " + ec.message());
  std::vector<FsEntry> entries;
  for (const auto& entry : it) {
    // An entry whose type cannot be read is still listed, as not a folder, instead of failing the
    // whole listing.
    std::error_code type_ec;
    entries.push_back({entry.path().filename().string(), entry.is_directory(type_ec)});
  }
  std::sort(entries.begin(), entries.end(), [](const FsEntry& a, const FsEntry& b) { return a.name < b.name; });
  return entries;
}

// ---- accessor and path helpers ---------------------------------------------

FileSystem& file_system() { return g_override ? *g_override : RealFileSystem::instance(); }

namespace {
FilesChangedHook g_files_changed = nullptr;
}

void set_files_changed_hook(FilesChangedHook hook) { g_files_changed = hook; }

void notify_files_changed() {
  if (g_files_changed) g_files_changed();
}

FileSystem* set_file_system(FileSystem* fs) {
  // Handing back the old override lets ScopedFileSystem nest: each scope puts back what it found.
  FileSystem* previous = g_override;
  g_override = fs;
  return previous;
}

std::string parent_folder(const std::string& path) {
  // Works on the text alone: "/a" gives "/", and "a/b/" gives "a/b", since a trailing slash counts
  // as the last one.
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string join_path(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  // "a//" and "/b" give "a/b". A lone "/" is kept, and the test before adding the separator then
  // avoids doubling it: "/" and "b" give "/b".
  std::string out(a);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  size_t start = 0;
  while (start < b.size() && b[start] == '/') ++start;
  if (out != "/") out += '/';
  out.append(b.substr(start));
  return out;
}

// ---- the faulty test double ---------------------------------------------

void FaultyFileSystem::fail(Op op, std::string path_part, int times) {
  faults_.push_back({op, std::move(path_part), times});
}

void FaultyFileSystem::clear_faults() { faults_.clear(); }

int FaultyFileSystem::count(Op op) const {
  auto it = counts_.find(op);
  return it == counts_.end() ? 0 : it->second;
}

void FaultyFileSystem::reset_counts() { counts_.clear(); }

bool FaultyFileSystem::should_fail(Op op, const std::string& path) {
  ++counts_[op];
  for (Fault& fault : faults_) {
    // A used-up fault stays in the list with times 0 and is passed over. With times 2, the first
    // two matching calls fail, leaving 1 and then 0, and the third goes through.
    if (fault.op != op || fault.times == 0) continue;
    if (!fault.path_part.empty() && path.find(fault.path_part) == std::string::npos) continue;
    // Negative times are left alone, so such a fault lasts until clear_faults. Only the first
    // match is spent, even if several faults fit.
    if (fault.times > 0) --fault.times;
    return true;
  }
  return false;
}

std::string FaultyFileSystem::path_of(FileHandle file) const {
  auto it = open_paths_.find(file);
  // An unknown handle gives an empty path, which only faults with an empty path_part match.
  return it == open_paths_.end() ? std::string() : it->second;
}

FsReadResult FaultyFileSystem::read_file(const std::string& path, size_t max_bytes) {
  if (should_fail(Op::Open, path)) return injected("Could not open " + path + ": injected failure");
  return inner_.read_file(path, max_bytes);
}

FsOpenResult FaultyFileSystem::open_write(const std::string& path) {
  if (should_fail(Op::Open, path)) return injected("Could not open " + path + ": injected failure");
  FsOpenResult out = inner_.open_write(path);
  // Later write and flush calls carry only the handle; this record lets their faults be matched by
  // path.
  if (out) open_paths_[*out] = path;
  return out;
}

FsResult FaultyFileSystem::write(FileHandle file, std::string_view data) {
  if (should_fail(Op::Write, path_of(file))) return injected("Could not write the file: injected failure");
  return inner_.write(file, data);
}

FsResult FaultyFileSystem::flush(FileHandle file) {
  if (should_fail(Op::Flush, path_of(file))) return injected("Could not flush the file: injected failure");
  return inner_.flush(file);
}

FsResult FaultyFileSystem::close(FileHandle file) {
  // Forgotten because the system may hand out the same number for the next file. Closing has no
  // Op, so no failure can be injected here.
  open_paths_.erase(file);
  return inner_.close(file);
}

FsResult FaultyFileSystem::copy(const std::string& from, const std::string& to) {
  // A path_part may match either name; the line break keeps an ordinary one from matching across
  // the join. The wrapped file system copies with its own calls, so Write faults set here do not
  // reach a copy.
  if (should_fail(Op::Copy, from + "\n" + to)) {
    return injected("Could not copy " + from + " to " + to + ": injected failure");
  }
  return inner_.copy(from, to);
}

FsResult FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  if (should_fail(Op::Rename, from + "\n" + to)) {
    return injected("Could not rename " + from + " to " + to + ": injected failure");
  }
  return inner_.rename(from, to);
}

FsResult FaultyFileSystem::remove(const std::string& path) {
  if (should_fail(Op::Remove, path)) return injected("Could not remove " + path + ": injected failure");
  return inner_.remove(path);
}

FsResult FaultyFileSystem::link(const std::string& from, const std::string& to) {
  if (should_fail(Op::Link, from + "\n" + to)) {
    return injected("Could not link " + from + " to " + to + ": injected failure");
  }
  return inner_.link(from, to);
}

// These calls have no Op: they go straight to the wrapped file system, neither counted nor made to
// fail.
FsFileId FaultyFileSystem::file_id(const std::string& path) { return inner_.file_id(path); }
FsResult FaultyFileSystem::sync_folder(const std::string& folder) { return inner_.sync_folder(folder); }
bool FaultyFileSystem::exists(const std::string& path) { return inner_.exists(path); }
bool FaultyFileSystem::is_folder(const std::string& path) { return inner_.is_folder(path); }
FsResult FaultyFileSystem::make_folders(const std::string& path) { return inner_.make_folders(path); }
FsListResult FaultyFileSystem::list_folder(const std::string& path) { return inner_.list_folder(path); }

}  // namespace engine
