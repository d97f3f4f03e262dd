#pragma once
// The file seam. Everything the game writes goes through engine::file_system(),
// so a test can swap in a FaultyFileSystem and make open, write, flush, copy,
// rename, remove or link fail. Failures are values (engine::Result): the value
// or an Error with its kind and a sentence.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Result.h"

namespace engine {

// What the seam's operations give back. The names predate the engine's
// Result and stay as the vocabulary of file code.
using FsResult = Status;
using FsReadResult = Result<std::string>;

// Who a file is: which file the name leads to and its size and change times.
// Two equal ids with ok set mean the file was not replaced or changed between
// the two looks (every write or rename updates the change time).
struct FsFileId {
  bool ok = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;

  bool operator==(const FsFileId& other) const {
    return ok && other.ok && device == other.device && inode == other.inode && size == other.size &&
           modified_ns == other.modified_ns && changed_ns == other.changed_ns;
  }
};

struct FsEntry {
  std::string name;  // file name only, no folder
  bool is_folder = false;
};

using FsListResult = Result<std::vector<FsEntry>>;  // sorted by name, without "." and ".."

// An open file for writing; -1 is "none".
using FileHandle = int;

using FsOpenResult = Result<FileHandle>;

inline constexpr size_t FS_DEFAULT_READ_LIMIT = size_t{64} * 1024 * 1024;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads a whole file; fails when it is larger than max_bytes.
  virtual FsReadResult read_file(const std::string& path, size_t max_bytes = FS_DEFAULT_READ_LIMIT) = 0;

  // Write primitives. open_write creates or truncates.
  virtual FsOpenResult open_write(const std::string& path) = 0;
  virtual FsResult write(FileHandle file, std::string_view data) = 0;
  virtual FsResult flush(FileHandle file) = 0;  // fsync: the data is on the disk
  virtual FsResult close(FileHandle file) = 0;

  virtual FsResult copy(const std::string& from, const std::string& to) = 0;
  virtual FsResult rename(const std::string& from, const std::string& to) = 0;
  virtual FsResult remove(const std::string& path) = 0;
  // Makes a rename in the folder durable.
  virtual FsResult sync_folder(const std::string& folder) = 0;
  // Gives the file `from` the second name `to` (a hard link: no data is
  // copied, and either name still reads the file after the other is renamed
  // over or removed). Fails when `to` exists or the file system has no such
  // links; callers then copy instead.
  virtual FsResult link(const std::string& from, const std::string& to);
  // The id of the file a path names; ok false when it cannot be looked up.
  virtual FsFileId file_id(const std::string& path);

  virtual bool exists(const std::string& path) = 0;
  virtual bool is_folder(const std::string& path) = 0;
  virtual FsResult make_folders(const std::string& path) = 0;
  virtual FsListResult list_folder(const std::string& path) = 0;

  // Plain write: open, write, close (no fsync).
  FsResult write_file(const std::string& path, std::string_view data);
  // Durable replace: writes temp_path (default "<path>.tmp"), fsyncs it,
  // renames it over path and fsyncs the folder. On any failure before the
  // rename the old file is untouched and the temporary file is removed.
  FsResult write_atomic(const std::string& path, std::string_view data, const std::string& temp_path = "");
};

// The real file system (POSIX).
class RealFileSystem final : public FileSystem {
 public:
  FsReadResult read_file(const std::string& path, size_t max_bytes = FS_DEFAULT_READ_LIMIT) override;
  FsOpenResult open_write(const std::string& path) override;
  FsResult write(FileHandle file, std::string_view data) override;
  FsResult flush(FileHandle file) override;
  FsResult close(FileHandle file) override;
  FsResult copy(const std::string& from, const std::string& to) override;
  FsResult rename(const std::string& from, const std::string& to) override;
  FsResult remove(const std::string& path) override;
  FsResult sync_folder(const std::string& folder) override;
  FsResult link(const std::string& from, const std::string& to) override;
  FsFileId file_id(const std::string& path) override;
  bool exists(const std::string& path) override;
  bool is_folder(const std::string& path) override;
  FsResult make_folders(const std::string& path) override;
  FsListResult list_folder(const std::string& path) override;

  static RealFileSystem& instance();
};

// The process-wide file system (the real one unless overridden).
FileSystem& file_system();
// Replaces the process-wide file system; nullptr restores the real one.
// Returns the previous override (nullptr when it was the real one).
FileSystem* set_file_system(FileSystem* fs);

// Told after each change that the real file system made on the disk (a
// written file closed, a copy, a rename, a removal, a link): the browser build
// persists the user folder to the page's storage from it; elsewhere nothing
// listens. One listener; nullptr removes it. Writers that go around the seam
// (private files with their own modes) call notify_files_changed themselves.
using FilesChangedHook = void (*)();
void set_files_changed_hook(FilesChangedHook hook);
void notify_files_changed();

// Overrides the process-wide file system for one scope (tests).
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& fs) : previous_(set_file_system(&fs)) {}
  ~ScopedFileSystem() { set_file_system(previous_); }
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

// The folder part of a path ("a/b/c.txt" -> "a/b"; "c.txt" -> ".").
std::string parent_folder(const std::string& path);
// Joins two path parts with one "/".
std::string join_path(std::string_view a, std::string_view b);

// A test double that wraps another file system and fails on request.
class FaultyFileSystem final : public FileSystem {
 public:
  enum class Op { Open, Write, Flush, Copy, Rename, Remove, Link };

  explicit FaultyFileSystem(FileSystem& inner = RealFileSystem::instance()) : inner_(inner) {}

  // Makes the next `times` operations of this kind fail (times < 0: every
  // one), only for paths containing path_part when it is not empty. Open
  // covers opening for reading as well as for writing.
  void fail(Op op, std::string path_part = "", int times = -1);
  void clear_faults();
  // How many operations of this kind were attempted (failed ones included).
  int count(Op op) const;
  void reset_counts();

  FsReadResult read_file(const std::string& path, size_t max_bytes = FS_DEFAULT_READ_LIMIT) override;
  FsOpenResult open_write(const std::string& path) override;
  FsResult write(FileHandle file, std::string_view data) override;
  FsResult flush(FileHandle file) override;
  FsResult close(FileHandle file) override;
  FsResult copy(const std::string& from, const std::string& to) override;
  FsResult rename(const std::string& from, const std::string& to) override;
  FsResult remove(const std::string& path) override;
  FsResult sync_folder(const std::string& folder) override;
  FsResult link(const std::string& from, const std::string& to) override;
  FsFileId file_id(const std::string& path) override;
  bool exists(const std::string& path) override;
  bool is_folder(const std::string& path) override;
  FsResult make_folders(const std::string& path) override;
  FsListResult list_folder(const std::string& path) override;

 private:
  struct Fault {
    Op op;
    std::string path_part;
    int times;
  };
  // Counts the operation and says whether it must fail for this path.
  bool should_fail(Op op, const std::string& path);
  std::string path_of(FileHandle file) const;

  FileSystem& inner_;
  std::vector<Fault> faults_;
  std::map<Op, int> counts_;
  std::map<FileHandle, std::string> open_paths_;
};

}  // namespace engine
