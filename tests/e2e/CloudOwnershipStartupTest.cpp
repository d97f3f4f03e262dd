// The cloud save's ownership rules in the game as it starts (the start-up
// assembly with its shell, room session and account link) against the local
// services over HTTPS on the build's website port: a guest never plays on an
// account's device save, even an empty one, unless it starts a save of its
// own, and that account is asked before the guest's progress becomes its save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/shell/Boot.h"
#include "BuildEnvironment.h"
#include "engine/ui/Button.h"
#include "game/model/VoyageSave.h"
#include "tests/sdk/cloud/CloudHarness.h"

namespace cloud_test {
namespace {

struct CloudOwnershipStartup : CloudFixture {
  int services_port() const override {
    const std::string base(BuildEnvironment::WEBSITE_BASE_URL);
    return std::atoi(base.c_str() + base.rfind(':') + 1);
  }
};

TEST_F(CloudOwnershipStartup, AGuestOnAnAccountsEmptyDeviceSaveStartsItsOwnAndTheAccountIsAsked) {
  Device d;
  d.open(services.base);
  ASSERT_EQ(services.base, std::string(BuildEnvironment::WEBSITE_BASE_URL));
  ASSERT_EQ(d.save_text(), "<missing>");

  // A fresh account on a device with no owner and no save file claims it silently.
  link(d, 42);
  ASSERT_TRUE(d.status_is("Cloud save: ready")) << d.cloud->get_status();
  EXPECT_EQ(d.cloud->disk_owner(), "42");
  EXPECT_FALSE(d.tree->paused());

  // Signed out on account 42's device save, empty as it is: paused and asked.
  d.account->unlink_local();
  ASSERT_TRUE(d.pump_until([&] { return d.cloud->choice() == "switch_guest"; })) << d.cloud->get_status();
  EXPECT_EQ(d.cloud->get_status(), "Device save belongs to another account");
  EXPECT_TRUE(d.tree->paused());
  EXPECT_TRUE(d.cloud->dialog_visible());
  EXPECT_TRUE(d.cloud->action_button("fresh")->is_visible());
  EXPECT_FALSE(d.cloud->action_button("later")->is_visible());
  EXPECT_FALSE(d.cloud->action_button("cloud")->is_visible());

  // "Start a fresh save": the device becomes the guest's, and the guest plays.
  d.cloud->_on_dialog_action("fresh");
  EXPECT_EQ(d.cloud->get_status(), "Fresh guest save ready");
  EXPECT_EQ(d.cloud->disk_owner(), "guest");
  d.step(2);
  EXPECT_FALSE(d.tree->paused());
  ASSERT_NE(d.shell(), nullptr);
  ASSERT_TRUE(d.shell()->profile && d.shell()->profile->write()) << d.shell()->profile->last_error;
  const std::string guest_save = d.save_text();
  ASSERT_NE(guest_save, "<missing>");
  d.step(100);  // the guest's progress waits on the device; nothing is sent

  // Account 42 links again: it has no cloud save, and is asked before the
  // guest's progress becomes its own.
  link(d, 42);
  ASSERT_TRUE(d.pump_until([&] { return d.cloud->choice() == "claim_guest"; })) << d.cloud->get_status();
  EXPECT_TRUE(d.cloud->dialog_visible());
  EXPECT_EQ(d.cloud->disk_owner(), "guest");
  EXPECT_EQ(d.save_text(), guest_save);
}

}  // namespace
}  // namespace cloud_test
