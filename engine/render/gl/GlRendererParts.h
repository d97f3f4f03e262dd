/*
 * Holds the GL objects and caches of one renderer and declares the steps that fill and free them.
 * Programs are kept by shader serial and variant bits, meshes and batches by serial together with
 * the version last uploaded, so an unchanged resource costs a lookup instead of an upload. A mesh
 * goes up before the batch that repeats it, because the batch's vertex arrays point into the
 * mesh's buffers. Uploads stamp their copies with the frame counter, and purge_idle frees copies
 * by that stamp. Labels need init_builtin to have run, since it makes their program and vertex
 * buffer.
 */
#pragma once
// The GL renderer's insides, shared by its sources: the program variants, the
// GPU copies of meshes and batches, and the state of GlRenderer::Impl.
#include "engine/render/gl/GlApi.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Label3D.h"
#include "engine/render/MultiMesh.h"
#include "engine/render/RenderList.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/GlyphAtlas.h"

namespace engine {

// The frame's joint matrices: one RGBA float texel per matrix row, this many
// a line, on their own texture unit (the others bind to unit 0).
constexpr int JOINT_TEXTURE_WIDTH = 1024;
constexpr int JOINT_TEXTURE_UNIT = 1;

// Bits that combine into one program key: Standard | Skinned is 9 and gets its own compiled
// program.
enum Variant : uint32_t {
  Skinned = 1,
  Instanced = 2,
  Unshaded = 4,
  Standard = 8,
  Backdrop = 16,
};

// Locations start at -1, the value GL gives for a uniform the program lacks; setting a uniform at
// -1 is silently ignored.
struct Program {
  GLuint id = 0;
  bool failed = false;
  GLint model = -1, view = -1, projection = -1;
  GLint joint_texture = -1, joint_base = -1, joint_count = -1;
  GLint ambient = -1, light_count = -1, light_direction = -1, light_color = -1, camera_position = -1, screen_size = -1;
  GLint fog_color = -1, fog_density = -1;
  GLint point_count = -1, point_position = -1, point_color = -1, point_range = -1, point_attenuation = -1;
  GLint albedo = -1, vertex_color_mode = -1, roughness = -1, metallic = -1, specular = -1, emission = -1;
  // Same order as the shader's uniforms(), with -1 kept for the ones the linker dropped, so the
  // indexes match.
  std::vector<GLint> user;
};

struct GpuSurface {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
  bool indexed = false;
};

struct GpuMesh {
  // The mesh version the buffers hold; 0 marks an entry that was never filled.
  uint64_t version = 0;
  uint64_t last_frame = 0;
  std::vector<GpuSurface> surfaces;
};

struct GpuBatch {
  GLuint instance_vbo = 0;
  size_t capacity = 0;  // floats
  uint64_t version = 0;
  // The mesh the vaos were built against; a difference in either value forces them to be rebuilt.
  uint64_t mesh_serial = 0, mesh_version = 0;
  uint64_t last_frame = 0;
  std::vector<GLuint> vaos;
};

// The alpha of 1 only pads the colour for the conversion and is dropped again.
inline glm::vec3 srgb3(glm::vec3 c) { return glm::vec3(srgb_to_linear(glm::vec4(c, 1.0f))); }

struct GlRenderer::Impl {
  bool ready = false;
  uint64_t frame = 0;
  int draw_calls = 0;
  std::map<std::pair<uint64_t, uint32_t>, Program> programs;
  std::unordered_map<uint64_t, GpuMesh> meshes;
  std::unordered_map<uint64_t, GpuBatch> batches;
  GLuint joint_texture = 0;
  int joint_lines = 0;  // lines the joint texture has room for
  std::vector<const char*> warned;
  RenderList list;

  GLuint empty_vao = 0;
  GLuint tonemap_program = 0;
  GLint tm_hdr = -1, tm_mode = -1, tm_exposure = -1, tm_white = -1;
  GLuint text_program = 0;
  GLint tx_view = -1, tx_projection = -1, tx_atlas = -1, tx_color = -1, tx_outline_color = -1, tx_outline = -1,
        tx_texel = -1;
  GLuint text_vao = 0, text_vbo = 0;
  std::vector<float> text_vertices;
  GlyphAtlas atlas;
  bool atlas_tried = false;

  // Targets.
  int width = 0, height = 0, samples = -1;
  // The format make_targets settled on; the multisampled colour buffer uses it too.
  GLenum hdr_format = GL_RGBA16F;
  GLuint msaa_fbo = 0, msaa_color = 0, msaa_depth = 0;
  GLuint hdr_fbo = 0, hdr_texture = 0, hdr_depth = 0;
  GLuint out_fbo = 0, out_color = 0;
  bool has_picture = false;

  // Keys are compared as pointers, not as text, so pass a string literal whose address is the same
  // on every call.
  void warn_once(const char* key, const std::string& message) {
    if (std::find(warned.begin(), warned.end(), key) != warned.end()) return;
    warned.push_back(key);
    Log::error(message);
  }

  // ---- programs (GlRendererPrograms.cpp) ------------------------------
  Program& program_for(const Shader* shader, uint32_t variant);
  bool init_builtin(std::string& error);

  // ---- meshes (GlRendererUpload.cpp) ----------------------------------
  static void bind_vertex_layout();
  static void free_surface(GpuSurface& s);
  GpuMesh& upload(const Mesh& mesh);
  GpuBatch& upload(const MultiMesh& mm, const Mesh& mesh, GpuMesh& gm);
  void upload_joints(const std::vector<glm::vec4>& rows);
  void purge_idle();

  // ---- targets (GlRendererTargets.cpp) --------------------------------
  void free_targets();
  bool make_targets(int w, int h, int want_samples, std::string& error);

  // ---- drawing (GlRendererDraw.cpp, the labels in GlRendererText.cpp) -
  void set_frame_uniforms(const Program& p, const RenderList& list);
  void set_point_light_uniforms(const Program& p, const DrawItem& item, const RenderList& list);
  void set_material_uniforms(const Program& p, const Material& m);
  void apply_state(const MaterialFlags& f, bool alpha_pass);
  void draw_item(const DrawItem& item, const RenderList& list, bool alpha_pass, RenderStats& stats);
  void draw_label(const Label3D& label, const Transform3D& world, const RenderList& list);
  void draw_backdrop(const BackdropRect& b, const RenderList& list);

  void shutdown();
};

}  // namespace engine
