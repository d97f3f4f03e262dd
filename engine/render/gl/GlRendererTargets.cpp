// The GL renderer's drawing targets: the HDR target the passes draw into,
// its multisampled twin, and the picture the tone mapping writes.
#include "engine/render/gl/GlApi.h"

#include <algorithm>
#include <string>

#include "engine/render/gl/GlRendererParts.h"

namespace engine {

// May be called at any time, also on half-made targets: names that are 0 are skipped. Clearing the
// size and sample count makes the next make_targets build everything anew.
void GlRenderer::Impl::free_targets() {
  GLuint fbos[] = {msaa_fbo, hdr_fbo, out_fbo};
  GLuint rbs[] = {msaa_color, msaa_depth, hdr_depth, out_color};
  for (GLuint f : fbos)
    if (f) glDeleteFramebuffers(1, &f);
  for (GLuint r : rbs)
    if (r) glDeleteRenderbuffers(1, &r);
  if (hdr_texture) glDeleteTextures(1, &hdr_texture);
  msaa_fbo = msaa_color = msaa_depth = hdr_fbo = hdr_texture = hdr_depth = out_fbo = out_color = 0;
  width = height = 0;
  samples = -1;
  has_picture = false;
}

// Rebuilds the targets only when the size or the requested sample count changes. On failure it
// returns false with error set and no target left allocated.
bool GlRenderer::Impl::make_targets(int w, int h, int want_samples, std::string& error) {
  if (w == width && h == height && want_samples == samples && hdr_fbo) return true;
  free_targets();
  // Half floats come first, since they keep colours brighter than 1 for the tone mapping. Where
  // the driver cannot render to them the framebuffer is incomplete, and the loop tries again with
  // 8 bits a channel.
  for (GLenum format : {GLenum(GL_RGBA16F), GLenum(GL_RGBA8)}) {
    hdr_format = format;
    glGenTextures(1, &hdr_texture);
    glBindTexture(GL_TEXTURE_2D, hdr_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, GL_RGBA,
                 format == GL_RGBA16F ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &hdr_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, hdr_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glGenFramebuffers(1, &hdr_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, hdr_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, hdr_texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, hdr_depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) break;
    // Drops this attempt's objects before the next format; after the last one it leaves hdr_fbo at
    // 0, which is how the check below knows that both failed.
    free_targets();
  }
  if (!hdr_fbo) {
    error = "The drawing target cannot be made.";
    return false;
  }
  if (want_samples > 0) {
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    // A request for 8 samples on a driver that allows 4 gets 4.
    const GLsizei n = GLsizei(std::min(want_samples, int(max_samples)));
    if (n > 0) {
      glGenRenderbuffers(1, &msaa_color);
      glBindRenderbuffer(GL_RENDERBUFFER, msaa_color);
      // Takes the format chosen above, because resolving multisampled pixels into the HDR texture
      // needs matching colour formats on GL ES.
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, hdr_format, w, h);
      glGenRenderbuffers(1, &msaa_depth);
      glBindRenderbuffer(GL_RENDERBUFFER, msaa_depth);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_DEPTH_COMPONENT24, w, h);
      glGenFramebuffers(1, &msaa_fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa_depth);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Not fatal: msaa_fbo goes back to 0 and the plain HDR target remains. The targets are
        // remade on every resize, hence the single warning.
        warn_once("msaa", "Multisampling is not available here; drawing without it.");
        glDeleteFramebuffers(1, &msaa_fbo);
        glDeleteRenderbuffers(1, &msaa_color);
        glDeleteRenderbuffers(1, &msaa_depth);
        msaa_fbo = msaa_color = msaa_depth = 0;
      }
    }
  }
  glGenRenderbuffers(1, &out_color);
  glBindRenderbuffer(GL_RENDERBUFFER, out_color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glGenFramebuffers(1, &out_fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, out_fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, out_color);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    free_targets();
    error = "The picture target cannot be made.";
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Recorded only once everything is complete, so a failed attempt is never mistaken for a
  // finished one.
  width = w;
  height = h;
  // Keeps the requested count, not the clamped one. Storing 4 after a request for 8 would make the
  // same request rebuild the targets every time.
  samples = want_samples;
  return true;
}

}  // namespace engine
