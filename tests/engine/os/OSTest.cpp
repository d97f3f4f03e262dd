/*
 * Exercises the one shared OS object: feature tags, environment variables, opening addresses, the
 * clipboard, and quit and close requests. OS::get() hands each test the same object, so the
 * fixture resets it before and after a test to keep settings from leaking into the next one. Tests
 * that need a back end attach a RecordingBackend, which keeps what it receives and so shows what
 * the OS object let through.
 */
#include "engine/os/OS.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

class RecordingBackend final : public OsBackend {
 public:
  bool set_clipboard(const std::string& text) override {
    clip = text;
    return true;
  }
  std::string clipboard() override { return clip; }
  bool open_url(const std::string& url, std::string* error) override {
    // Recorded before the refusal is decided, so a refused address still counts in opened.
    opened.push_back(url);
    if (refuse && error) *error = "no browser";
    return !refuse;
  }
  std::string clip;
  std::vector<std::string> opened;
  bool refuse = false;
};

class OSTest : public ::testing::Test {
 protected:
  void SetUp() override { OS::get().reset(); }
  void TearDown() override { OS::get().reset(); }
  OS& os_ = OS::get();
};

TEST_F(OSTest, FeatureTags) {
#ifdef TAVRIK_DEDICATED_SERVER
  EXPECT_TRUE(os.has_feature("dedicated_server"));
#else
  EXPECT_FALSE(os_.has_feature("dedicated_server"));
  os_.set_dedicated_server(true);
  EXPECT_TRUE(os_.has_feature("dedicated_server"));
#endif
  EXPECT_FALSE(os_.has_feature("web"));
  EXPECT_FALSE(os_.has_feature("android"));
  EXPECT_FALSE(os_.has_feature(""));
}

TEST_F(OSTest, Environment) {
  const std::string name = "TAVRIK_OS_TEST_VARIABLE";
  ASSERT_TRUE(os_.unset_environment(name));
  EXPECT_FALSE(os_.get_environment(name));
  ASSERT_TRUE(os_.set_environment(name, "a value = with signs"));
  // Only the name is barred from holding an equals sign; a value may contain them and must come
  // back whole.
  EXPECT_EQ(os_.get_environment(name), "a value = with signs");
  EXPECT_TRUE(os_.has_environment(name));
  ASSERT_TRUE(os_.set_environment(name, ""));
  EXPECT_EQ(os_.get_environment(name), "");  // set but empty is still set
  ASSERT_TRUE(os_.unset_environment(name));
  EXPECT_FALSE(os_.has_environment(name));
  EXPECT_FALSE(os_.set_environment("", "x"));
  EXPECT_FALSE(os_.set_environment("A=B", "x"));
  EXPECT_FALSE(os_.get_environment("A=B"));
}

TEST_F(OSTest, OpensOnlyWebAddresses) {
  RecordingBackend backend;
  EXPECT_FALSE(os_.open_url("https://example.org/"));  // no back end yet
  EXPECT_FALSE(os_.last_error().empty());
  os_.set_backend(&backend);
  for (const char* good : {"https://example.org/pair?code=AB12", "http://127.0.0.1:8787/x", "HTTPS://Example.org"}) {
    EXPECT_TRUE(os_.open_url(good)) << good;
  }
  // Beyond other schemes, the list has a scheme with no host, a space, control characters, and
  // text in front of the scheme.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://", "ftp://x", "https://a b",
                          "https://x\n--flag", "-https://x", "", "xdg-open https://x", "https://x\x7f"}) {
    EXPECT_FALSE(os_.open_url(bad)) << bad;
    EXPECT_EQ(os_.last_error(), "Only http and https addresses can be opened.");
  }
  // Three good addresses arrived and none of the ten bad ones, so the check happens before the
  // back end is called.
  EXPECT_EQ(backend.opened.size(), 3u);
  backend.refuse = true;
  EXPECT_FALSE(os_.open_url("https://example.org"));
  EXPECT_EQ(os_.last_error(), "no browser");
}

TEST_F(OSTest, Clipboard) {
  // With no back end attached, the OS object keeps the text itself.
  EXPECT_TRUE(os_.set_clipboard("code 1234"));
  EXPECT_EQ(os_.clipboard(), "code 1234");
  RecordingBackend backend;
  os_.set_backend(&backend);
  EXPECT_TRUE(os_.set_clipboard("via backend"));
  EXPECT_EQ(backend.clip, "via backend");
  EXPECT_EQ(os_.clipboard(), "via backend");
}

TEST_F(OSTest, WindowCloseIsHeldForTheGameWhenAutomaticQuitIsOff) {
  int asked = 0;
  os_.close_requested.connect([&] { ++asked; });

  os_.request_window_close();  // automatic quitting (the default)
  EXPECT_TRUE(os_.quit_requested());
  EXPECT_EQ(asked, 0);
  // The reset also drops the first listener: if it survived, the single request below would raise
  // asked to 2 instead of 1.
  os_.reset();
  os_.close_requested.connect([&] { ++asked; });

  os_.set_auto_accept_quit(false);
  os_.request_window_close();
  EXPECT_FALSE(os_.quit_requested());
  EXPECT_TRUE(os_.close_request_pending());
  EXPECT_EQ(asked, 1);
  os_.dismiss_close_request();  // "keep playing"
  EXPECT_FALSE(os_.close_request_pending());
  os_.request_window_close();  // a second request asks again
  EXPECT_EQ(asked, 2);
  // Quitting settles the open close request as well, so nothing stays pending beside the quit.
  os_.request_quit(3);
  EXPECT_TRUE(os_.quit_requested());
  EXPECT_FALSE(os_.close_request_pending());
  EXPECT_EQ(os_.exit_code(), 3);
  os_.request_quit();  // no code: keeps the one set
  EXPECT_EQ(os_.exit_code(), 3);
  os_.set_exit_code(78);
  EXPECT_EQ(os_.exit_code(), 78);
}

}  // namespace
}  // namespace engine
