/*
 * Keeps each file as a path pointing to a shared blob, with open handles pointing at the same
 * blobs, so data written through a handle shows under its path at once. open_write() puts a fresh
 * blob under the name, write() appends to it, and neither flush() nor close() has anything left to
 * store. One tick counter takes the place of file times and another counter numbers the blobs,
 * which is how file_id() tells a changed file from a replaced one.
 */
#include "fuzz/support/MemoryFileSystem.h"

namespace tavrik::fuzz {

using engine::FsResult;

// Open handles are dropped as well, so a later write() through one fails as not open. The handle,
// inode and tick counters run on, which keeps new files distinct from forgotten ones.
void MemoryFileSystem::clear() {
  files_.clear();
  folders_.clear();
  open_.clear();
}

std::shared_ptr<MemoryFileSystem::Blob> MemoryFileSystem::fresh_blob() {
  auto b = std::make_shared<Blob>();
  b->inode = next_inode_++;
  b->changed = tick_++;
  return b;
}

// The name gets a new blob; a linked name or an open handle keeps the old one and its data.
void MemoryFileSystem::put(const std::string& path, std::string data) {
  auto b = fresh_blob();
  b->data = std::move(data);
  files_[path] = std::move(b);
}

// The pointer reaches into the blob, so it dangles once the blob's last name and handle are gone.
const std::string* MemoryFileSystem::get(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second->data;
}

std::map<std::string, std::string> MemoryFileSystem::contents() const {
  std::map<std::string, std::string> out;
  for (const auto& [path, blob] : files_) out.emplace(path, blob->data);
  return out;
}

engine::FsReadResult MemoryFileSystem::read_file(const std::string& path, size_t max_bytes) {
  auto it = files_.find(path);
  if (it == files_.end()) return engine::fail(engine::ErrorKind::NotFound, "Could not open " + path + ": no such file");
  // A file of exactly max_bytes is still read; one byte more is refused.
  if (it->second->data.size() > max_bytes) {
    return engine::fail(engine::ErrorKind::TooLarge, "The file " + path + " is too large");
  }
  return it->second->data;
}

engine::FsOpenResult MemoryFileSystem::open_write(const std::string& path) {
  auto b = fresh_blob();
  files_[path] = b;
  const engine::FileHandle handle = next_handle_++;
  open_[handle] = std::move(b);
  return handle;
}

FsResult MemoryFileSystem::write(engine::FileHandle file, std::string_view data) {
  auto it = open_.find(file);
  if (it == open_.end()) return engine::fail(engine::ErrorKind::Invalid, "The file is not open");
  // Data goes on the end, as a handle has no position of its own.
  it->second->data.append(data);
  it->second->changed = tick_++;
  return FsResult();
}

FsResult MemoryFileSystem::flush(engine::FileHandle file) {
  return open_.count(file) ? FsResult() : engine::fail(engine::ErrorKind::Invalid, "The file is not open");
}

FsResult MemoryFileSystem::close(engine::FileHandle file) {
  // Only the handle goes, so the file stays under its names and a second close of the same handle
  // fails.
  return open_.erase(file) ? FsResult() : engine::fail(engine::ErrorKind::Invalid, "The file is not open");
}

FsResult MemoryFileSystem::copy(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return engine::fail(engine::ErrorKind::NotFound, "Could not copy " + from + ": no such file");
  // Unlike link(), this gives the target its own blob and inode, so later writes to one do not
  // reach the other.
  put(to, it->second->data);
  return FsResult();
}

FsResult MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end())
    return engine::fail(engine::ErrorKind::NotFound, "Could not rename " + from + ": no such file");
  // Held before the erase, which ends the iterator and may drop the map's last reference to the
  // blob.
  auto blob = it->second;
  files_.erase(it);
  blob->changed = tick_++;
  files_[to] = std::move(blob);
  return FsResult();
}

FsResult MemoryFileSystem::remove(const std::string& path) {
  return files_.erase(path) ? FsResult()
                            : engine::fail(engine::ErrorKind::NotFound, "Could not remove " + path + ": no such file");
}

FsResult MemoryFileSystem::sync_folder(const std::string&) { return FsResult(); }

FsResult MemoryFileSystem::link(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return engine::fail(engine::ErrorKind::NotFound, "Could not link " + from + ": no such file");
  // A taken name is refused here, where rename() and copy() would replace what it holds.
  if (files_.count(to))
    return engine::fail(engine::ErrorKind::AlreadyExists, "Could not link to " + to + ": the name is taken");
  files_[to] = it->second;
  return FsResult();
}

engine::FsFileId MemoryFileSystem::file_id(const std::string& path) {
  engine::FsFileId id;
  auto it = files_.find(path);
  if (it == files_.end()) return id;
  id.ok = true;
  id.inode = it->second->inode;
  id.size = it->second->data.size();
  id.modified_ns = it->second->changed;
  id.changed_ns = it->second->changed;
  return id;
}

bool MemoryFileSystem::exists(const std::string& path) { return files_.count(path) || is_folder(path); }

bool MemoryFileSystem::is_folder(const std::string& path) {
  if (folders_.count(path)) return true;
  // The slash keeps "saves.bak" from making "saves" a folder. Paths are sorted, so the first one
  // at or after the prefix settles the answer.
  const std::string prefix = path + "/";
  auto it = files_.lower_bound(prefix);
  return it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

FsResult MemoryFileSystem::make_folders(const std::string& path) {
  folders_.insert(path);
  return FsResult();
}

engine::FsListResult MemoryFileSystem::list_folder(const std::string& path) {
  if (!is_folder(path)) {
    return engine::fail(engine::ErrorKind::NotFound, "Could not list the folder " + path + ": no such folder");
  }
  std::vector<engine::FsEntry> entries;
  const std::string prefix = path + "/";
  std::set<std::string> seen;
  for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    const std::string rest = it->first.substr(prefix.size());
    const size_t slash = rest.find('/');
    const std::string name = rest.substr(0, slash);
    // Under "saves", the paths "saves/a.json", "saves/old/b" and "saves/old/c" give a.json as a
    // file and old once, as a folder.
    if (seen.insert(name).second) entries.push_back({name, slash != std::string::npos});
  }
  return entries;
}

}  // namespace tavrik::fuzz
