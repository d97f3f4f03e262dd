#pragma once
// A temporary user data folder per test, helpers to plant and read the save
// files, and profiles built with a counting random source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <optional>

#include "engine/data/FileSystem.h"
#include "engine/data/Json.h"
#include "engine/data/UserData.h"
#include "game/model/VoyageSave.h"
#include "tests/support/ScopedUserFolder.h"

namespace tavrik::test {

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    user_.emplace("tavrik_save");
    dir_ = user_->path();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { user_.reset(); }

  static VoyageSaveSeams seams(std::string coast_path = "") {
    VoyageSaveSeams s;
    s.coast_path = std::move(coast_path);
    s.wall_clock = [] { return std::time_t{1700000000}; };  // 2023-11-14 22:13:20 UTC
    return s;
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string file() const { return path(std::string(VoyageSave::FILE)); }
  std::string backup() const { return path(std::string(VoyageSave::BACKUP)); }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

  void plant(const std::string& name, const std::string& text) const {
    std::ofstream out(path(name), std::ios::binary);
    out << text;
  }
  void plant_json(const std::string& name, const engine::Json& value) const { plant(name, engine::dump_json(value)); }
  std::string slurp(const std::string& full_path) const {
    std::ifstream in(full_path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  engine::Json read_json(const std::string& full_path) const {
    auto parsed = engine::parse_json(slurp(full_path));
    return parsed ? *parsed : engine::Json();
  }

  // A minimal schema-2 file around the given keys.
  static engine::Json profile_file(const engine::Json& keys = engine::Json::object()) {
    engine::Json out = engine::Json::object();
    out["schema"] = 2;
    out["settings"] = engine::Json::object();
    out["run"] = engine::Json::object();
    for (const auto& member : keys.items()) out[member.key()] = member.value();
    return out;
  }

  std::string dir_;
  std::optional<engine::testing::ScopedUserFolder> user_;
};

// A run record as a hunt hands it over: the begun run with the given results.
inline engine::Json hunt_record(VoyageSave& save, const engine::Json& results) {
  engine::Json run = save.begin_run();
  for (const auto& member : results.items()) run[member.key()] = member.value();
  return run;
}

}  // namespace tavrik::test
