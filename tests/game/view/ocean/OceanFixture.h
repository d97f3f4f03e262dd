#pragma once
// A real ocean view inside a scene tree on the null renderer, built from the
// shipped coast data and the generated models of the build tree, with the
// model's shark and ecosystem beside it. Files can be hidden or stood in for
// through the file seam, to see the build's failures.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/SceneTree.h"
#include "engine/data/FileSystem.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "game/view/OceanView.h"

namespace tavrik::test {

// The real disk, except for files whose path ends with a hidden name, and
// names read from another file instead.
class SeamFileSystem final : public engine::FileSystem {
 public:
  std::vector<std::string> hidden;
  std::map<std::string, std::string> stand_ins;  // name ending -> path read instead

  engine::FsReadResult read_file(const std::string& path, size_t max_bytes) override {
    if (is_hidden(path)) return engine::fail(engine::ErrorKind::NotFound, "hidden");
    return real().read_file(stand_in(path), max_bytes);
  }
  bool exists(const std::string& path) override { return !is_hidden(path) && real().exists(stand_in(path)); }
  engine::FsOpenResult open_write(const std::string& p) override { return real().open_write(p); }
  engine::FsResult write(engine::FileHandle f, std::string_view d) override { return real().write(f, d); }
  engine::FsResult flush(engine::FileHandle f) override { return real().flush(f); }
  engine::FsResult close(engine::FileHandle f) override { return real().close(f); }
  engine::FsResult copy(const std::string& a, const std::string& b) override { return real().copy(a, b); }
  engine::FsResult rename(const std::string& a, const std::string& b) override { return real().rename(a, b); }
  engine::FsResult remove(const std::string& p) override { return real().remove(p); }
  engine::FsResult sync_folder(const std::string& p) override { return real().sync_folder(p); }
  bool is_folder(const std::string& p) override { return real().is_folder(p); }
  engine::FsResult make_folders(const std::string& p) override { return real().make_folders(p); }
  engine::FsListResult list_folder(const std::string& p) override { return real().list_folder(p); }

 private:
  static engine::RealFileSystem& real() { return engine::RealFileSystem::instance(); }
  bool is_hidden(const std::string& path) const {
    for (const std::string& h : hidden)
      if (path.ends_with(h)) return true;
    return false;
  }
  std::string stand_in(const std::string& path) const {
    for (const auto& [name, other] : stand_ins)
      if (path.ends_with(name)) return other;
    return path;
  }
};

struct Report {
  double fraction;
  std::string message;
  uint64_t frame;
};

class OceanFixture : public ::testing::Test {
 protected:
  static const CoastData& shipped() {
    static const CoastData coast = CoastData::from_path(CoastData::default_path());
    return coast;
  }

  void SetUp() override {
    ASSERT_TRUE(shipped().load_error.empty()) << shipped().load_error;
    view_ = tree_.root()->emplace_child<OceanView>();
  }

  // Runs the build to its end (at most 60 frames); the result, or none.
  std::optional<bool> run_build(const CoastData& coast) {
    std::optional<bool> result;
    auto body = [](OceanView* v, const CoastData* c, std::vector<Report>* log, const uint64_t* frames,
                   std::optional<bool>* out) -> engine::Task<> {
      *out = co_await v->build(*c, [=](double f, const std::string& m) { log->push_back({f, m, *frames}); });
    };
    frames_stepped_ = 0;
    tree_.root()->start_task(body(view_, &coast, &reports_, &frames_stepped_, &result));
    for (int i = 0; i < 60 && !result; ++i) {
      ++frames_stepped_;
      tree_.step_frame(1.0 / 60.0);
    }
    return result;
  }
  void build_shipped() {
    const std::optional<bool> ok = run_build(shipped());
    ASSERT_TRUE(ok.has_value());
    ASSERT_TRUE(*ok) << view_->load_error;
  }

  // A fish record of the shipped coast's species.
  FishRecord fish(int64_t id, const std::string& species, engine::Vec2 pos, engine::Vec2 direction = {1.0, 0.0}) const {
    FishRecord f;
    f.id = id;
    f.species = species;
    f.species_index = int32_t(shipped().species_index(species));
    f.pos = pos;
    f.direction = direction;
    return f;
  }
  void update(double dt) { view_->update_view(dt, shark_, ecosystem_, collected_); }

  engine::SceneTree tree_;
  OceanView* view_ = nullptr;
  std::vector<Report> reports_;
  uint64_t frames_stepped_ = 0;  // frames run by run_build
  SharkController shark_;
  CoastalEcosystem ecosystem_;
  std::vector<std::string> collected_;
};

}  // namespace tavrik::test
