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
  OS& os = OS::get();
};

TEST_F(OSTest, FeatureTags) {
#ifdef TAVRIK_DEDICATED_SERVER
  EXPECT_TRUE(os.has_feature("dedicated_server"));
#else
  EXPECT_FALSE(os.has_feature("dedicated_server"));
  os.set_dedicated_server(true);
  EXPECT_TRUE(os.has_feature("dedicated_server"));
#endif
  EXPECT_FALSE(os.has_feature("web"));
  EXPECT_FALSE(os.has_feature("android"));
  EXPECT_FALSE(os.has_feature(""));
}

TEST_F(OSTest, Environment) {
  const std::string name = "TAVRIK_OS_TEST_VARIABLE";
  ASSERT_TRUE(os.unset_environment(name));
  EXPECT_FALSE(os.get_environment(name));
  ASSERT_TRUE(os.set_environment(name, "a value = with signs"));
  EXPECT_EQ(os.get_environment(name), "a value = with signs");
  EXPECT_TRUE(os.has_environment(name));
  ASSERT_TRUE(os.set_environment(name, ""));
  EXPECT_EQ(os.get_environment(name), "");  // set but empty is still set
  ASSERT_TRUE(os.unset_environment(name));
  EXPECT_FALSE(os.has_environment(name));
  EXPECT_FALSE(os.set_environment("", "x"));
  EXPECT_FALSE(os.set_environment("A=B", "x"));
  EXPECT_FALSE(os.get_environment("A=B"));
}

TEST_F(OSTest, OpensOnlyWebAddresses) {
  RecordingBackend backend;
  EXPECT_FALSE(os.open_url("https://example.org/"));  // no back end yet
  EXPECT_FALSE(os.last_error().empty());
  os.set_backend(&backend);
  for (const char* good : {"https://example.org/pair?code=AB12", "http://127.0.0.1:8787/x", "HTTPS://Example.org"}) {
    EXPECT_TRUE(os.open_url(good)) << good;
  }
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://", "ftp://x", "https://a b",
                          "https://x\n--flag", "-https://x", "", "xdg-open https://x", "https://x\x7f"}) {
    EXPECT_FALSE(os.open_url(bad)) << bad;
    EXPECT_EQ(os.last_error(), "Only http and https addresses can be opened.");
  }
  EXPECT_EQ(backend.opened.size(), 3u);
  backend.refuse = true;
  EXPECT_FALSE(os.open_url("https://example.org"));
  EXPECT_EQ(os.last_error(), "no browser");
}

TEST_F(OSTest, Clipboard) {
  EXPECT_TRUE(os.set_clipboard("code 1234"));
  EXPECT_EQ(os.clipboard(), "code 1234");
  RecordingBackend backend;
  os.set_backend(&backend);
  EXPECT_TRUE(os.set_clipboard("via backend"));
  EXPECT_EQ(backend.clip, "via backend");
  EXPECT_EQ(os.clipboard(), "via backend");
}

TEST_F(OSTest, WindowCloseIsHeldForTheGameWhenAutomaticQuitIsOff) {
  int asked = 0;
  os.close_requested.connect([&] { ++asked; });

  os.request_window_close();  // automatic quitting (the default)
  EXPECT_TRUE(os.quit_requested());
  EXPECT_EQ(asked, 0);
  os.reset();
  os.close_requested.connect([&] { ++asked; });

  os.set_auto_accept_quit(false);
  os.request_window_close();
  EXPECT_FALSE(os.quit_requested());
  EXPECT_TRUE(os.close_request_pending());
  EXPECT_EQ(asked, 1);
  os.dismiss_close_request();  // "keep playing"
  EXPECT_FALSE(os.close_request_pending());
  os.request_window_close();  // a second request asks again
  EXPECT_EQ(asked, 2);
  os.request_quit(3);
  EXPECT_TRUE(os.quit_requested());
  EXPECT_FALSE(os.close_request_pending());
  EXPECT_EQ(os.exit_code(), 3);
  os.request_quit();  // no code: keeps the one set
  EXPECT_EQ(os.exit_code(), 3);
  os.set_exit_code(78);
  EXPECT_EQ(os.exit_code(), 78);
}

}  // namespace
}  // namespace engine
