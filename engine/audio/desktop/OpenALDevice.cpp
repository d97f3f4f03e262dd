/*
 * Implements the sound device on OpenAL, with buffer and source names serving directly as ids.
 * Opening yields a device only when both the output and its context are ready, and the object then
 * owns both until destruction. Calls act on the current context, which is made current once at
 * opening. Creation calls report failure as id 0, which the player treats as no sound or no voice.
 */
#include "engine/audio/desktop/OpenALDevice.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "engine/core/Log.h"

namespace engine {

namespace {

class OpenALDevice final : public AudioDevice {
 public:
  OpenALDevice(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {}
  ~OpenALDevice() override {
    // A context must not be current when destroyed, and the device can close only after its
    // contexts are gone.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }

  bool reports_playback() const override { return true; }

  Id create_buffer(const AudioClip& clip) override {
    ALenum format = 0;
    // Other channel counts leave the format at 0 and are refused below; any depth but 8 bits is
    // taken as 16.
    if (clip.channels == 1) format = clip.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    else if (clip.channels == 2) format = clip.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    if (!format || clip.pcm.empty()) return 0;
    // Clears an error left by an earlier call, so the check below reports only on this one.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(buffer, format, clip.pcm.data(), ALsizei(clip.pcm.size()), clip.sample_rate);
    if (alGetError() != AL_NO_ERROR) {
      // The name was already generated, so it is given back before reporting failure.
      alDeleteBuffers(1, &buffer);
      return 0;
    }
    return buffer;
  }
  void destroy_buffer(Id buffer) override {
    ALuint b = buffer;
    alDeleteBuffers(1, &b);
  }
  Id create_source() override {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return 0;
    // Position zero relative to the listener puts the source at the listener, so mono sounds are
    // neither panned nor faded by distance.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    return source;
  }
  void destroy_source(Id source) override {
    ALuint s = source;
    alSourceStop(s);
    // Detaching the buffer lets it be deleted afterwards.
    alSourcei(s, AL_BUFFER, 0);
    alDeleteSources(1, &s);
  }
  void play(Id source, Id buffer, double gain, double pitch, double offset) override {
    // OpenAL rejects a buffer change on a playing or paused source, so a restarted voice has to
    // stop first.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcef(source, AL_GAIN, float(gain));
    alSourcef(source, AL_PITCH, float(pitch));
    alSourcef(source, AL_SEC_OFFSET, float(offset));
    alSourcePlay(source);
  }
  void set_gain(Id source, double gain) override { alSourcef(source, AL_GAIN, float(gain)); }
  void stop(Id source) override { alSourceStop(source); }
  void pause(Id source) override {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourcePause(source);
  }
  void resume(Id source) override {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // Playing a source that is not paused would start it again from the beginning, so stopped and
    // running ones are left alone.
    if (state == AL_PAUSED) alSourcePlay(source);
  }
  bool is_active(Id source) override {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // A paused source counts as active, so a pause is not mistaken for the end of the sound.
    return state == AL_PLAYING || state == AL_PAUSED;
  }

 private:
  ALCdevice* device_;
  ALCcontext* context_;
};

}  // namespace

std::shared_ptr<AudioDevice> create_openal_device() {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) return nullptr;
  ALCcontext* context = alcCreateContext(device, nullptr);
  // Each failure path releases what was opened so far, in reverse order.
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return nullptr;
  }
  return std::make_shared<OpenALDevice>(device, context);
}

bool install_openal_device() {
  std::shared_ptr<AudioDevice> device = create_openal_device();
  if (!device) {
    Log::info("No sound device opened; the game runs silent.");
    return false;
  }
  install_audio_device(std::move(device));
  return true;
}

}  // namespace engine
