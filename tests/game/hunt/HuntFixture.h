#pragma once
// A hunt in a scene tree with no window: a temporary user data folder for the
// profile's files, the tree stepped by hand at 60 frames a second, and
// helpers to start a voyage and to step it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <optional>

#include "engine/core/SceneTree.h"
#include "engine/data/Json.h"
#include "game/hunt/BeachGame.h"
#include "engine/input/InputEvent.h"
#include "game/hunt/BossEncounters.h"
#include "game/interface/VoyageHUD.h"
#include "game/interface/WaterIndicators.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/DepthsContent.h"
#include "game/view/OceanView.h"
#include "engine/input/InputEvent.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageSave.h"
#include "tests/support/ScopedUserFolder.h"

namespace tavrik::test {

class HuntTest : public ::testing::Test {
 protected:
  static constexpr double FRAME = 1.0 / 60.0;

  void SetUp() override {
    user_.emplace("tavrik_hunt");
    dir_ = user_->path();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    tree_.reset();
    profile_.reset();
    user_.reset();
  }

  static VoyageSaveSeams seams() {
    VoyageSaveSeams s;
    s.wall_clock = [] { return std::time_t{1700000000}; };
    return s;
  }

  VoyageSave& new_profile() {
    profile_ = std::make_unique<VoyageSave>(seams());
    return *profile_;
  }

  // A fresh tree holding a hunt as its current scene.
  BeachGame& new_hunt(const std::string& coast_path = "") {
    tree_ = std::make_unique<engine::SceneTree>();
    auto node = std::make_unique<BeachGame>();
    node->coast_path = coast_path;
    game_ = node.get();
    tree_->set_current_scene(std::move(node));
    return *game_;
  }

  static engine::Task<void> run_begin(BeachGame* game, VoyageSave* profile, bool resume, int* result) {
    const bool ok = co_await game->begin(*profile, resume);
    *result = ok ? 1 : 0;
  }

  // Starts `begin` and steps frames until it answers; the answer (-1: none after 600 frames).
  int begin(bool resume = false) {
    if (!profile_) new_profile();
    int result = -1;
    game_->start_task(run_begin(game_, profile_.get(), resume, &result));
    for (int i = 0; i < 600 && result < 0; ++i) tree_->step_frame(FRAME);
    return result;
  }

  void step_seconds(double seconds) {
    const int frames = int(std::lround(seconds * 60.0));
    for (int i = 0; i < frames; ++i) tree_->step_frame(FRAME);
  }

  std::string save_path() const { return dir_ + "/" + std::string(VoyageSave::FILE); }
  engine::Json saved_file() const {
    std::ifstream in(save_path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    auto parsed = engine::parse_json(s.str());
    return parsed ? *parsed : engine::Json();
  }
  engine::Json saved_run() const {
    const engine::Json file = saved_file();
    const engine::Json* run = engine::find_key(file, "run");
    return run ? *run : engine::Json::object();
  }

  std::string dir_;
  std::optional<engine::testing::ScopedUserFolder> user_;
  std::unique_ptr<VoyageSave> profile_;
  std::unique_ptr<engine::SceneTree> tree_;
  BeachGame* game_ = nullptr;
};

}  // namespace tavrik::test
