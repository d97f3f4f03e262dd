#pragma once
// A node that plays one sound: a volume in decibels, a pitch, a number of
// voices (plays of the same sound that may overlap; when all are busy the
// oldest restarts), pausing in place, and `finished` when the last voice
// reaches its end (not when stopped). Works on whatever device is installed;
// on the null device plays are timed by the player itself, so end-of-play
// still arrives in headless runs.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Node.h"
#include "engine/core/Signal.h"

namespace engine {

class AudioPlayer : public Node {
 public:
  explicit AudioPlayer(std::string name = "AudioPlayer");
  ~AudioPlayer() override;

  double volume_db = 0.0;
  double pitch_scale = 1.0;  // held in 0.01..4
  int max_polyphony = 1;     // at least 1
  std::string last_error;

  // Loads a WAV file; false (with last_error) leaves the player silent.
  bool load(const std::string& path);
  void set_clip(const AudioClip& clip);
  bool has_clip() const { return buffer_ != 0; }
  double length() const { return length_; }

  void play(double from = 0.0);
  void stop();
  bool playing() const;
  void set_stream_paused(bool paused);
  bool stream_paused() const { return paused_; }
  // Voices playing now (paused ones included).
  int active_voices() const;

  Signal<> finished;

  void process(double dt) override;

 private:
  struct Voice {
    AudioDevice::Id source = 0;
    bool active = false;
    double position = 0.0;  // seconds of the sound played (own timing)
    uint64_t started = 0;   // order of starting, for restarting the oldest
  };
  void release();
  double held_pitch() const;

  std::shared_ptr<AudioDevice> device_;
  AudioDevice::Id buffer_ = 0;
  double length_ = 0.0;
  std::vector<Voice> voices_;
  bool paused_ = false;
  uint64_t starts_ = 0;
};

}  // namespace engine
