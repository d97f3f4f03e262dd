/*
 * Plays one sound through a small pool of voices, each owning a device source, all sharing one
 * buffer. Starting a play picks an idle voice, adds one below the limit, or takes over the oldest.
 * The per-frame step then finds which voices have ended, by asking the device or by its own
 * timing, and emits the signal once none is left. Replacing or dropping the sound releases the
 * sources and the buffer together.
 */
#include "engine/audio/AudioPlayer.h"

#include <cmath>

namespace engine {

// Holding the shared pointer ensures that ids are given back to the device that issued them, even
// after another is installed.
AudioPlayer::AudioPlayer(std::string name) : Node(std::move(name)), device_(shared_audio_device()) {}

AudioPlayer::~AudioPlayer() { release(); }

// Sources go before the buffer, because OpenAL refuses to delete a buffer still attached to a
// source.
void AudioPlayer::release() {
  for (Voice& v : voices_) {
    if (v.source) {
      device_->stop(v.source);
      device_->destroy_source(v.source);
    }
  }
  voices_.clear();
  if (buffer_) device_->destroy_buffer(buffer_);
  buffer_ = 0;
  length_ = 0.0;
}

bool AudioPlayer::load(const std::string& path) {
  AudioClip clip;
  std::string error;
  if (!load_wav(path, clip, &error)) {
    // A failed load also drops the previous sound, so an old clip never plays in place of the new
    // one.
    release();
    last_error = error;
    return false;
  }
  set_clip(clip);
  return true;
}

void AudioPlayer::set_clip(const AudioClip& clip) {
  release();
  last_error.clear();
  buffer_ = device_->create_buffer(clip);
  length_ = clip.duration();
  if (!buffer_) last_error = "the sound device refused the sound";
}

double AudioPlayer::held_pitch() const {
  if (!std::isfinite(pitch_scale)) return 1.0;
  return pitch_scale < 0.01 ? 0.01 : pitch_scale > 4.0 ? 4.0 : pitch_scale;
}

void AudioPlayer::play(double from) {
  if (!buffer_) return;
  const size_t limit = size_t(max_polyphony < 1 ? 1 : max_polyphony);
  if (!std::isfinite(from) || from < 0.0) from = 0.0;
  Voice* pick = nullptr;
  for (Voice& v : voices_) {
    if (!v.active) {
      pick = &v;
      break;
    }
  }
  if (!pick && voices_.size() < limit) {
    Voice v;
    // Sources are created on demand and kept for reuse after their voice ends. On failure no voice
    // is added.
    v.source = device_->create_source();
    if (!v.source) return;
    voices_.push_back(v);
    pick = &voices_.back();
  }
  if (!pick) {
    pick = &voices_.front();
    for (Voice& v : voices_) {
      if (v.started < pick->started) pick = &v;
    }
  }
  // A lowered voice limit retires the extra voices once they end.
  pick->active = true;
  pick->position = from;
  pick->started = ++starts_;
  device_->play(pick->source, buffer_, db_to_gain(volume_db), held_pitch(), from);
  // A play started during a pause is held at its start until the player resumes.
  if (paused_) device_->pause(pick->source);
}

void AudioPlayer::stop() {
  for (Voice& v : voices_) {
    if (v.active) device_->stop(v.source);
    v.active = false;
  }
}

bool AudioPlayer::playing() const {
  if (paused_) return false;
  for (const Voice& v : voices_) {
    if (v.active) return true;
  }
  return false;
}

int AudioPlayer::active_voices() const {
  int n = 0;
  for (const Voice& v : voices_) n += v.active ? 1 : 0;
  return n;
}

void AudioPlayer::set_stream_paused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  for (Voice& v : voices_) {
    if (!v.active) continue;
    if (paused) device_->pause(v.source);
    else device_->resume(v.source);
  }
}

void AudioPlayer::process(double dt) {
  if (paused_ || voices_.empty()) return;
  bool ended = false;
  const bool device_reports = device_->reports_playback();
  // Time in the sound runs at the pitch: 0.5 s at pitch 2 advances 1 s. A bad or negative dt
  // advances nothing.
  const double step = std::isfinite(dt) && dt > 0.0 ? dt * held_pitch() : 0.0;
  for (Voice& v : voices_) {
    if (!v.active) continue;
    v.position += step;
    const bool done = device_reports ? !device_->is_active(v.source) : v.position >= length_;
    if (done) {
      v.active = false;
      ended = true;
    }
  }
  // Emitted after the loop, so a handler may call play() without changing the voices being walked.
  if (ended && active_voices() == 0) finished.emit();
}

}  // namespace engine
