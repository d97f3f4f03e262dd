// The cloud save end to end against the local services process over HTTPS:
// pairing, upload, a second device, conflicts, ownership, restore and its
// rollback, a revoked token.
#include "CloudHarness.h"

#include "engine/data/FileSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/ModalDialog.h"
#include "game/hunt/BeachGame.h"

namespace cloud_test {
namespace {

size_t backups_with(const Device& d, const std::string& label) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(d.folder.file("orvane-cloud-cache"), ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().find(label) != std::string::npos) ++n;
  }
  return n;
}

// Device A keeps its guest progress as account 42's save; returns once in step.
void first_backup(CloudFixture& f, Device& a, const std::string& text) {
  a.write_save(text);
  f.link(a, 42);
  ASSERT_TRUE(a.pump_until([&] { return a.cloud->choice() == "claim_guest"; })) << a.cloud->get_status();
  EXPECT_TRUE(a.cloud->dialog_visible());
  a.cloud->_on_dialog_action("device");
  ASSERT_TRUE(a.status_is("Cloud save: backed up")) << a.cloud->get_status();
}

using CloudLoopback = CloudFixture;

TEST_F(CloudLoopback, PairUploadAndLoadOnASecondDevice) {
  Device a;
  a.open(services.base);
  first_backup(*this, a, profile_text(10));
  EXPECT_EQ(a.cloud->revision(), 1);
  EXPECT_EQ(a.cloud->status_button()->text(), "Cloud: saved");
  // The link file is the owner's alone and the secrets never left the client.
  struct stat st {};
  ASSERT_EQ(::stat(a.folder.file("orvane-account-link.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string token = a.account->access_token;
  ASSERT_FALSE(token.empty());
  for (const auto& [state, payload] : a.link_events) {
    EXPECT_EQ(payload.find(token), std::string::npos) << state;
    EXPECT_EQ(payload.find("pair_secret"), std::string::npos) << state;
    EXPECT_EQ(payload.find("access_token"), std::string::npos) << state;
  }

  Device b;
  b.open(services.base);
  link(b, 42);
  ASSERT_TRUE(b.pump_until([&] { return b.cloud->choice() == "conflict"; })) << b.cloud->get_status();
  EXPECT_EQ(b.cloud->status_button()->text(), "Cloud: choose");
  const engine::Handle<tavrik::Boot> old_shell(b.shell());
  b.cloud->_on_dialog_action("cloud");
  EXPECT_EQ(b.cloud->get_status(), "Cloud save loaded");
  EXPECT_EQ(b.save_text(), profile_text(10));
  b.step();
  EXPECT_EQ(old_shell.get(), nullptr);  // the shell was made afresh
  EXPECT_NE(b.shell(), nullptr);
  EXPECT_FALSE(b.tree->paused());
  EXPECT_EQ(b.cloud->status_button()->text(), "Cloud save");
}

TEST_F(CloudLoopback, ConflictFromTwoDevicesWithEachChoiceAndARollback) {
  Device a, b;
  a.open(services.base);
  first_backup(*this, a, profile_text(1));
  b.open(services.base);
  link(b, 42);
  ASSERT_TRUE(b.pump_until([&] { return b.cloud->choice() == "conflict"; }));
  b.cloud->_on_dialog_action("cloud");
  ASSERT_EQ(b.cloud->get_status(), "Cloud save loaded");

  // B moves the cloud on; A's own change then conflicts with it.
  b.write_save(profile_text(2));
  ASSERT_TRUE(b.status_is("Cloud save: backed up"));
  a.write_save(profile_text(3));
  ASSERT_TRUE(a.pump_until([&] { return a.cloud->choice() == "conflict"; }, 30)) << a.cloud->get_status();
  // Keep this device: both copies are backed up, then A's save replaces the cloud's.
  a.cloud->_on_dialog_action("device");
  ASSERT_TRUE(a.status_is("Cloud save: backed up")) << a.cloud->get_status();
  EXPECT_EQ(a.cloud->revision(), 3);
  EXPECT_GE(backups_with(a, "device_choice"), 2u);
  EXPECT_GE(backups_with(a, "cloud_choice"), 1u);

  // B, in step with revision 2, finds the cloud changed: a conflict, not a silent download.
  b.cloud->sync_now();
  ASSERT_TRUE(b.pump_until([&] { return b.cloud->choice() == "conflict"; })) << b.cloud->get_status();
  // A restore whose switch fails puts the previous bytes back.
  {
    engine::FaultyFileSystem faulty;
    faulty.fail(engine::FaultyFileSystem::Op::Rename, SAVE_NAME + ".orvane-restore", 1);
    engine::ScopedFileSystem scoped(faulty);
    b.use();
    b.cloud->_on_dialog_action("cloud");
  }
  EXPECT_EQ(b.cloud->get_status(), "Storage write failed \xC2\xB7 original device copy restored");
  EXPECT_EQ(b.save_text(), profile_text(2));
  EXPECT_EQ(b.cloud->choice(), "conflict");
  // A failed staging touches no save file at all.
  {
    engine::FaultyFileSystem faulty;
    faulty.fail(engine::FaultyFileSystem::Op::Write, ".orvane-restore", 1);
    engine::ScopedFileSystem scoped(faulty);
    b.use();
    b.cloud->_on_dialog_action("cloud");
  }
  EXPECT_EQ(b.save_text(), profile_text(2));
  b.step(2);
  b.cloud->_on_dialog_action("cloud");
  EXPECT_EQ(b.cloud->get_status(), "Cloud save loaded");
  EXPECT_EQ(b.save_text(), profile_text(3));
  EXPECT_GE(backups_with(b, "before_restore"), 3u);
}

TEST_F(CloudLoopback, AnotherAccountsSavePausesTheGameUntilAFreshSave) {
  Device a;
  a.open(services.base);
  first_backup(*this, a, profile_text(42));
  // Signed out on account 42's device save: paused, offered a fresh guest save.
  a.account->unlink_local();
  ASSERT_TRUE(a.pump_until([&] { return a.cloud->choice() == "switch_guest"; }));
  EXPECT_TRUE(a.tree->paused());
  EXPECT_TRUE(a.cloud->dialog_visible());
  EXPECT_FALSE(a.cloud->action_button("later")->is_visible());
  EXPECT_TRUE(a.cloud->action_button("fresh")->is_visible());
  EXPECT_FALSE(a.cloud->action_button("cloud")->is_visible());
  // Closing the dialog during the pause brings it back.
  a.cloud->dialog()->close();
  a.step();
  EXPECT_TRUE(a.cloud->dialog_visible());

  // Another account links from the dialog: still not its save.
  a.cloud->_on_dialog_action("link");
  ASSERT_TRUE(a.pump_until([&] { return !a.account->pair_code.empty(); }));
  a.step();
  EXPECT_NE(a.cloud->dialog_text().find("Approve account code " + a.account->pair_code), std::string::npos);
  ASSERT_TRUE(services.admin("--approve-pairing " + a.account->pair_code + " --account-id 77"));
  ASSERT_TRUE(a.pump_until([&] { return a.cloud->choice() == "switch_empty"; })) << a.cloud->get_status();
  EXPECT_TRUE(a.tree->paused());
  a.cloud->_on_dialog_action("fresh");
  EXPECT_EQ(a.cloud->get_status(), "Cloud save loaded");
  EXPECT_EQ(a.save_text(), "<missing>");
  EXPECT_FALSE(a.tree->paused());
  EXPECT_EQ(a.cloud->disk_owner(), "77");
  EXPECT_GE(backups_with(a, "before_restore"), 1u);
}

// Another account's device save is that account's even while it holds no
// file: a second account pauses on it and is asked, as on a full one.
TEST_F(CloudLoopback, AnotherAccountsEmptyDeviceSaveIsNotClaimedSilently) {
  Device a;
  a.open(services.base);
  link(a, 42);
  ASSERT_TRUE(a.status_is("Cloud save: ready")) << a.cloud->get_status();
  ASSERT_EQ(a.cloud->disk_owner(), "42");
  a.account->unlink_local();
  ASSERT_TRUE(a.pump_until([&] { return a.cloud->choice() == "switch_guest"; }));
  link(a, 77);
  ASSERT_TRUE(a.pump_until([&] { return a.cloud->choice() == "switch_empty"; })) << a.cloud->get_status();
  EXPECT_TRUE(a.tree->paused());
  EXPECT_TRUE(a.cloud->dialog_visible());
  EXPECT_EQ(a.cloud->disk_owner(), "42");
}

// The game's node as the program starts it: the ownership pause keeps its
// dialog in front of the player with no "Later", shows it again on every
// status change, hands back the pause the game had before, and offers the
// account check again while the website cannot be reached.
TEST_F(CloudLoopback, TheOwnershipPauseOfTheShippedNode) {
  Device a;
  a.open(services.base);
  first_backup(*this, a, profile_text(42));
  // A hunt, held by its own pause dialog, in a game that was paused already.
  tavrik::Boot* shell = a.shell();
  ASSERT_NE(shell, nullptr);
  shell->_start(false);
  ASSERT_TRUE(a.pump_until([&] { return shell->game && shell->game->initialized; })) << shell->last_stage;
  engine::OS::get().focus_lost.emit();
  ASSERT_TRUE(shell->game->paused);
  a.tree->set_paused(true);

  // Signed out on account 42's save: the ownership pause.
  a.account->unlink_local();
  ASSERT_TRUE(a.pump_until([&] { return a.cloud->ownership_paused(); })) << a.cloud->get_status();
  EXPECT_TRUE(a.tree->paused());
  EXPECT_TRUE(a.cloud->dialog_visible());
  EXPECT_FALSE(a.cloud->action_button("later")->is_visible());
  // The dialog hidden by other means comes back with the next status.
  a.cloud->dialog()->hide();
  a.cloud->_on_dialog_action("link");
  EXPECT_EQ(a.cloud->get_status(), "Account link: checking the website");
  EXPECT_TRUE(a.cloud->dialog_visible());
  // The owner links again: the pause ends, the game's own pause stays.
  ASSERT_TRUE(a.pump_until([&] { return !a.account->pair_code.empty(); }));
  ASSERT_TRUE(services.admin("--approve-pairing " + a.account->pair_code + " --account-id 42"));
  ASSERT_TRUE(a.pump_until([&] { return !a.cloud->ownership_paused(); })) << a.cloud->get_status();
  EXPECT_TRUE(a.tree->paused()) << "the game's own pause was lifted";
  EXPECT_TRUE(shell->game->paused);
  EXPECT_FALSE(a.cloud->dialog_visible());
  a.tree->set_paused(false);

  // Another account links while the website goes away: paused on 42's
  // save with no choice to make, the player may check the account again.
  a.account->unlink_local();
  ASSERT_TRUE(a.pump_until([&] { return a.cloud->ownership_paused(); }));
  EXPECT_FALSE(a.cloud->action_button("retry")->is_visible()) << "a guest has no account to check";
  a.cloud->_on_dialog_action("link");
  ASSERT_TRUE(a.pump_until([&] { return !a.account->pair_code.empty(); }));
  ASSERT_TRUE(services.admin("--approve-pairing " + a.account->pair_code + " --account-id 77"));
  ASSERT_TRUE(a.pump_until([&] { return a.account->is_linked(); }));
  services.process.kill_now();
  engine::ui::Button* retry = a.cloud->action_button("retry");
  ASSERT_TRUE(a.pump_until([&] { return retry->is_visible() && !retry->is_disabled(); }, 40)) << a.cloud->get_status();
  EXPECT_TRUE(a.cloud->ownership_paused());
  EXPECT_TRUE(a.cloud->choice().empty());
  EXPECT_TRUE(a.tree->paused());
  EXPECT_FALSE(a.cloud->action_button("later")->is_visible());
  EXPECT_NE(a.cloud->dialog_text().find("Reconnect and retry the account check"), std::string::npos);
  a.cloud->dialog()->hide();
  retry->press();
  EXPECT_EQ(a.cloud->get_status(), "Cloud save: checking your backup");
  EXPECT_TRUE(a.cloud->dialog_visible());
  EXPECT_TRUE(retry->is_disabled()) << "a check is in flight";
}

TEST_F(CloudLoopback, ARevokedTokenUnlinksTheDevice) {
  Device a;
  a.open(services.base);
  first_backup(*this, a, profile_text(1));
  ASSERT_TRUE(services.admin("--revoke-account 42"));
  a.write_save(profile_text(2));
  ASSERT_TRUE(a.pump_until([&] { return !a.account->is_linked(); }, 30)) << a.cloud->get_status();
  EXPECT_EQ(read_text(a.folder.file("orvane-account-link.json")).find("\"access_token\":\"\""),
            read_text(a.folder.file("orvane-account-link.json")).find("\"access_token\""));
  // The device save is account 42's: the signed-out player is paused on it.
  ASSERT_TRUE(a.pump_until([&] { return a.cloud->choice() == "switch_guest"; }));
  EXPECT_EQ(a.save_text(), profile_text(2));
}

struct ShortPairing : CloudFixture {
  int pairing_seconds() const override { return 1; }
};

TEST_F(ShortPairing, AnExpiredPairingNeverLinks) {
  Device a;
  a.open(services.base);
  a.use();
  ASSERT_EQ(a.account->begin_pairing(), OrvaneError::Ok);
  ASSERT_TRUE(a.pump_until([&] { return !a.account->pair_code.empty(); }));
  // Whole seconds on the service side: two of them have surely passed.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_FALSE(services.admin("--approve-pairing " + a.account->pair_code + " --account-id 42"));
  auto expired = [&] {
    for (const auto& e : a.link_events)
      if (e.first == "expired") return true;
    return false;
  };
  ASSERT_TRUE(a.pump_until(expired, 60));
  EXPECT_FALSE(a.account->polling());
  EXPECT_FALSE(a.account->is_linked());
}

}  // namespace
}  // namespace cloud_test
