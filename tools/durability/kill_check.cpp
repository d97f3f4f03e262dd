// Proves that the profile, the graphics settings file and the account link
// file survive a kill at any instant. A child process writes the file in a
// loop (banking, den purchases and run progress for the profile; presets and
// view distances for the graphics file; links and pairings for the account
// link file) and, through a pipe, names each file text just before it is
// renamed into place ("P <hash>") and once the write has returned
// ("C <hash>"). The parent kills the child with SIGKILL after a random delay,
// then checks what is on disk: the file must be the last text the child
// completed or the one it was putting in place, never older, never torn, and
// it must load; the profile's backup must be a text the file once held and
// load on its own. Each new child goes on from what the last one left.
//
//   tavrik_kill_check [kills] [--seed N] [--only profile|graphics|account] [--keep]
//
// kills is per file (default 50). Exit 0 when nothing was lost, 1 otherwise.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/data/ConfigFile.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Json.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"
#include "game/view/GraphicsSettings.h"
#include "sdk/orvane_account_client.h"
#include "sdk/orvane_private_file.h"

using engine::Json;
using tavrik::GraphicsSettings;
using tavrik::VoyageSave;

namespace {

uint64_t fnv(std::string_view text) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  return h;
}

std::string slurp(const std::string& path, bool* found = nullptr) {
  auto read = engine::RealFileSystem::instance().read_file(path);
  if (found) *found = read.has_value();
  return std::move(read).value_or(std::string());
}

// ---- the child ---------------------------------------------------------------------

// The real file system, telling the parent about every file text that is
// about to be renamed over `target`, and remembering the last one.
class AnnouncingFileSystem final : public engine::FileSystem {
 public:
  AnnouncingFileSystem(int pipe_fd, std::string target) : fd_(pipe_fd), target_(std::move(target)) {}

  void say(char what, uint64_t hash) {
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%c %016llx\n", what, static_cast<unsigned long long>(hash));
    // One short write to a pipe is atomic: the parent reads whole lines even
    // when the kill lands right after it.
    if (::write(fd_, line, static_cast<size_t>(n)) != n) _exit(3);
  }
  uint64_t last_renamed() const { return last_; }

  engine::FsReadResult read_file(const std::string& p, size_t max) override { return real().read_file(p, max); }
  engine::FsOpenResult open_write(const std::string& p) override {
    auto r = real().open_write(p);
    if (r) pending_[*r] = {p, {}};
    return r;
  }
  engine::FsResult write(engine::FileHandle f, std::string_view d) override {
    if (auto it = pending_.find(f); it != pending_.end()) it->second.second.append(d);
    return real().write(f, d);
  }
  engine::FsResult flush(engine::FileHandle f) override { return real().flush(f); }
  engine::FsResult close(engine::FileHandle f) override {
    if (auto it = pending_.find(f); it != pending_.end()) {
      written_[it->second.first] = fnv(it->second.second);
      pending_.erase(it);
    }
    return real().close(f);
  }
  engine::FsResult copy(const std::string& a, const std::string& b) override { return real().copy(a, b); }
  engine::FsResult rename(const std::string& from, const std::string& to) override {
    const bool ours = to == target_ && written_.count(from);
    if (ours) say('P', written_[from]);
    auto r = real().rename(from, to);
    if (ours && r) last_ = written_[from];
    return r;
  }
  engine::FsResult remove(const std::string& p) override { return real().remove(p); }
  engine::FsResult sync_folder(const std::string& p) override { return real().sync_folder(p); }
  engine::FsResult link(const std::string& a, const std::string& b) override { return real().link(a, b); }
  engine::FsFileId file_id(const std::string& p) override { return real().file_id(p); }
  bool exists(const std::string& p) override { return real().exists(p); }
  bool is_folder(const std::string& p) override { return real().is_folder(p); }
  engine::FsResult make_folders(const std::string& p) override { return real().make_folders(p); }
  engine::FsListResult list_folder(const std::string& p) override { return real().list_folder(p); }

 private:
  static engine::RealFileSystem& real() { return engine::RealFileSystem::instance(); }
  int fd_;
  std::string target_;
  std::map<engine::FileHandle, std::pair<std::string, std::string>> pending_;
  std::map<std::string, uint64_t> written_;
  uint64_t last_ = 0;
};

[[noreturn]] void profile_child(int fd, uint64_t seed) {
  AnnouncingFileSystem fs(fd, VoyageSave::file_path());
  engine::set_file_system(&fs);
  std::mt19937_64 rng(seed);
  VoyageSave save;
  if (!save.last_error.empty()) {
    std::fprintf(stderr, "child: the profile did not load: %s\n", save.last_error.c_str());
    _exit(4);
  }
  const auto forms = tavrik::VoyageContent::form_ids();
  const auto gear = tavrik::VoyageContent::gear_ids();
  const char* settings[] = {"sound", "auto_bite", "reduced_effects", "hints"};
  if (::write(fd, "R\n", 2) != 2) _exit(3);
  Json run = save.begin_run();
  for (uint64_t step = 0;; ++step) {
    const uint64_t before = fs.last_renamed();
    switch (rng() % 6) {
      case 0: {  // a voyage banked and a new one begun
        run["score"] = static_cast<int64_t>(rng() % 5000);
        run["meals"] = static_cast<int64_t>(rng() % 80);
        run["elapsed"] = 30.0 + static_cast<double>(rng() % 600);
        save.store_run(run);
        save.end_voyage(run["score"].get<int64_t>(), run);
        run = save.begin_run();
        break;
      }
      case 1:  // run progress
        run["elapsed"] = run.value("elapsed", 0.0) + 5.0;
        run["meals"] = run.value("meals", 0) + 1;
        run["position"] = Json::array({24.0 + static_cast<double>(step % 400), -9.0});
        save.store_run(run);
        break;
      case 2:
        save.purchase_upgrade(tavrik::VoyageContent::UPGRADE_IDS[rng() % tavrik::VoyageContent::UPGRADE_IDS.size()]);
        break;
      case 3:
        save.purchase_form(forms[rng() % forms.size()]);
        break;
      case 4:
        save.purchase_gear(gear[rng() % gear.size()]);
        break;
      default:
        save.set_setting(settings[rng() % 4], (rng() & 1) != 0);
        break;
    }
    if (fs.last_renamed() != before) fs.say('C', fs.last_renamed());
  }
}

[[noreturn]] void graphics_child(int fd, uint64_t seed) {
  AnnouncingFileSystem fs(fd, GraphicsSettings::file_path());
  engine::set_file_system(&fs);
  std::mt19937_64 rng(seed);
  (void)GraphicsSettings::load_settings();
  if (::write(fd, "R\n", 2) != 2) _exit(3);
  for (;;) {
    const uint64_t before = fs.last_renamed();
    if (rng() & 1) GraphicsSettings::set_preset(GraphicsSettings::PRESET_IDS[rng() % 4]);
    else GraphicsSettings::set_view_distance(0.8 + static_cast<double>(rng() % 61) * 0.01);
    if (fs.last_renamed() != before) fs.say('C', fs.last_renamed());
  }
}

// The account link file is written by the private-file writer, not through
// the file seam, so the child names each text itself just before writing it.
[[noreturn]] void account_child(int fd, uint64_t seed) {
  auto say = [fd](char what, uint64_t hash) {
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%c %016llx\n", what, static_cast<unsigned long long>(hash));
    if (::write(fd, line, static_cast<size_t>(n)) != n) _exit(3);
  };
  std::mt19937_64 rng(seed);
  const std::string path = OrvaneAccountClient::save_path();
  if (::write(fd, "R\n", 2) != 2) _exit(3);
  for (uint64_t step = 0;; ++step) {
    Json j = Json::object();
    j["access_token"] = (rng() & 1) ? "token-" + std::to_string(rng() % 100000) : "";
    j["account"] = Json{{"id", static_cast<int64_t>(rng() % 1000)}, {"display_name", "Player " + std::to_string(step)}};
    j["device_id"] = "device-" + std::to_string(seed % 1000);
    j["pair_code"] = std::to_string(rng() % 1000000);
    // A text of varying length, so that a torn write would show.
    j["approval_url"] = "https://127.0.0.1:8787/account/pair?code=" + std::string(rng() % 400, 'x');
    const std::string text = j.dump();
    say('P', fnv(text));
    if (orvane_write_private_file(path, text)) say('C', fnv(text));
  }
}

// ---- the parent --------------------------------------------------------------------

struct Target {
  const char* name;
  std::string file;    // the file the child writes
  std::string backup;  // "" when the file has none
  void (*child)(int, uint64_t);
  // A sentence when the text does not load as this file, else "".
  std::string (*load_problem)(const std::string& folder, const std::string& text);
};

std::string profile_problem(const std::string& folder, const std::string& text) {
  // Loaded in a folder of its own, so that reading never touches the files
  // the next child goes on with.
  const std::string scratch = folder + "/scratch";
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  static_cast<void>(engine::RealFileSystem::instance().write_file(scratch + "/" + std::string(VoyageSave::FILE), text));
  setenv("TAVRIK_USER_DIR", scratch.c_str(), 1);
  VoyageSave save;
  setenv("TAVRIK_USER_DIR", folder.c_str(), 1);
  if (!save.last_error.empty()) return save.last_error;
  if (VoyageSave::file_text(save.state) != text) return "the loaded profile is not the one written";
  return "";
}

std::string graphics_problem(const std::string&, const std::string& text) {
  engine::ConfigFile file;
  if (!file.parse(text)) return "the settings file does not parse: " + file.last_error();
  const std::string preset = file.get_string(GraphicsSettings::SECTION, "preset", "");
  if (!GraphicsSettings::is_preset_id(preset)) return "the settings file names no preset";
  return "";
}

std::string account_problem(const std::string&, const std::string& text) {
  auto parsed = engine::parse_json(text, nullptr, 32);
  if (!parsed || !parsed->is_object()) return "the link file is not a JSON object";
  if (!parsed->contains("device_id")) return "the link file names no device";
  return "";
}

struct Tally {
  int kills = 0;
  int lost = 0;
  int mid_write = 0;  // kills that landed between a P and its C
  long long writes = 0;
};

Tally run_target(const Target& t, const std::string& folder, int kills, std::mt19937_64& rng) {
  Tally tally;
  std::set<uint64_t> history;  // every text the file has held
  bool have_current = false;
  uint64_t current = 0;  // what the file holds now, once checked
  int window_us = 4000;  // grows to cover a few writes
  for (int k = 0; k < kills; ++k) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    const uint64_t child_seed = rng();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      t.child(fds[1], child_seed);
    }
    ::close(fds[1]);
    // Wait for the child to be ready, then let it write for a random while.
    std::string said;
    char buf[4096];
    while (said.find("R\n") == std::string::npos) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, static_cast<size_t>(n));
    }
    const auto started = std::chrono::steady_clock::now();
    std::uniform_int_distribution<int> delay(0, window_us);
    ::usleep(static_cast<useconds_t>(delay(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double alive_us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    ++tally.kills;
    if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
      std::fprintf(stderr, "%s: child %d ended by itself (status %d) before the kill\n", t.name, k, status);
      ++tally.lost;
      continue;
    }

    // What the child said: the texts put in place, the last one maybe unfinished.
    std::vector<uint64_t> renamed;
    bool last_confirmed = true;
    for (size_t at = 0; at < said.size();) {
      const size_t end = said.find('\n', at);
      if (end == std::string::npos) break;
      const std::string line = said.substr(at, end - at);
      at = end + 1;
      if (line.size() < 3 || (line[0] != 'P' && line[0] != 'C')) continue;
      const uint64_t h = std::strtoull(line.c_str() + 2, nullptr, 16);
      if (line[0] == 'P') {
        renamed.push_back(h);
        last_confirmed = false;
        history.insert(h);
      } else {
        last_confirmed = true;
        ++tally.writes;
      }
    }
    std::set<uint64_t> allowed;
    if (renamed.empty()) {
      if (have_current) allowed.insert(current);
    } else {
      allowed.insert(renamed.back());
      if (!last_confirmed) {
        ++tally.mid_write;
        if (renamed.size() >= 2) allowed.insert(renamed[renamed.size() - 2]);
        else if (have_current) allowed.insert(current);
      }
    }

    bool found = false;
    const std::string text = slurp(t.file, &found);
    std::string problem;
    if (!found) {
      // Absent is right only while no text has been put in place yet.
      const bool none_yet = !have_current && (renamed.empty() || (renamed.size() == 1 && !last_confirmed));
      if (!none_yet) problem = "the file is gone";
    } else if (!allowed.count(fnv(text))) {
      problem = history.count(fnv(text)) ? "the file went back to an older text"
                                         : "the file holds a text never written whole";
    } else {
      problem = t.load_problem(folder, text);
      current = fnv(text);
      have_current = true;
    }
    if (problem.empty() && !t.backup.empty()) {
      bool has_backup = false;
      const std::string backup = slurp(t.backup, &has_backup);
      if (has_backup) {
        if (!history.count(fnv(backup))) problem = "the backup holds a text the file never held";
        else if (std::string why = t.load_problem(folder, backup); !why.empty())
          problem = "the backup does not load: " + why;
      }
    }
    if (!problem.empty()) {
      ++tally.lost;
      std::fprintf(stderr, "%s: kill %d after %.0f us: %s\n", t.name, k, alive_us, problem.c_str());
      if (found) {
        current = fnv(text);
        have_current = true;
        history.insert(current);
      }
    }
    // Kills should land before, inside and after writes: keep the window at
    // a few writes' length.
    const size_t writes_seen = renamed.size();
    if (writes_seen < 2 && window_us < 200000) window_us *= 2;
    else if (writes_seen > 8 && window_us > 500) window_us /= 2;
  }
  return tally;
}

}  // namespace

int main(int argc, char** argv) {
  int kills = 50;
  uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string only;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--keep") keep = true;
    else if (!a.empty() && a[0] != '-') kills = std::atoi(a.c_str());
    else {
      std::fprintf(stderr, "usage: %s [kills] [--seed N] [--only profile|graphics|account] [--keep]\n", argv[0]);
      return 2;
    }
  }
  char pattern[] = "/tmp/tavrik_kill_XXXXXX";
  if (!::mkdtemp(pattern)) return 2;
  const std::string folder = pattern;
  setenv("TAVRIK_USER_DIR", folder.c_str(), 1);
  std::printf("kill check: %d kills per file, seed %llu, folder %s\n", kills, static_cast<unsigned long long>(seed),
              folder.c_str());

  const Target targets[] = {
      {"profile", VoyageSave::file_path(), VoyageSave::backup_path(), profile_child, profile_problem},
      {"graphics", GraphicsSettings::file_path(), "", graphics_child, graphics_problem},
      {"account", OrvaneAccountClient::save_path(), "", account_child, account_problem},
  };
  std::mt19937_64 rng(seed);
  int lost = 0;
  for (const Target& t : targets) {
    if (!only.empty() && only != t.name) continue;
    const Tally r = run_target(t, folder, kills, rng);
    std::printf("%-8s kills %d, during a write %d, writes completed %lld, lost %d\n", t.name, r.kills, r.mid_write,
                r.writes, r.lost);
    lost += r.lost;
  }
  if (!keep) std::filesystem::remove_all(folder);
  std::fflush(stdout);
  return lost == 0 ? 0 : 1;
}
