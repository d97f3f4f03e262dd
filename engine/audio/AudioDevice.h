#pragma once
// The sound device behind every AudioPlayer: buffers of decoded PCM and
// sources that play them with a gain and a pitch. The process holds one
// device; until a back end is installed (or when the real one could not open
// a device) it is the null device, which plays nothing and never fails, so a
// machine without sound and every headless run behave like a silent one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A decoded sound: interleaved signed 16-bit (or unsigned 8-bit) PCM.
struct AudioClip {
  int channels = 1;
  int sample_rate = 22050;
  int bits = 16;
  std::vector<uint8_t> pcm;

  int64_t frames() const {
    const int64_t frame_bytes = int64_t(channels) * (bits / 8);
    return frame_bytes > 0 ? int64_t(pcm.size()) / frame_bytes : 0;
  }
  double duration() const { return sample_rate > 0 ? double(frames()) / sample_rate : 0.0; }
};

// Reads a RIFF/WAVE file of PCM (8 or 16 bits, 1 or 2 channels) through the
// file-system seam; false with the reason in `error`.
bool load_wav(const std::string& path, AudioClip& out, std::string* error = nullptr);
// The same from bytes in memory.
bool parse_wav(const std::string& bytes, AudioClip& out, std::string* error = nullptr);

class AudioDevice {
 public:
  using Id = uint32_t;  // 0 names nothing

  virtual ~AudioDevice() = default;
  // Whether the device reports the end of a play itself; a device that does
  // not (the null one) leaves the player to time its plays.
  virtual bool reports_playback() const = 0;
  virtual Id create_buffer(const AudioClip& clip) = 0;
  virtual void destroy_buffer(Id buffer) = 0;
  virtual Id create_source() = 0;
  virtual void destroy_source(Id source) = 0;
  // Starts the buffer on the source from `offset` seconds.
  virtual void play(Id source, Id buffer, double gain, double pitch, double offset) = 0;
  virtual void set_gain(Id source, double gain) = 0;
  virtual void stop(Id source) = 0;
  virtual void pause(Id source) = 0;
  virtual void resume(Id source) = 0;
  // Playing or paused mid-play (only asked when reports_playback()).
  virtual bool is_active(Id source) = 0;
};

// Accepts every call and plays nothing.
class NullAudioDevice final : public AudioDevice {
 public:
  bool reports_playback() const override { return false; }
  Id create_buffer(const AudioClip&) override { return ++next_; }
  void destroy_buffer(Id) override {}
  Id create_source() override { return ++next_; }
  void destroy_source(Id) override {}
  void play(Id, Id, double, double, double) override {}
  void set_gain(Id, double) override {}
  void stop(Id) override {}
  void pause(Id) override {}
  void resume(Id) override {}
  bool is_active(Id) override { return false; }

 private:
  Id next_ = 0;
};

// The process's device (the null one until a back end is installed).
AudioDevice& audio_device();
// Installs a back end; nullptr goes back to the null device. Players made
// before the change keep the device they were made with alive.
void install_audio_device(std::shared_ptr<AudioDevice> device);
std::shared_ptr<AudioDevice> shared_audio_device();

// Decibels to a linear gain (-inf or below -80 dB is silence).
double db_to_gain(double db);

}  // namespace engine
