#pragma once
// Where a benchmark may write files: folders of its own under the build
// tree's bench-out (TAVRIK_BENCH_OUT_DIR, given by bench/CMakeLists.txt),
// never the source tree or the folder the benchmark was started from.
#include <filesystem>
#include <string>

namespace tavrik::bench_out {

inline std::filesystem::path root() { return std::filesystem::path(TAVRIK_BENCH_OUT_DIR); }

// root()/name, emptied of an earlier run's files and made.
inline std::string fresh_folder(const std::string& name) {
  const std::filesystem::path dir = root() / name;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  return dir.string();
}

// A file someone named for the benchmark to write (a screenshot through an
// environment variable): a relative name lands under root(), an absolute one
// where it says.
inline std::string named_file(const std::string& name) {
  const std::filesystem::path p(name);
  if (p.is_absolute()) return name;
  std::error_code ec;
  std::filesystem::create_directories((root() / p).parent_path(), ec);
  return (root() / p).string();
}

}  // namespace tavrik::bench_out
