// The cloud save's file bundle and device cache as a linked device reads them:
// the website's download answer (raw, or the input as the answer's `save`),
// the cloud copy of an upload conflict, and the cache files (owner index and
// account state) with the device's save file. The first byte picks the
// scenario (low two bits: raw download answer, the input as the cloud copy,
// upload conflict, cache files) and the device's starting state (0x04 a save
// file, 0x18 the owner index: none, this account, another, this account under
// another website; 0x20 restore a refused copy directly, or answer the upload
// raw; 0x40 keep the device save), the next two the HTTP status of a raw
// answer, the rest is the body. The user folder lives in memory.
//
// Whatever arrives: no file is ever written outside the synced file and the
// cache folder, no cache name escapes its folder, an accepted cloud copy holds
// only the synced path with texts within the limits, a refused one changes
// nothing on disk (also when restored directly), sync never touches the
// device save, and an accepted copy restores to disk and reads back as the
// very same bundle.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Json.h"
#include "engine/data/UserData.h"
#include "fuzz/support/MemoryFileSystem.h"
#include "fuzz/support/ScratchFolder.h"
#include "game/online/TavrikCloudSave.h"
#include "sdk/orvane_account_client.h"
#include "sdk/orvane_json_text.h"

using engine::Json;

namespace {

constexpr const char* GAME = "tavrikon_tide_hunger";
constexpr const char* SAVE_KEY = "user://tavrik_coastal_voyage.json";
constexpr const char* BASE = "https://website.test";
constexpr const char* DEVICE_TEXT = "{\"v\":1}";

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

tavrik::fuzz::MemoryFileSystem& memory() {
  static tavrik::fuzz::MemoryFileSystem fs;
  return fs;
}

struct Pending {
  std::string url, body;
  OrvaneHttpTransport::Done done;
};
std::deque<Pending>& posts() {
  static std::deque<Pending> q;
  return q;
}

struct HeldTransport final : OrvaneHttpTransport {
  OrvaneError post(const std::string& url, const engine::HttpHeaders&, const std::string& body, double, size_t,
                   Done done) override {
    posts().push_back({url, body, std::move(done)});
    return OrvaneError::Ok;
  }
  void poll() override {}
  size_t in_flight() const override { return posts().size(); }
};

// The real user folder holds only what the account client keeps outside the
// file seam (its link file, written on an unlink); the rest is in memory.
const std::string& user_folder() {
  static const bool ready = [] {
    engine::set_file_system(&memory());
    OrvaneAccountClient::transport_factory = [] { return std::make_unique<HeldTransport>(); };
    return true;
  }();
  (void)ready;
  return tavrik::fuzz::scratch_user_folder("cloud");
}

struct Shell : engine::Node {
  Shell() : Node("Shell") {}
};

// The game's node with the cache and restore operations in reach.
struct Cloud final : tavrik::TavrikCloudSave {
  using OrvaneCloudSaveClient::_restore_and_reload;
};

// The bundle rule, written out on its own.
bool acceptable(const Json& b) {
  if (!b.is_object()) return false;
  const Json* format = engine::find_key(b, "format");
  const Json* schema = engine::find_key(b, "schema_version");
  const Json* key = engine::find_key(b, "game_key");
  const Json* files = engine::find_key(b, "files");
  if (!format || *format != "orvane-file-bundle-v1" || !key || *key != GAME || !files || !files->is_object())
    return false;
  if (!schema || !schema->is_number() || schema->get<double>() != 1.0) return false;
  if (orvane_json_text(b).size() > OrvaneCloudSaveClient::MAX_BYTES) return false;
  for (const auto& [path, text] : files->items()) {
    if (path != SAVE_KEY || !text.is_string()) return false;
    const std::string& t = text.get_ref<const std::string&>();
    if (t.empty() || t.size() > OrvaneCloudSaveClient::MAX_BYTES) return false;
    auto parsed = engine::parse_json(t);
    if (!parsed || !(parsed->is_object() || parsed->is_array())) return false;
  }
  return true;
}

size_t file_count(const Json& b) {
  const Json* f = engine::find_key(b, "files");
  return f && f->is_object() ? f->size() : 0;
}

bool safe_name(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.')) return false;
  return s.find("..") == std::string_view::npos;
}

// Every file lies at the synced path, one of the save's own further files, or
// in the cache folder under names of the key rule.
void check_paths(const std::string& save, const std::string& root) {
  for (const auto& [path, data] : memory().contents()) {
    if (path == save || path == save + ".tmp" || path == engine::UserData::path("tavrik_coastal_voyage.backup.json"))
      continue;
    if (path.rfind(root + "/", 0) != 0) fail("a file outside the cache folder", path);
    std::string_view rest(path);
    rest.remove_prefix(root.size() + 1);
    int parts = 0;
    while (!rest.empty()) {
      const size_t slash = rest.find('/');
      if (!safe_name(rest.substr(0, slash))) fail("a cache path that is not a plain name", path);
      ++parts;
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (parts != 1 && parts != 3) fail("a cache file at the wrong depth", path);
  }
}

struct Device {
  engine::ManualClock clock{0, 1767225600.0};
  engine::SceneTree tree{&clock};
  Cloud* cloud = nullptr;
  OrvaneAccountClient* account = nullptr;

  Device() {
    tree.change_scene(engine::SceneFactory([] { return std::unique_ptr<engine::Node>(new Shell()); }));
    tree.step_frame(0.0);
    cloud = tree.root()->add_child(std::make_unique<Cloud>());
    auto made = std::make_unique<OrvaneAccountClient>("CloudAccount");
    account = made.get();
    tree.root()->add_child(std::move(made));
    account->device_id = "device_fuzz";
    account->access_token = "token_fuzz";
    account->account = Json{{"id", 42}};
    account->configure(Json{{"api_base_url", std::string(BASE) + "/"}, {"game_key", GAME}});
  }
  void step(int frames, int64_t ms) {
    for (int i = 0; i < frames; ++i) {
      clock.advance_ms(ms);
      tree.step_frame(double(ms) / 1000.0);
    }
  }
  // The request in flight, once the loop has sent exactly one of that kind.
  Pending take(const char* operation) {
    for (int i = 0; i < 12 && posts().empty(); ++i) step(1, 500);
    if (posts().size() != 1) fail("the device did not send exactly one request", operation);
    Pending p = std::move(posts().front());
    posts().pop_front();
    if (p.url != std::string(BASE) + "/api/games/save/" + operation) fail("the wrong request", p.url);
    return p;
  }
  static void answer(Pending& p, int status, const std::string& body) {
    OrvaneHttpAnswer a;
    a.transfer_ok = true;
    a.status = status;
    a.body = body;
    p.done(a);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string& folder = user_folder();
  ::unlink((folder + "/" + OrvaneAccountClient::SAVE_FILE).c_str());
  memory().clear();
  static_cast<void>(memory().make_folders(folder));
  posts().clear();

  const uint8_t pick = data[0];
  const int scenario = pick & 3;
  const bool device_save = (pick & 0x04) != 0;
  // None, this account, another account, this account under another website.
  const int index_kind = scenario == 2 ? 1 : (pick >> 3) & 3;
  const bool direct_restore = (pick & 0x20) != 0;  // (the upload's own answer in the upload scenario)
  // Bit 0x40: a conflict or claim is settled by keeping the device save.
  const int raw_status = (data[1] | (data[2] << 8)) % 700;
  const std::string rest(reinterpret_cast<const char*>(data) + 3, size - 3);

  const std::string save = engine::UserData::path("tavrik_coastal_voyage.json");
  const std::string root = engine::UserData::path(std::string(OrvaneCloudSaveClient::CACHE_FOLDER) + "/" + GAME);
  const std::string env = OrvaneCloudSaveClient::environment_key_for(BASE);
  if (scenario == 3) {
    // The cache files and the device save as the input gives them.
    const size_t a = rest.find("\n#state\n");
    const size_t b = a == std::string::npos ? std::string::npos : rest.find("\n#save\n", a + 8);
    memory().put(root + "/owner.json", rest.substr(0, a));
    if (a != std::string::npos)
      memory().put(root + "/" + env + "/accounts/42.json", rest.substr(a + 8, b == std::string::npos ? b : b - a - 8));
    if (b != std::string::npos) memory().put(save, rest.substr(b + 7));
  } else {
    if (device_save || scenario == 2) memory().put(save, DEVICE_TEXT);
    if (index_kind != 0) {
      const std::string owner = index_kind == 2 ? "7" : "42";
      const std::string where = index_kind == 3 ? "0123456789abcdef" : env;
      memory().put(
          root + "/owner.json",
          orvane_json_text(Json{{"environment", where}, {"game_key", GAME}, {"owner", owner}, {"schema_version", 1}}));
    }
  }

  Device d;
  Cloud& c = *d.cloud;
  Pending download = d.take("download");

  std::string body;
  int status = 200;
  Json sent_save;  // the cloud copy that the answer carries, when it is one
  bool carries_save = false;
  bool upload_answer = false;
  switch (scenario) {
    case 0:
      body = rest;
      status = raw_status;
      break;
    case 1:
      body = "{\"has_save\":true,\"ok\":true,\"revision\":7,\"save\":" + rest + "}";
      if (auto parsed = engine::parse_json(body); parsed && parsed->is_object()) {
        sent_save = (*parsed)["save"];
        carries_save = true;
      }
      break;
    case 2: {
      // An upload that the website answers with its own copy: the device is
      // this account's and in step with an empty cloud first.
      Device::answer(download, 200, "{\"has_save\":false,\"ok\":true,\"revision\":3}");
      if (!c.initialized()) fail("an own device did not start its first backup", c.get_status());
      download = d.take("upload");
      if (direct_restore) {
        // The upload's own answer, as the input gives it.
        body = rest;
        status = raw_status;
        upload_answer = true;
        break;
      }
      body = "{\"conflict\":true,\"ok\":false,\"revision\":9,\"save\":" + rest + "}";
      status = 409;
      if (auto parsed = engine::parse_json(body); parsed && parsed->is_object()) {
        sent_save = (*parsed)["save"];
        carries_save = true;
      }
      break;
    }
    default: {
      // What the cache held must read as an owner and a revision in range.
      if (c.revision() < 0) fail("a negative revision from the cache");
      const std::string& owner = c.disk_owner();
      if (owner.empty()) fail("no device owner");
      const Json snap = c._snapshot();
      const std::string* text = memory().get(save);
      if (!snap.empty()) {
        if (!c._validate_snapshot(snap) || !acceptable(snap))
          fail("a device snapshot that fails the bundle rule", snap.dump());
        const Json* kept = engine::find_key(*engine::find_key(snap, "files"), SAVE_KEY);
        if (text && (!kept || *kept != *text)) fail("the snapshot lost the save");
      } else if (text &&
                 acceptable(Json{{"files", {{SAVE_KEY, *text}}},
                                 {"format", "orvane-file-bundle-v1"},
                                 {"game_key", GAME},
                                 {"schema_version", 1}}) &&
                 text->size() <= OrvaneCloudSaveClient::MAX_SNAPSHOT_TEXT) {
        fail("a good device save was not read", c._read_error_text());
      }
      body =
          "{\"has_save\":true,\"ok\":true,\"revision\":2,\"save\":{\"files\":{\"user://tavrik_coastal_voyage.json\":"
          "\"{\\\"v\\\":2}\"},\"format\":\"orvane-file-bundle-v1\",\"game_key\":\"tavrikon_tide_hunger\","
          "\"schema_version\":1}}";
      break;
    }
  }
  const std::map<std::string, std::string> before_answer = memory().contents();
  const std::string* before_save = memory().get(save);
  const std::string sync_device_text = before_save ? *before_save : std::string("<none>");
  Device::answer(download, status, body);

  // Sync never writes the device save.
  const std::string* after_save = memory().get(save);
  if ((after_save ? *after_save : std::string("<none>")) != sync_device_text) fail("an answer changed the device save");
  if (c.revision() < 0) fail("a negative revision");
  if (upload_answer) {
    // A taken upload moves the revision to the website's whole number.
    const auto answer = engine::parse_json(body);
    const Json* ok = answer && answer->is_object() ? engine::find_key(*answer, "ok") : nullptr;
    const Json* conflict = answer && answer->is_object() ? engine::find_key(*answer, "conflict") : nullptr;
    const Json* revision = answer && answer->is_object() ? engine::find_key(*answer, "revision") : nullptr;
    const bool taken = status >= 200 && status <= 299 && ok && *ok == true && !(conflict && *conflict == true);
    if (taken && c.get_status() != "Cloud save: backed up") fail("a taken upload was not reported", c.get_status());
    if (taken && revision && revision->is_number_integer() && *revision >= 0 && *revision <= int64_t(1) << 53 &&
        c.revision() != revision->get<int64_t>())
      fail("a taken upload's revision was not kept", revision->dump());
    if (!taken && c.get_status() == "Cloud save: backed up") fail("a refused upload was reported as backed up");
  }
  check_paths(save, root);
  const Json& remote = c.remote();
  if (file_count(remote) > 0) {
    if (!acceptable(remote) || !c._validate_snapshot(remote))
      fail("a cloud copy outside the rules was kept", remote.dump());
    if (carries_save && remote != sent_save) fail("the kept cloud copy is not the one sent");
  }
  if (carries_save) {
    const bool ok = acceptable(sent_save);
    if (ok != c._validate_snapshot(sent_save)) fail("the bundle rule disagrees", sent_save.dump());
    if (!ok) {
      if (file_count(remote) > 0) fail("a refused cloud copy was kept");
      if (memory().contents() != before_answer) fail("a refused cloud copy changed the disk");
      if (direct_restore) {
        const std::string status_before = c.get_status();
        c._restore_and_reload(sent_save, "42", 7);
        if (memory().contents() != before_answer || c.get_status() != status_before || c.restore_pending())
          fail("a refused bundle was restored");
      }
    }
  }
  if (scenario == 3) {
    if (!c._preserve_backup("device_choice", c._empty_snapshot())) fail("a backup could not be written");
    check_paths(save, root);
  }

  // Keeping the device save backs both copies up first: each backup reads
  // back as the bundle it was written from, and the device save goes up.
  const bool keep_device = (pick & 0x40) != 0 && (c.choice() == "conflict" || c.choice() == "claim_guest") &&
                           (c.disk_owner() == "guest" || c.disk_owner() == "42");
  if (keep_device) {
    const Json chosen = remote;
    const Json device = c._snapshot();
    const auto before_keep = memory().contents();
    posts().clear();
    c._on_dialog_action("device");
    check_paths(save, root);
    int device_backups = 0, cloud_backups = 0;
    for (const auto& [path, text] : memory().contents()) {
      if (before_keep.count(path) || path.find("/backups/") == std::string::npos) continue;
      const Json kept = c._read_dictionary(path);
      if (path.find("_device_choice") != std::string::npos) {
        ++device_backups;
        if (kept != orvane_sorted_json(device)) fail("the device backup reads back differently", text);
      } else if (path.find("_cloud_choice") != std::string::npos) {
        ++cloud_backups;
        if (kept != orvane_sorted_json(chosen)) fail("the cloud backup reads back differently", text);
      }
    }
    if (file_count(device) > 0) {
      if (device_backups != 1 || cloud_backups != (file_count(chosen) > 0 ? 1 : 0))
        fail("the backups were not written");
      if (posts().size() != 1) fail("the kept device save was not uploaded");
      const auto sent = engine::parse_json(posts().front().body);
      const Json* up = sent && sent->is_object() ? engine::find_key(*sent, "save") : nullptr;
      if (!up || !acceptable(*up) || *up != orvane_sorted_json(device)) fail("the upload is not the device save");
    }
    const std::string* kept_save = memory().get(save);
    if ((kept_save ? *kept_save : std::string("<none>")) != sync_device_text)
      fail("keeping the device save changed it");
    return 0;
  }

  // An accepted copy restores to disk and reads back as itself.
  if (file_count(remote) > 0) {
    const Json chosen = remote;
    c._on_dialog_action("cloud");
    if (c.get_status() != "Cloud save loaded") fail("an accepted cloud copy did not restore", c.get_status());
    check_paths(save, root);
    const std::string* restored = memory().get(save);
    if (!restored || *restored != chosen["files"][SAVE_KEY].get<std::string>()) fail("the restore wrote another text");
    if (memory().get(save + OrvaneCloudSaveClient::RESTORE_SUFFIX)) fail("a staged file was left behind");
    if (restored->size() <= OrvaneCloudSaveClient::MAX_SNAPSHOT_TEXT) {
      const Json back = c._snapshot();
      if (back.empty() || back["files"] != chosen["files"] || !c._validate_snapshot(back))
        fail("a restored bundle reads back differently", back.dump() + "\n" + chosen.dump());
      if (c._snapshot_hash(back) != c._snapshot_hash(chosen)) fail("a restored bundle hashes differently");
    }
    if (c.disk_owner() != "42" || !c.choice().empty() || c.restore_pending()) fail("the restore left the books behind");
  }
  return 0;
}
