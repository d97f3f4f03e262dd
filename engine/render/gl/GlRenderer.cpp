#include "engine/render/gl/GlRenderer.h"

#include "engine/render/gl/GlApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"
#include "engine/data/AssetPaths.h"
#include "engine/data/Text.h"
#include "engine/render/Label3D.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/MultiMesh.h"
#include "engine/render/gl/GlyphAtlas.h"

namespace engine {
namespace {

struct NamedSource {
  const char* name;
  const char* text;
};
const NamedSource RENDER_SOURCES[] = {
#include "RenderShaders.inc"
};

std::string builtin_source(const char* name) {
  for (const auto& s : RENDER_SOURCES)
    if (std::strcmp(s.name, name) == 0) return s.text;
  return {};
}

// The labels' face: the copy the build ships (the only one the browser build
// can open, packed with its files), then the system's copy of the same face.
constexpr const char* LABEL_FONT = "fonts/DejaVuSans.ttf";
constexpr const char* SYSTEM_LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint64_t GPU_IDLE_FRAMES = 180;  // GPU copies unused this long are freed
// The frame's joint matrices: one RGBA float texel per matrix row, this many
// a line, on their own texture unit (the others bind to unit 0).
constexpr int JOINT_TEXTURE_WIDTH = 1024;
constexpr int JOINT_TEXTURE_UNIT = 1;

enum Variant : uint32_t {
  Skinned = 1,
  Instanced = 2,
  Unshaded = 4,
  Standard = 8,
  Backdrop = 16,
};

struct Program {
  GLuint id = 0;
  bool failed = false;
  GLint model = -1, view = -1, projection = -1;
  GLint joint_texture = -1, joint_base = -1, joint_count = -1;
  GLint ambient = -1, light_count = -1, light_direction = -1, light_color = -1, camera_position = -1, screen_size = -1;
  GLint fog_color = -1, fog_density = -1;
  GLint point_count = -1, point_position = -1, point_color = -1, point_range = -1, point_attenuation = -1;
  GLint albedo = -1, vertex_color_mode = -1, roughness = -1, metallic = -1, specular = -1, emission = -1;
  std::vector<GLint> user;
};

struct GpuSurface {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
  bool indexed = false;
};

struct GpuMesh {
  uint64_t version = 0;
  uint64_t last_frame = 0;
  std::vector<GpuSurface> surfaces;
};

struct GpuBatch {
  GLuint instance_vbo = 0;
  size_t capacity = 0;  // floats
  uint64_t version = 0;
  uint64_t mesh_serial = 0, mesh_version = 0;
  uint64_t last_frame = 0;
  std::vector<GLuint> vaos;
};

GLuint compile_stage(GLenum type, const std::string& src, std::string& log) {
  GLuint s = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    std::string text(size_t(len > 1 ? len : 1), '\0');
    glGetShaderInfoLog(s, len, nullptr, text.data());
    log = text.c_str();
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint link_program(const std::string& vs_src, const std::string& fs_src, std::string& log) {
  GLuint vs = compile_stage(GL_VERTEX_SHADER, vs_src, log);
  if (!vs) return 0;
  GLuint fs = compile_stage(GL_FRAGMENT_SHADER, fs_src, log);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint prog = glCreateProgram();
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  glLinkProgram(prog);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(prog, GL_INFO_LOG_LENGTH, &len);
    std::string text(size_t(len > 1 ? len : 1), '\0');
    glGetProgramInfoLog(prog, len, nullptr, text.data());
    log = text.c_str();
    glDeleteProgram(prog);
    return 0;
  }
  return prog;
}

// The template with the prologue, defines and user code spliced in.
std::string assemble(const std::string& templ, ShaderStage stage, const std::string& defines, const std::string& user) {
  std::string out = glsl_prologue(TAVRIK_GL_ES != 0 ? GlslDialect::Es : GlslDialect::Desktop, stage);
  out += defines;
  out += "#line 1\n";
  std::string body = templ;
  const std::string marker = "//USER_CODE";
  const size_t at = body.find(marker);
  if (at != std::string::npos) body.replace(at, marker.size(), user);
  return out + body;
}

void set_uniform_value(GLint loc, const UniformValue& v) {
  if (loc < 0) return;
  std::visit(
      [loc](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, float>) glUniform1f(loc, x);
        else if constexpr (std::is_same_v<T, int>) glUniform1i(loc, x);
        else if constexpr (std::is_same_v<T, bool>) glUniform1i(loc, x ? 1 : 0);
        else if constexpr (std::is_same_v<T, glm::vec2>) glUniform2f(loc, x.x, x.y);
        else if constexpr (std::is_same_v<T, glm::vec3>) glUniform3f(loc, x.x, x.y, x.z);
        else if constexpr (std::is_same_v<T, glm::vec4>) glUniform4f(loc, x.x, x.y, x.z, x.w);
        else if constexpr (std::is_same_v<T, glm::mat4>) glUniformMatrix4fv(loc, 1, GL_FALSE, &x[0][0]);
      },
      v);
}

glm::vec3 srgb3(glm::vec3 c) { return glm::vec3(srgb_to_linear(glm::vec4(c, 1.0f))); }

}  // namespace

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
  GLenum hdr_format = GL_RGBA16F;
  GLuint msaa_fbo = 0, msaa_color = 0, msaa_depth = 0;
  GLuint hdr_fbo = 0, hdr_texture = 0, hdr_depth = 0;
  GLuint out_fbo = 0, out_color = 0;
  bool has_picture = false;

  void warn_once(const char* key, const std::string& message) {
    if (std::find(warned.begin(), warned.end(), key) != warned.end()) return;
    warned.push_back(key);
    Log::error(message);
  }

  // ---- programs -------------------------------------------------------
  Program& program_for(const Shader* shader, uint32_t variant) {
    const auto key = std::make_pair(shader ? shader->serial() : 0, variant);
    auto it = programs.find(key);
    if (it != programs.end()) return it->second;
    Program& p = programs[key];
    std::string defines;
    if (variant & Skinned) defines += "#define SKINNED\n";
    if (variant & Instanced) defines += "#define INSTANCED\n";
    if (variant & Unshaded) defines += "#define UNSHADED\n";
    if (variant & Standard) defines += "#define STANDARD\n";
    defines += "#define JOINT_TEXTURE_WIDTH " + std::to_string(JOINT_TEXTURE_WIDTH) + "\n";
    defines += "#define MAX_POINT_LIGHTS " + std::to_string(RenderList::MAX_POINT_LIGHTS_PER_DRAW) + "\n";
    std::string vs_user, fs_user;
    std::string vs_defines = defines, fs_defines = defines;
    if (shader) {
      vs_user = shader->stage_common(ShaderStage::Vertex) + shader->vertex_source();
      fs_user = shader->stage_common(ShaderStage::Fragment) + shader->fragment_source();
      if (shader->has_vertex_hook()) vs_defines += "#define HAS_VERTEX_HOOK\n";
      if (shader->has_fragment_hook()) fs_defines += "#define HAS_FRAGMENT_HOOK\n";
    }
    std::string log;
    if (variant & Backdrop) {
      p.id =
          link_program(assemble(builtin_source("screen.vert.glsl"), ShaderStage::Vertex, "", ""),
                       assemble(builtin_source("backdrop.frag.glsl"), ShaderStage::Fragment, fs_defines, fs_user), log);
    } else {
      p.id =
          link_program(assemble(builtin_source("mesh.vert.glsl"), ShaderStage::Vertex, vs_defines, vs_user),
                       assemble(builtin_source("surface.frag.glsl"), ShaderStage::Fragment, fs_defines, fs_user), log);
    }
    if (!p.id) {
      p.failed = true;
      Log::error("The shader " + (shader ? shader->name() : std::string("of the standard material")) +
                 " does not compile; what uses it is not drawn: " + log);
      return p;
    }
    auto loc = [&](const char* n) { return glGetUniformLocation(p.id, n); };
    p.model = loc("u_model");
    p.view = loc("u_view");
    p.projection = loc("u_projection");
    p.joint_texture = loc("u_joint_texture");
    p.joint_base = loc("u_joint_base");
    p.joint_count = loc("u_joint_count");
    if (p.joint_texture >= 0) {
      glUseProgram(p.id);
      glUniform1i(p.joint_texture, JOINT_TEXTURE_UNIT);
    }
    p.ambient = loc("u_ambient");
    p.light_count = loc("u_light_count");
    p.light_direction = loc("u_light_direction");
    p.light_color = loc("u_light_color");
    p.camera_position = loc("u_camera_position");
    p.screen_size = loc("u_screen_size");
    p.fog_color = loc("u_fog_color");
    p.fog_density = loc("u_fog_density");
    p.point_count = loc("u_point_count");
    p.point_position = loc("u_point_position");
    p.point_color = loc("u_point_color");
    p.point_range = loc("u_point_range");
    p.point_attenuation = loc("u_point_attenuation");
    p.albedo = loc("u_albedo");
    p.vertex_color_mode = loc("u_vertex_color_mode");
    p.roughness = loc("u_roughness");
    p.metallic = loc("u_metallic");
    p.specular = loc("u_specular");
    p.emission = loc("u_emission");
    if (shader)
      for (const auto& u : shader->uniforms()) p.user.push_back(loc(u.name.c_str()));
    return p;
  }

  bool init_builtin(std::string& error) {
    std::string log;
    tonemap_program = link_program(assemble(builtin_source("screen.vert.glsl"), ShaderStage::Vertex, "", ""),
                                   assemble(builtin_source("tonemap.frag.glsl"), ShaderStage::Fragment, "", ""), log);
    if (!tonemap_program) {
      error = "The tone-mapping shader does not compile: " + log;
      return false;
    }
    tm_hdr = glGetUniformLocation(tonemap_program, "u_hdr");
    tm_mode = glGetUniformLocation(tonemap_program, "u_mode");
    tm_exposure = glGetUniformLocation(tonemap_program, "u_exposure");
    tm_white = glGetUniformLocation(tonemap_program, "u_white");
    text_program = link_program(assemble(builtin_source("text.vert.glsl"), ShaderStage::Vertex, "", ""),
                                assemble(builtin_source("text.frag.glsl"), ShaderStage::Fragment, "", ""), log);
    if (!text_program) {
      error = "The text shader does not compile: " + log;
      return false;
    }
    tx_view = glGetUniformLocation(text_program, "u_view");
    tx_projection = glGetUniformLocation(text_program, "u_projection");
    tx_atlas = glGetUniformLocation(text_program, "u_atlas");
    tx_color = glGetUniformLocation(text_program, "u_color");
    tx_outline_color = glGetUniformLocation(text_program, "u_outline_color");
    tx_outline = glGetUniformLocation(text_program, "u_outline");
    tx_texel = glGetUniformLocation(text_program, "u_atlas_texel");
    glGenVertexArrays(1, &empty_vao);
    glGenVertexArrays(1, &text_vao);
    glGenBuffers(1, &text_vbo);
    glBindVertexArray(text_vao);
    glBindBuffer(GL_ARRAY_BUFFER, text_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    // GL takes the offset into the bound buffer in the pointer argument.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    // Compile the standard variants now so a broken driver shows at start.
    for (uint32_t v : {uint32_t(Standard), Standard | Unshaded, Standard | Skinned, Standard | Instanced}) {
      if (program_for(nullptr, v).failed) {
        error = "The renderer's own surface shader does not compile.";
        return false;
      }
    }
    return true;
  }

  // ---- meshes ---------------------------------------------------------
  static void bind_vertex_layout() {
    const GLsizei stride = sizeof(Vertex);
    auto attr = [&](GLuint index, GLint n, size_t offset) {
      glEnableVertexAttribArray(index);
      // NOLINTNEXTLINE(performance-no-int-to-ptr): GL takes the buffer offset in the pointer argument
      glVertexAttribPointer(index, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
    };
    attr(0, 3, offsetof(Vertex, position));
    attr(1, 3, offsetof(Vertex, normal));
    attr(2, 4, offsetof(Vertex, color));
    attr(3, 2, offsetof(Vertex, uv));
    attr(4, 4, offsetof(Vertex, joints));
    attr(5, 4, offsetof(Vertex, weights));
  }

  static void free_surface(GpuSurface& s) {
    if (s.vao) glDeleteVertexArrays(1, &s.vao);
    if (s.vbo) glDeleteBuffers(1, &s.vbo);
    if (s.ibo) glDeleteBuffers(1, &s.ibo);
    s = GpuSurface{};
  }

  GpuMesh& upload(const Mesh& mesh) {
    GpuMesh& g = meshes[mesh.serial()];
    g.last_frame = frame;
    if (g.version == mesh.version() && g.surfaces.size() == mesh.surface_count()) return g;
    // Vertices rewritten in place (a mesh remade every frame) refill the
    // buffers they already have: no new objects, and the driver may orphan.
    bool refill = g.version != 0 && g.surfaces.size() == mesh.surface_count();
    for (size_t i = 0; refill && i < g.surfaces.size(); ++i)
      refill = g.surfaces[i].vao && g.surfaces[i].indexed == !mesh.surface(i).indices.empty();
    if (refill) {
      for (size_t i = 0; i < mesh.surface_count(); ++i) {
        const Surface& src = mesh.surface(i);
        GpuSurface& s = g.surfaces[i];
        glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(src.vertices.size() * sizeof(Vertex)), src.vertices.data(),
                     GL_DYNAMIC_DRAW);
        if (s.indexed) {
          glBindVertexArray(s.vao);
          glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(src.indices.size() * sizeof(uint32_t)), src.indices.data(),
                       GL_DYNAMIC_DRAW);
          glBindVertexArray(0);
        }
        s.count = GLsizei(src.index_count());
      }
      g.version = mesh.version();
      return g;
    }
    for (auto& s : g.surfaces) free_surface(s);
    g.surfaces.assign(mesh.surface_count(), GpuSurface{});
    for (size_t i = 0; i < mesh.surface_count(); ++i) {
      const Surface& src = mesh.surface(i);
      GpuSurface& s = g.surfaces[i];
      glGenVertexArrays(1, &s.vao);
      glBindVertexArray(s.vao);
      glGenBuffers(1, &s.vbo);
      glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(src.vertices.size() * sizeof(Vertex)), src.vertices.data(),
                   GL_STATIC_DRAW);
      bind_vertex_layout();
      if (!src.indices.empty()) {
        glGenBuffers(1, &s.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(src.indices.size() * sizeof(uint32_t)), src.indices.data(),
                     GL_STATIC_DRAW);
        s.indexed = true;
      }
      s.count = GLsizei(src.index_count());
      glBindVertexArray(0);
    }
    g.version = mesh.version();
    return g;
  }

  GpuBatch& upload(const MultiMesh& mm, const Mesh& mesh, GpuMesh& gm) {
    GpuBatch& b = batches[mm.serial()];
    b.last_frame = frame;
    if (!b.instance_vbo) glGenBuffers(1, &b.instance_vbo);
    const bool mesh_changed =
        b.mesh_serial != mesh.serial() || b.mesh_version != gm.version || b.vaos.size() != gm.surfaces.size();
    glBindBuffer(GL_ARRAY_BUFFER, b.instance_vbo);
    if (b.version != mm.version() || mesh_changed) {
      const size_t floats = size_t(mm.visible_instance_count()) * MultiMesh::FLOATS_PER_INSTANCE;
      const size_t total = mm.buffer().size();
      if (total > b.capacity) {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(total * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
        b.capacity = total;
      }
      if (floats > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(floats * sizeof(float)), mm.buffer().data());
      b.version = mm.version();
    }
    if (mesh_changed) {
      for (GLuint v : b.vaos) glDeleteVertexArrays(1, &v);
      b.vaos.assign(gm.surfaces.size(), 0);
      for (size_t i = 0; i < gm.surfaces.size(); ++i) {
        glGenVertexArrays(1, &b.vaos[i]);
        glBindVertexArray(b.vaos[i]);
        glBindBuffer(GL_ARRAY_BUFFER, gm.surfaces[i].vbo);
        bind_vertex_layout();
        if (gm.surfaces[i].ibo) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gm.surfaces[i].ibo);
        glBindBuffer(GL_ARRAY_BUFFER, b.instance_vbo);
        const GLsizei stride = MultiMesh::FLOATS_PER_INSTANCE * sizeof(float);
        for (GLuint a = 0; a < 5; ++a) {
          glEnableVertexAttribArray(6 + a);
          glVertexAttribPointer(6 + a, 4, GL_FLOAT, GL_FALSE, stride,
                                // NOLINTNEXTLINE(performance-no-int-to-ptr): a buffer offset, as above
                                reinterpret_cast<void*>(size_t(a) * 4 * sizeof(float)));
          glVertexAttribDivisor(6 + a, 1);
        }
        glBindVertexArray(0);
      }
      b.mesh_serial = mesh.serial();
      b.mesh_version = gm.version;
    }
    return b;
  }

  // The frame's joint rows into the joint texture, in one upload (whole
  // lines, then the last one's part); the texture grows when they outgrow it.
  void upload_joints(const std::vector<glm::vec4>& rows) {
    if (rows.empty()) return;
    const int lines = int((rows.size() + JOINT_TEXTURE_WIDTH - 1) / JOINT_TEXTURE_WIDTH);
    if (!joint_texture) glGenTextures(1, &joint_texture);
    glActiveTexture(GL_TEXTURE0 + JOINT_TEXTURE_UNIT);
    glBindTexture(GL_TEXTURE_2D, joint_texture);
    if (lines > joint_lines) {
      joint_lines = std::max(lines, joint_lines * 2);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, JOINT_TEXTURE_WIDTH, joint_lines, 0, GL_RGBA, GL_FLOAT, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const int whole = int(rows.size() / JOINT_TEXTURE_WIDTH);
    const int rest = int(rows.size() % JOINT_TEXTURE_WIDTH);
    if (whole > 0) glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, JOINT_TEXTURE_WIDTH, whole, GL_RGBA, GL_FLOAT, &rows[0][0]);
    if (rest > 0)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, whole, rest, 1, GL_RGBA, GL_FLOAT,
                      &rows[size_t(whole) * JOINT_TEXTURE_WIDTH][0]);
    glActiveTexture(GL_TEXTURE0);
  }

  void purge_idle() {
    for (auto it = meshes.begin(); it != meshes.end();) {
      if (frame - it->second.last_frame > GPU_IDLE_FRAMES) {
        for (auto& s : it->second.surfaces) free_surface(s);
        it = meshes.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = batches.begin(); it != batches.end();) {
      if (frame - it->second.last_frame > GPU_IDLE_FRAMES) {
        for (GLuint v : it->second.vaos) glDeleteVertexArrays(1, &v);
        glDeleteBuffers(1, &it->second.instance_vbo);
        it = batches.erase(it);
      } else {
        ++it;
      }
    }
  }

  // ---- targets --------------------------------------------------------
  void free_targets() {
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

  bool make_targets(int w, int h, int want_samples, std::string& error) {
    if (w == width && h == height && want_samples == samples && hdr_fbo) return true;
    free_targets();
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
      free_targets();
    }
    if (!hdr_fbo) {
      error = "The drawing target cannot be made.";
      return false;
    }
    if (want_samples > 0) {
      GLint max_samples = 0;
      glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
      const GLsizei n = GLsizei(std::min(want_samples, int(max_samples)));
      if (n > 0) {
        glGenRenderbuffers(1, &msaa_color);
        glBindRenderbuffer(GL_RENDERBUFFER, msaa_color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, hdr_format, w, h);
        glGenRenderbuffers(1, &msaa_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, msaa_depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_DEPTH_COMPONENT24, w, h);
        glGenFramebuffers(1, &msaa_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa_depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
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
    width = w;
    height = h;
    samples = want_samples;
    return true;
  }

  // ---- drawing --------------------------------------------------------
  void set_frame_uniforms(const Program& p, const RenderList& list) {
    glUniformMatrix4fv(p.view, 1, GL_FALSE, &list.view[0][0]);
    glUniformMatrix4fv(p.projection, 1, GL_FALSE, &list.projection[0][0]);
    const glm::vec3 ambient = srgb3(list.environment.ambient_color) * list.environment.ambient_energy;
    glUniform3f(p.ambient, ambient.r, ambient.g, ambient.b);
    glUniform1i(p.light_count, int(list.lights.size()));
    glm::vec3 dirs[2] = {glm::vec3(0, 0, -1), glm::vec3(0, 0, -1)}, cols[2] = {glm::vec3(0), glm::vec3(0)};
    for (size_t i = 0; i < list.lights.size() && i < 2; ++i) {
      dirs[i] = list.lights[i].direction;
      cols[i] = list.lights[i].color;
    }
    if (p.light_direction >= 0) glUniform3fv(p.light_direction, 2, &dirs[0][0]);
    if (p.light_color >= 0) glUniform3fv(p.light_color, 2, &cols[0][0]);
    const glm::vec3 eye = list.camera.transform.origin;
    glUniform3f(p.camera_position, eye.x, eye.y, eye.z);
    glUniform2f(p.screen_size, list.viewport.x, list.viewport.y);
    const EnvironmentSettings& env = list.environment;
    const bool fog = env.fog_enabled && env.fog_density > 0.0f && std::isfinite(env.fog_density);
    const glm::vec3 fog_color = srgb3(env.fog_color);
    glUniform3f(p.fog_color, fog_color.r, fog_color.g, fog_color.b);
    glUniform1f(p.fog_density, fog ? env.fog_density : 0.0f);
  }

  // The point lights the draw took (RenderList chose them).
  void set_point_light_uniforms(const Program& p, const DrawItem& item, const RenderList& list) {
    constexpr int N = RenderList::MAX_POINT_LIGHTS_PER_DRAW;
    glm::vec3 pos[N] = {}, col[N] = {};
    float range[N] = {}, att[N] = {};
    int n = 0;
    for (int k = 0; k < item.point_light_count && k < N; ++k) {
      const size_t i = item.point_lights[size_t(k)];
      if (i >= list.point_lights.size()) continue;
      const PointLightData& l = list.point_lights[i];
      pos[n] = l.position;
      col[n] = l.color;
      range[n] = l.range;
      att[n] = l.attenuation;
      ++n;
    }
    glUniform1i(p.point_count, n);
    if (p.point_position >= 0) glUniform3fv(p.point_position, N, &pos[0][0]);
    if (p.point_color >= 0) glUniform3fv(p.point_color, N, &col[0][0]);
    if (p.point_range >= 0) glUniform1fv(p.point_range, N, range);
    if (p.point_attenuation >= 0) glUniform1fv(p.point_attenuation, N, att);
  }

  void set_material_uniforms(const Program& p, const Material& m) {
    if (m.kind() == Material::Kind::Standard) {
      const auto& s = static_cast<const StandardMaterial&>(m);
      const glm::vec4 a = srgb_to_linear(s.albedo);
      glUniform4f(p.albedo, a.r, a.g, a.b, a.a);
      glUniform1i(p.vertex_color_mode, s.vertex_color_as_albedo ? (s.vertex_color_is_srgb ? 2 : 1) : 0);
      glUniform1f(p.roughness, s.roughness);
      glUniform1f(p.metallic, s.metallic);
      glUniform1f(p.specular, s.specular);
      const glm::vec3 e = s.emission_enabled ? srgb3(s.emission) * s.emission_energy : glm::vec3(0.0f);
      glUniform3f(p.emission, e.r, e.g, e.b);
    } else {
      const auto& sm = static_cast<const ShaderMaterial&>(m);
      const auto& values = sm.values();
      for (size_t i = 0; i < values.size() && i < p.user.size(); ++i) set_uniform_value(p.user[i], values[i]);
    }
  }

  void apply_state(const MaterialFlags& f, bool alpha_pass) {
    if (f.both_faces) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    glDepthMask(f.depth_write && !(alpha_pass && f.alpha_blend) ? GL_TRUE : GL_FALSE);
  }

  void draw_item(const DrawItem& item, const RenderList& list, bool alpha_pass, RenderStats& stats) {
    if (item.kind == DrawItem::Kind::Label) {
      draw_label(static_cast<const Label3D&>(*item.node), item.world, list);
      return;
    }
    const Mesh& mesh = *item.mesh;
    const Material& mat = *item.material;
    GpuMesh& gm = upload(mesh);
    if (item.surface >= gm.surfaces.size()) return;
    const GpuSurface& gs = gm.surfaces[item.surface];
    uint32_t variant = 0;
    const Shader* shader = nullptr;
    if (mat.kind() == Material::Kind::Standard) variant |= Standard;
    else shader = static_cast<const ShaderMaterial&>(mat).shader().get();
    if (mat.flags.unshaded) variant |= Unshaded;
    const bool skinned = item.kind == DrawItem::Kind::Mesh && item.joint_count > 0 && mesh.is_skinned();
    if (skinned) variant |= Skinned;
    GLuint vao = gs.vao;
    int instances = 0;
    if (item.kind == DrawItem::Kind::MultiMesh) {
      variant |= Instanced;
      GpuBatch& b = upload(*item.multimesh, mesh, gm);
      vao = b.vaos[item.surface];
      instances = item.multimesh->visible_instance_count();
      if (instances <= 0) return;
    }
    const Program& p = program_for(shader, variant);
    if (p.failed) return;
    glUseProgram(p.id);
    set_frame_uniforms(p, list);
    set_point_light_uniforms(p, item, list);
    const glm::mat4 model = item.world.to_mat4();
    glUniformMatrix4fv(p.model, 1, GL_FALSE, &model[0][0]);
    if (skinned) {
      glUniform1i(p.joint_base, GLint(item.joint_base));
      glUniform1i(p.joint_count, GLint(item.joint_count));
    }
    set_material_uniforms(p, mat);
    apply_state(mat.flags, alpha_pass);
    glBindVertexArray(vao);
    if (instances > 0) {
      if (gs.indexed) glDrawElementsInstanced(GL_TRIANGLES, gs.count, GL_UNSIGNED_INT, nullptr, instances);
      else glDrawArraysInstanced(GL_TRIANGLES, 0, gs.count, instances);
      stats.instances += instances;
    } else {
      if (gs.indexed) glDrawElements(GL_TRIANGLES, gs.count, GL_UNSIGNED_INT, nullptr);
      else glDrawArrays(GL_TRIANGLES, 0, gs.count);
    }
    ++draw_calls;
  }

  void draw_label(const Label3D& label, const Transform3D& world, const RenderList& list) {
    if (!atlas_tried) {
      atlas_tried = true;
      std::string error;
      if (!atlas.init(asset_path(LABEL_FONT), error) && !atlas.init(SYSTEM_LABEL_FONT, error))
        Log::error(error + " Labels in the 3D view are not drawn.");
    }
    if (!atlas.ready()) return;
    const glm::mat3 cam = orthonormalized(list.camera.transform.basis);
    const glm::vec3 right = cam[0], up = cam[1];
    const float scale =
        float(label.font_size) / float(GlyphAtlas::GLYPH_PIXELS) * label.pixel_size * std::max(world.scale().y, 1e-6f);
    // Lay the lines out in atlas pixels, then centre them on the node.
    std::vector<std::pair<size_t, float>> lines;  // (first vertex float, width)
    text_vertices.clear();
    float pen_x = 0, pen_y = 0, widest = 0;
    size_t line_start = 0;
    auto end_line = [&]() {
      lines.emplace_back(line_start, pen_x);
      widest = std::max(widest, pen_x);
      line_start = text_vertices.size();
    };
    const std::string& t = label.text;
    for (size_t i = 0; i < t.size();) {
      const char32_t cp = text::decode(t, i);
      if (cp == U'\n') {
        end_line();
        pen_x = 0;
        pen_y -= atlas.line_height();
        continue;
      }
      const GlyphAtlas::Glyph& g = atlas.glyph(cp);
      if (!g.valid) continue;
      if (g.width > 0) {
        const float x0 = pen_x + float(g.left), x1 = x0 + float(g.width);
        const float y1 = pen_y + float(g.top), y0 = y1 - float(g.height);
        const float quad[6][4] = {{x0, y0, g.u0, g.v1}, {x1, y0, g.u1, g.v1}, {x1, y1, g.u1, g.v0},
                                  {x0, y0, g.u0, g.v1}, {x1, y1, g.u1, g.v0}, {x0, y1, g.u0, g.v0}};
        for (const auto& v : quad) text_vertices.insert(text_vertices.end(), {v[0], v[1], 0.0f, v[2], v[3]});
      }
      pen_x += g.advance;
    }
    end_line();
    if (text_vertices.empty()) return;
    const float total_h = float(lines.size()) * atlas.line_height();
    const float top = total_h * 0.5f - atlas.ascender() + (atlas.line_height() - atlas.ascender()) * 0.5f;
    for (size_t l = 0; l < lines.size(); ++l) {
      const size_t end = l + 1 < lines.size() ? lines[l + 1].first : text_vertices.size();
      const float shift = -lines[l].second * 0.5f;
      for (size_t k = lines[l].first; k < end; k += 5) {
        const float px = text_vertices[k] + shift, py = text_vertices[k + 1] + top;
        const glm::vec3 w = world.origin + (right * px + up * py) * scale;
        text_vertices[k] = w.x;
        text_vertices[k + 1] = w.y;
        text_vertices[k + 2] = w.z;
      }
    }
    glUseProgram(text_program);
    glUniformMatrix4fv(tx_view, 1, GL_FALSE, &list.view[0][0]);
    glUniformMatrix4fv(tx_projection, 1, GL_FALSE, &list.projection[0][0]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas.texture());
    glUniform1i(tx_atlas, 0);
    const glm::vec4 c = srgb_to_linear(label.modulate), oc = srgb_to_linear(label.outline_modulate);
    glUniform4f(tx_color, c.r, c.g, c.b, c.a);
    glUniform4f(tx_outline_color, oc.r, oc.g, oc.b, oc.a);
    glUniform1f(tx_outline,
                float(label.outline_size) * float(GlyphAtlas::GLYPH_PIXELS) / float(std::max(label.font_size, 1)));
    glUniform2f(tx_texel, 1.0f / GlyphAtlas::ATLAS_SIZE, 1.0f / GlyphAtlas::ATLAS_SIZE);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    if (label.no_depth_test) glDisable(GL_DEPTH_TEST);
    glBindVertexArray(text_vao);
    glBindBuffer(GL_ARRAY_BUFFER, text_vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(text_vertices.size() * sizeof(float)), text_vertices.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(text_vertices.size() / 5));
    ++draw_calls;
    if (label.no_depth_test) glEnable(GL_DEPTH_TEST);
  }

  void draw_backdrop(const BackdropRect& b, const RenderList& list) {
    const Shader* shader = b.material->shader().get();
    if (!shader) return;
    const Program& p = program_for(shader, Backdrop);
    if (p.failed) return;
    glUseProgram(p.id);
    glUniform2f(p.screen_size, list.viewport.x, list.viewport.y);
    set_material_uniforms(p, *b.material);
    glBindVertexArray(empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++draw_calls;
  }

  void shutdown() {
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
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}

GlRenderer::~GlRenderer() = default;

bool GlRenderer::init() {
  if (impl_->ready) return true;
#if !TAVRIK_GL_ES
  if (epoxy_gl_version() < 33) {
    last_error_ = "OpenGL 3.3 is not available, so nothing can be drawn.";
    return false;
  }
#endif
  std::string error;
  if (!impl_->init_builtin(error)) {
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
  stats_ = RenderStats{};
  if (!d.ready || width <= 0 || height <= 0) return;
  ++d.frame;
  d.draw_calls = 0;
  std::string error;
  if (!d.make_targets(width, height, msaa_ >= 1 ? 2 : 0, error)) {
    last_error_ = error;
    return;
  }
  RenderList& list = d.list;  // kept between frames so its vectors keep their room
  list.build(root, glm::vec2(float(width), float(height)));
  d.upload_joints(list.joint_rows);

  glBindFramebuffer(GL_FRAMEBUFFER, d.msaa_fbo ? d.msaa_fbo : d.hdr_fbo);
  glViewport(0, 0, width, height);
  const glm::vec3 clear = srgb3(list.environment.clear_color);
  glClearColor(clear.r, clear.g, clear.b, 1.0f);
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
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (const BackdropRect* b : list.backdrops) d.draw_backdrop(*b, list);

  if (list.has_camera) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    for (const DrawItem& item : list.opaque) d.draw_item(item, list, false, stats_);
    glEnable(GL_BLEND);
    for (const DrawItem& item : list.transparent) d.draw_item(item, list, true, stats_);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);

  if (d.msaa_fbo) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.msaa_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.hdr_fbo);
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
  if (d.frame % 60 == 0) d.purge_idle();
}

bool GlRenderer::capture(Image& out) {
  Impl& d = *impl_;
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
  for (int y = 0; y < d.height; ++y)
    std::memcpy(out.rgba.data() + size_t(y) * row, flipped.data() + size_t(d.height - 1 - y) * row, row);
  return true;
}

}  // namespace engine
