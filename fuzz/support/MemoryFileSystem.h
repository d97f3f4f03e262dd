#pragma once
// A file system held in memory, for harnesses that drive code which saves:
// no disk, no fsync, nothing left behind between inputs. Files are shared
// blobs so that link() gives a second name to the same data, as on disk;
// folders exist implicitly once a file lives below them or make_folders ran.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/data/FileSystem.h"

namespace tavrik::fuzz {

class MemoryFileSystem final : public engine::FileSystem {
 public:
  // Forgets every file and folder.
  void clear();
  // Puts a file in place directly (no handle).
  void put(const std::string& path, std::string data);
  // A file's data, or nullptr.
  const std::string* get(const std::string& path) const;
  // Every file, path to data, to compare what a step changed.
  std::map<std::string, std::string> contents() const;

  engine::FsReadResult read_file(const std::string& path, size_t max_bytes = engine::FS_DEFAULT_READ_LIMIT) override;
  engine::FsOpenResult open_write(const std::string& path) override;
  engine::FsResult write(engine::FileHandle file, std::string_view data) override;
  engine::FsResult flush(engine::FileHandle file) override;
  engine::FsResult close(engine::FileHandle file) override;
  engine::FsResult copy(const std::string& from, const std::string& to) override;
  engine::FsResult rename(const std::string& from, const std::string& to) override;
  engine::FsResult remove(const std::string& path) override;
  engine::FsResult sync_folder(const std::string& folder) override;
  engine::FsResult link(const std::string& from, const std::string& to) override;
  engine::FsFileId file_id(const std::string& path) override;
  bool exists(const std::string& path) override;
  bool is_folder(const std::string& path) override;
  engine::FsResult make_folders(const std::string& path) override;
  engine::FsListResult list_folder(const std::string& path) override;

 private:
  struct Blob {
    uint64_t inode = 0;
    int64_t changed = 0;
    std::string data;
  };
  std::shared_ptr<Blob> fresh_blob();

  std::map<std::string, std::shared_ptr<Blob>> files_;
  std::set<std::string> folders_;
  std::map<engine::FileHandle, std::shared_ptr<Blob>> open_;
  engine::FileHandle next_handle_ = 3;
  uint64_t next_inode_ = 1;
  int64_t tick_ = 1;
};

}  // namespace tavrik::fuzz
