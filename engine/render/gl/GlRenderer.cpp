// The GL renderer's frame: start-up and shutdown, the passes of one frame
// (backdrops, opaque, transparent, the tone mapping onto the screen) and the
// capture of the last picture.
#include "engine/render/gl/GlRenderer.h"

#include "engine/render/gl/GlApi.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/gl/GlRendererParts.h"

namespace engine {

// Deletes the GL objects, so the context must still be current. Handles are zeroed and maps
// emptied, so a second call finds none of them left to delete, and since ready ends false a later
// init starts from nothing. init also calls this when it fails halfway, which is why unset handles
// are skipped.
void GlRenderer::Impl::shutdown() {
  for (auto& [k, m] : meshes)
    for (auto& s : m.surfaces) free_surface(s);
  meshes.clear();
  for (auto& [k, b] : batches) {
    for (GLuint v : b.vaos) glDeleteVertexArrays(1, &v);
    glDeleteBuffers(1, &b.instance_vbo);
  }
  batches.clear();
  for (auto& [k, p] : programs)
    if (p.id) glDeleteProgram(p.id);
  programs.clear();
  if (joint_texture) glDeleteTextures(1, &joint_texture);
  joint_texture = 0;
  joint_lines = 0;
  if (tonemap_program) glDeleteProgram(tonemap_program);
  if (text_program) glDeleteProgram(text_program);
  tonemap_program = text_program = 0;
  if (empty_vao) glDeleteVertexArrays(1, &empty_vao);
  if (text_vao) glDeleteVertexArrays(1, &text_vao);
  if (text_vbo) glDeleteBuffers(1, &text_vbo);
  empty_vao = text_vao = text_vbo = 0;
  atlas.shutdown();
  atlas_tried = false;
  free_targets();
  ready = false;
}

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
GlRenderer::~GlRenderer() = default;

bool GlRenderer::init() {
  if (impl_->ready) return true;
#if !TAVRIK_GL_ES
  // epoxy gives the version as major * 10 + minor, so 3.3 reads as 33 and a 3.2 context (32) is
  // refused.
  if (epoxy_gl_version() < 33) {
    last_error_ = "OpenGL 3.3 is not available, so nothing can be drawn.";
    return false;
  }
#endif
  std::string error;
  if (!impl_->init_builtin(error)) {
    // init_builtin may have made some of its objects before it failed; they are released here, and
    // ready stays false so render keeps returning early.
    impl_->shutdown();
    last_error_ = error;
    return false;
  }
  impl_->ready = true;
  return true;
}

bool GlRenderer::is_ready() const { return impl_->ready; }

void GlRenderer::shutdown() { impl_->shutdown(); }

void GlRenderer::render(Node* root, int width, int height) {
  Impl& d = *impl_;
  // Reset before the early returns, so a frame that is refused reports zeros and not the previous
  // frame's numbers.
  stats_ = RenderStats{};
  if (!d.ready || width <= 0 || height <= 0) return;
  ++d.frame;
  d.draw_calls = 0;
  std::string error;
  // Any msaa_ setting of 1 or more asks for the same value: 1 and 4 both pass 2, 0 passes 0.
  if (!d.make_targets(width, height, msaa_ >= 1 ? 2 : 0, error)) {
    last_error_ = error;
    return;
  }
  RenderList& list = d.list;  // kept between frames so its vectors keep their room
  list.build(root, glm::vec2(float(width), float(height)));
  // Must come after build, which gathers the rows, and before the draws, which pass only a base
  // and a count into them.
  d.upload_joints(list.joint_rows);

  glBindFramebuffer(GL_FRAMEBUFFER, d.msaa_fbo ? d.msaa_fbo : d.hdr_fbo);
  glViewport(0, 0, width, height);
  const glm::vec3 clear = srgb3(list.environment.clear_color);
  glClearColor(clear.r, clear.g, clear.b, 1.0f);
  // glClear obeys the depth mask: were it off, the old depths would survive and reject this
  // frame's surfaces.
  glDepthMask(GL_TRUE);
#if TAVRIK_GL_ES
  glClearDepthf(1.0f);
#else
  glClearDepth(1.0);
#endif
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);

  // Backdrops: full screen, blended over one another, no depth.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha is added with weight one so that the target stays opaque: alpha 0.5 over 1 gives 0.5 +
  // 0.5 * 1 = 1, where weighting it by itself would give 0.75. The transparent pass uses this
  // blend function too.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (const BackdropRect* b : list.backdrops) d.draw_backdrop(*b, list);

  if (list.has_camera) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    // Opaque items go first and fill the depth buffer, so the transparent ones are hidden behind
    // them yet blend over what lies in front of.
    for (const DrawItem& item : list.opaque) d.draw_item(item, list, false, stats_);
    glEnable(GL_BLEND);
    for (const DrawItem& item : list.transparent) d.draw_item(item, list, true, stats_);
  }
  // The last item leaves its own mask and culling behind. Blending left on would mix the
  // tone-mapped picture with the one before it.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);

  if (d.msaa_fbo) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.msaa_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.hdr_fbo);
    // Resolves the samples into hdr_fbo before the tone mapping reads its texture; without
    // multisampling the scene was drawn there directly.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  // Tone mapping into the picture, then onto the screen.
  glBindFramebuffer(GL_FRAMEBUFFER, d.out_fbo);
  glViewport(0, 0, width, height);
  glUseProgram(d.tonemap_program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, d.hdr_texture);
  glUniform1i(d.tm_hdr, 0);
  glUniform1i(d.tm_mode, list.environment.tone_map == ToneMap::Filmic ? 1 : 0);
  glUniform1f(d.tm_exposure, list.environment.exposure);
  glUniform1f(d.tm_white, list.environment.white);
  // The core profile needs a vertex array bound even for a draw that reads no attributes.
  glBindVertexArray(d.empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++d.draw_calls;
  glBindVertexArray(0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, d.out_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  d.has_picture = true;

  stats_.draw_calls = d.draw_calls;
  stats_.opaque_items = int(list.opaque.size());
  stats_.alpha_items = int(list.transparent.size());
  stats_.culled = list.culled;
  stats_.backdrops = int(list.backdrops.size());
  // Runs after the draws on every 60th counted frame, so what this frame needed has already been
  // used.
  if (d.frame % 60 == 0) d.purge_idle();
}

bool GlRenderer::capture(Image& out) {
  Impl& d = *impl_;
  // Emptied first, so a failed capture leaves no old picture in out.
  out = Image{};
  if (!d.ready || !d.has_picture) {
    last_error_ = "Nothing has been drawn yet.";
    return false;
  }
  out.width = d.width;
  out.height = d.height;
  out.rgba.resize(size_t(d.width) * size_t(d.height) * 4);
  std::vector<uint8_t> flipped(out.rgba.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, d.out_fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, d.width, d.height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  const size_t row = size_t(d.width) * 4;
  // GL returns the bottom row first. With a height of 3, output rows 0, 1 and 2 come from read
  // rows 2, 1 and 0.
  for (int y = 0; y < d.height; ++y)
    std::memcpy(out.rgba.data() + size_t(y) * row, flipped.data() + size_t(d.height - 1 - y) * row, row);
  return true;
}

}  // namespace engine
