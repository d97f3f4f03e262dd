// The sound layer: WAV reading, voices, pausing and end of play, the OpenAL
// back end on its null driver, and the hunt's sound setting.
#include <cstdlib>

#include "HuntFixture.h"
#include "engine/data/AssetPaths.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/audio/desktop/OpenALDevice.h"

namespace tavrik::test {
namespace {

// Builds a silent clip, which is enough because these tests look at voices and elapsed time, not
// at what is heard. The cast comes before the doubling, so the buffer length is even for any
// duration, including one that doesn't fall on a whole frame.
engine::AudioClip tone(double seconds) {
  engine::AudioClip clip;
  clip.pcm.assign(size_t(seconds * clip.sample_rate) * 2, 0);
  return clip;
}

TEST(AudioTest, ReadsTheShippedSoundsAndRefusesBrokenFiles) {
  for (const char* key : {"ocean", "bite", "boost", "eat", "hurt", "discover"}) {
    engine::AudioClip clip;
    std::string error;
    ASSERT_TRUE(engine::load_wav(engine::asset_path(std::string("audio/") + key + ".wav"), clip, &error))
        << key << error;
    EXPECT_GT(clip.duration(), 0.1) << key;
  }
  engine::AudioClip clip;
  std::string error;
  // The explicit length keeps the embedded zero bytes, which would otherwise end the string early.
  // These 16 bytes stop right after the data tag, before its size.
  EXPECT_FALSE(engine::parse_wav(std::string("RIFF\x10\0\0\0WAVEdata", 16), clip, &error));
  // Here the 20 bytes announce a format chunk of 16 bytes and then end.
  EXPECT_FALSE(engine::parse_wav(std::string("RIFF\0\0\0\0WAVEfmt \x10\0\0\0", 20), clip, &error));
  EXPECT_FALSE(engine::load_wav("/nonexistent.wav", clip, &error));
}

TEST(AudioTest, VoicesOverlapUpToTheLimitPauseInPlaceAndReportTheirEnd) {
  engine::AudioPlayer player;
  player.set_clip(tone(0.5));
  player.max_polyphony = 3;
  int ended = 0;
  player.finished.connect([&] { ++ended; });
  for (int i = 0; i < 4; ++i) player.play();
  EXPECT_EQ(player.active_voices(), 3);
  player.set_stream_paused(true);
  // Sixty steps make one second, twice the clip's length, so voices that kept running would have
  // ended here.
  for (int i = 0; i < 60; ++i) player.process(1.0 / 60.0);
  EXPECT_EQ(player.active_voices(), 3);  // paused: no time passes
  player.set_stream_paused(false);
  // 0.3 s leaves 0.2 s of the clip. The next 0.3 s passes the end for all three voices at once,
  // yet the signal is counted once.
  player.process(0.3);
  EXPECT_EQ(ended, 0);
  player.process(0.3);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(player.playing());
  player.play();
  player.stop();
  player.process(1.0);
  EXPECT_EQ(ended, 1);  // a stop is not an end of play
}

TEST(AudioTest, OpenALBackEndPlaysOnItsNullDriver) {
  // Must precede device creation, since OpenAL Soft reads the variable when it starts. The final 0
  // keeps a driver already chosen in the environment.
  setenv("ALSOFT_DRIVERS", "null", 0);
  std::shared_ptr<engine::AudioDevice> device = engine::create_openal_device();
  if (!device) GTEST_SKIP() << "no OpenAL device";
  engine::install_audio_device(device);
  {
    // The inner scope destroys the player before the device is uninstalled below.
    engine::AudioPlayer player;
    player.set_clip(tone(0.2));
    ASSERT_TRUE(player.has_clip());
    player.play();
    EXPECT_TRUE(player.playing());
    player.set_stream_paused(true);
    player.set_stream_paused(false);
    player.stop();
    player.process(0.01);
    EXPECT_FALSE(player.playing());
  }
  engine::install_audio_device(nullptr);
}

TEST_F(HuntTest, SoundSettingSilencesEveryPlayerAndTheBedFollowsThePause) {
  BeachGame& game = new_hunt();
  ASSERT_EQ(begin(false), 1);
  engine::AudioPlayer* bed = game.audio[BeachGame::SoundOcean];
  engine::AudioPlayer* eat = game.audio[BeachGame::SoundEat];
  ASSERT_NE(bed, nullptr);
  EXPECT_TRUE(bed->playing());
  // The bed restarts itself when it ends.
  step_seconds(bed->length() + 0.5);
  EXPECT_TRUE(bed->playing());
  game._sound(BeachGame::SoundEat);
  game._sound(BeachGame::SoundEat);
  EXPECT_EQ(eat->active_voices(), 2);
  game._open_dialog("pause");
  EXPECT_TRUE(bed->stream_paused());
  game._change_setting("sound", false);
  EXPECT_EQ(bed->active_voices(), 0);
  EXPECT_EQ(eat->active_voices(), 0);
  // With the setting off, a request for a sound adds no voice.
  game._sound(BeachGame::SoundEat);
  EXPECT_EQ(eat->active_voices(), 0);
  game._change_setting("sound", true);
  EXPECT_EQ(bed->active_voices(), 0);  // not while the dialog is open
  game.hud->close_dialog(true);
  EXPECT_TRUE(bed->playing());
  game.player->health = 0.0;
  tree_->step_frame(FRAME);
  ASSERT_TRUE(game.dead);
  EXPECT_FALSE(bed->playing());
  EXPECT_TRUE(bed->stream_paused());
}

}  // namespace
}  // namespace tavrik::test
