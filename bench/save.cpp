// The profile's save file at its largest legal size: 128 receipts, 8192
// retired tokens, every list full. `write` is measured against writing the
// same bytes by hand (temporary file, fsync, rename) in the same run, and
// `reload` reads and checks the whole file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/data/Json.h"
#include "engine/net/Crypto.h"
#include "game/model/CoastData.h"
#include "game/model/DepthsContent.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"
#include "game/model/VoyageSites.h"

#include "BenchOut.h"

namespace {

using engine::Json;
using tavrik::VoyageSave;

Json id_array(const std::vector<std::string>& ids) {
  Json out = Json::array();
  for (const auto& id : ids) out.push_back(id);
  return out;
}

Json full_metrics(const tavrik::CoastData& coast) {
  std::vector<std::string> regions;
  for (const auto& r : coast.regions) regions.push_back(r.id);
  std::vector<std::string> sites;
  for (const auto& s : tavrik::VoyageSites::SITES()) sites.push_back(s.id);
  Json m = {{"score", 1999999999},          {"meals", 1999999999},    {"predators", 1999999999},
            {"combo_peak", 1999999999},     {"frenzies", 1999999999}, {"elapsed", 1999999999.123456},
            {"distance", 1999999999.654321}};
  m["visited"] = id_array(regions);
  m["pearls"] = id_array(regions);
  m["sites"] = id_array(sites);
  m["bosses"] = id_array(tavrik::DepthsContent::boss_ids());
  m["treasures"] = id_array(tavrik::DepthsContent::treasure_ids());
  return m;
}

// Plants the largest legal profile in the folder and returns the profile read from it.
std::string plant_largest(const std::string& dir) {
  const tavrik::CoastData coast;
  VoyageSave maker;
  Json file = VoyageSave::_defaults();
  const Json metrics = full_metrics(coast);
  file["coins"] = 1999999999;
  file["best_score"] = 1999999999;
  file["owned_forms"] = id_array(tavrik::VoyageContent::form_ids());
  file["owned_gear"] = id_array(tavrik::VoyageContent::gear_ids());
  file["mission_claims"] = id_array(tavrik::VoyageContent::mission_ids());
  for (const char* key : {"visited", "pearls", "sites", "bosses", "treasures"}) file["stats"][key] = metrics[key];
  for (const auto& d : tavrik::VoyageContent::difficulty_ids()) {
    file["records"][d] = {{"voyages", 1999999999},        {"completed", 1999999999},  {"best_score", 1999999999},
                          {"best_elapsed", 1999999999.5}, {"most_meals", 1999999999}, {"most_predators", 1999999999},
                          {"combo_peak", 1999999999}};
  }
  Json receipt_metrics = metrics;
  receipt_metrics["visited"] = Json::array();
  receipt_metrics["pearls"] = Json::array();
  receipt_metrics["sites"] = Json::array();
  for (int i = 0; i < 128; ++i) {
    const std::string id = "crew:tavrik-" + engine::crypto::sha256_hex(std::to_string(i)).substr(0, 32);
    file["receipts"][id] = {{"metrics", receipt_metrics},
                            {"base_paid", 1999999999},
                            {"earned", 1999999999},
                            {"counted", true},
                            {"ended", false},
                            {"difficulty", "black_current"}};
    file["receipt_order"].push_back(id);
  }
  for (int i = 0; i < 8192; ++i)
    file["retired_receipts"].push_back(VoyageSave::retired_token("old-" + std::to_string(i)));

  Json run = maker.begin_run();
  for (const auto& member : metrics.items()) run[member.key()] = member.value();
  run["velocity"] = {1.5, -2.25};
  run["medium"] = "water";
  for (const char* key : {"air_time", "stranding", "vertical_peak", "combat_time", "launch_cooldown", "heal_cooldown",
                          "land_hop_cooldown", "launch_time", "hurt_time", "bite_time"}) {
    run[key] = 0.123456789;
  }
  std::vector<std::string> species;
  for (const auto& s : coast.species) species.push_back(s.id);
  run["seen"] = id_array(species);
  run["site_sightings"] = metrics["sites"];
  run["boss_seen"] = metrics["bosses"];
  run["treasure_seen"] = metrics["treasures"];
  run["tracked_target"] = "treasure:baron_seal";
  Json viewers = Json::array();
  for (int i = 0; i < 64; ++i) {
    Json positions = Json::array();
    for (int p = 0; p < (i < 2 ? 40 : 0); ++p) positions.push_back({100.123456 + p, -20.654321});
    viewers.push_back({{"key", std::string(60, 'a') + std::to_string(1000 + i)},
                       {"name", std::string(25, 'n')},
                       {"species", species[i % species.size()]},
                       {"school", 1999999999},
                       {"generation", 999999},
                       {"positions", positions}});
  }
  run["viewer_schools"] = viewers;
  file["run"] = run;
  file["last_bank"] = {{"earned", 5},
                       {"run_earned", 9},
                       {"coins", 1999999999},
                       {"missions", {"first_feast"}},
                       {"unlocks", {"baron_shell"}},
                       {"bosses", {"barnacle_baron"}},
                       {"treasures", {"baron_seal"}}};
  file["last_result"] = {{"run_id", run["run_id"]},    {"score", 1}, {"earned", 2}, {"meals", 3}, {"elapsed", 4.5},
                         {"difficulty", "breaker_run"}};
  std::ofstream(dir + "/" + std::string(VoyageSave::FILE), std::ios::binary) << VoyageSave::file_text(file);
  return dir;
}

struct Folder {
  std::string dir;
  Folder() {
    dir = tavrik::bench_out::fresh_folder("bench_save_user");
    setenv("TAVRIK_USER_DIR", dir.c_str(), 1);
    plant_largest(dir);
  }
};

Folder& folder() {
  static Folder f;
  return f;
}

void BM_Write(benchmark::State& st) {
  folder();
  VoyageSave save;
  if (save.state["receipt_order"].size() != 128 || save.state["retired_receipts"].size() != 8192 ||
      save.state["run"].empty()) {
    st.SkipWithError("the largest profile did not load");
    return;
  }
  const size_t bytes = VoyageSave::file_text(save.state).size();
  for (auto _ : st) {
    if (!save.write()) st.SkipWithError(save.last_error.c_str());
  }
  st.counters["bytes"] = static_cast<double>(bytes);
}

void BM_RawWrite(benchmark::State& st) {
  folder();
  VoyageSave save;
  const std::string text = VoyageSave::file_text(save.state);
  const std::string target = folder().dir + "/raw.json";
  const std::string temp = target + ".tmp";
  for (auto _ : st) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    std::rename(temp.c_str(), target.c_str());
  }
  st.counters["bytes"] = static_cast<double>(text.size());
}

// An autosave of the hunt on the largest profile: the run moves on, is checked,
// banked against its receipt and written.
void BM_StoreRun(benchmark::State& st) {
  folder();
  VoyageSave save;
  Json run = save.state["run"];
  double elapsed = 1000.0;
  for (auto _ : st) {
    run["elapsed"] = elapsed;
    run["position"] = {100.0 + elapsed / 100.0, -12.0};
    elapsed += 10.0;
    if (!save.store_run(run)) st.SkipWithError(save.last_error.c_str());
  }
}

// The part of `write` spent making the text.
void BM_FileText(benchmark::State& st) {
  folder();
  VoyageSave save;
  for (auto _ : st) benchmark::DoNotOptimize(VoyageSave::file_text(save.state));
}

// The by-hand write plus the folder fsync that makes its rename durable: the
// floor of any write that must survive a power cut right after it returns.
void BM_RawWriteSyncedFolder(benchmark::State& st) {
  folder();
  VoyageSave save;
  const std::string text = VoyageSave::file_text(save.state);
  const std::string target = folder().dir + "/raw.json";
  const std::string temp = target + ".tmp";
  for (auto _ : st) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    std::rename(temp.c_str(), target.c_str());
    int dir = ::open(folder().dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
  }
}

void BM_Reload(benchmark::State& st) {
  folder();
  VoyageSave save;
  save.write();
  for (auto _ : st) {
    save.reload();
    benchmark::DoNotOptimize(save.state);
  }
  if (save.state["retired_receipts"].size() != 8192) st.SkipWithError("the largest profile did not reload");
}

}  // namespace

// Interleaved repetitions put both writes under the same disk weather.
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_RawWriteSyncedFolder)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_StoreRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond);
