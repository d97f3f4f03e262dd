/*
 * Keeps the process's current sound device and turns WAVE bytes and decibel levels into forms a
 * device can play. The device sits in one slot that starts out holding a null device, and
 * installing null puts a fresh one there, so the slot is never empty. Loading reads a whole file
 * through the file system and passes its bytes to the parser, which walks the chunks and writes
 * the caller's clip only on success.
 */
#include "engine/audio/AudioDevice.h"

#include <cmath>
#include <cstring>

#include "engine/data/FileSystem.h"

namespace engine {

namespace {

std::shared_ptr<AudioDevice>& device_slot() {
  static std::shared_ptr<AudioDevice> slot = std::make_shared<NullAudioDevice>();
  return slot;
}

// The caller must have checked that four bytes remain at `at`. Going through uint8_t keeps bytes
// above 127 from sign-extending into the higher ones.
uint32_t read_u32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t read_u16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint16_t(uint8_t(b[at + 1])) << 8);
}

bool fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

// The reference keeps nothing alive; a holder that must outlast an install takes the shared
// pointer instead.
AudioDevice& audio_device() { return *device_slot(); }
std::shared_ptr<AudioDevice> shared_audio_device() { return device_slot(); }
void install_audio_device(std::shared_ptr<AudioDevice> device) {
  device_slot() = device ? std::move(device) : std::make_shared<NullAudioDevice>();
}

double db_to_gain(double db) {
  if (std::isnan(db) || db <= -80.0) return 0.0;
  // Caps the gain at about 15.85; +6 dB gives about 2.0 and -20 dB gives 0.1.
  if (db > 24.0) db = 24.0;
  return std::pow(10.0, db / 20.0);
}

bool parse_wav(const std::string& b, AudioClip& out, std::string* error) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return fail(error, "not a WAVE file");
  size_t at = 12;
  bool have_format = false;
  AudioClip clip;
  while (at + 8 <= b.size()) {
    const uint32_t size = read_u32(b, at + 4);
    const size_t body = at + 8;
    // Subtracting avoids the overflow that body + size could cause with a 32-bit size_t; the loop
    // condition ensures body is within the buffer.
    if (size > b.size() - body) return fail(error, "truncated WAVE chunk");
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      if (size < 16) return fail(error, "short WAVE format chunk");
      if (read_u16(b, body) != 1) return fail(error, "WAVE data is not PCM");
      clip.channels = read_u16(b, body + 2);
      clip.sample_rate = int(read_u32(b, body + 4));
      clip.bits = read_u16(b, body + 14);
      if ((clip.channels != 1 && clip.channels != 2) || (clip.bits != 8 && clip.bits != 16) ||
          clip.sample_rate < 1000 || clip.sample_rate > 192000)
        return fail(error, "unsupported WAVE format");
      have_format = true;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      if (!have_format) return fail(error, "WAVE data before its format");
      const size_t frame = size_t(clip.channels) * size_t(clip.bits / 8);
      // Drops a trailing partial frame: with 16-bit stereo (4-byte frames), 10 bytes of data keep
      // 8.
      const size_t usable = size - size % frame;
      clip.pcm.assign(b.begin() + std::ptrdiff_t(body), b.begin() + std::ptrdiff_t(body + usable));
      out = std::move(clip);
      return true;
    }
    // Chunks are padded to an even length, so a 5-byte body is followed by the next header 6 bytes
    // on.
    at = body + size + (size & 1u);
  }
  return fail(error, have_format ? "WAVE file without data" : "WAVE file without format");
}

bool load_wav(const std::string& path, AudioClip& out, std::string* error) {
  FsReadResult read = file_system().read_file(path, size_t{64} * 1024 * 1024);
  if (!read) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  return parse_wav(*read, out, error);
}

}  // namespace engine
