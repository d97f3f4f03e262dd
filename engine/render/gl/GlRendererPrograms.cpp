// The GL renderer's programs: building the GLSL sources from the templates
// and a shader's own code, compiling and linking them, and the renderer's own
// tone-mapping and text programs.
#include "engine/render/gl/GlApi.h"

#include <cstring>
#include <string>

#include "engine/core/Log.h"
#include "engine/render/Shader.h"
#include "engine/render/gl/GlRendererParts.h"

namespace engine {
namespace {

struct NamedSource {
  const char* name;
  const char* text;
};
// The included file supplies the rows, each a template's file name and its text.
const NamedSource RENDER_SOURCES[] = {
#include "RenderShaders.inc"
};

// An unknown name gives an empty string and no error of its own, so the names passed in must match
// the table exactly.
std::string builtin_source(const char* name) {
  for (const auto& s : RENDER_SOURCES)
    if (std::strcmp(s.name, name) == 0) return s.text;
  return {};
}

// Returns 0 on failure with the driver's message in log; log is left untouched on success. The
// caller owns the returned shader.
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
    // The reported length counts the terminating zero and may be 0. The minimum of one character
    // keeps the buffer non-empty, and copying through c_str() below cuts the text at the
    // terminator.
    std::string text(size_t(len > 1 ? len : 1), '\0');
    glGetShaderInfoLog(s, len, nullptr, text.data());
    log = text.c_str();
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Returns 0 if either stage or the link fails, with the message of the first step that failed in
// log. No shader or program object is left behind in that case.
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
  // Deleting an attached shader only marks it; GL keeps it until the program goes, so nobody has
  // to track the stages afterwards.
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
  // The prologue has to come first because GLSL wants its version line ahead of other code, and
  // the defines must precede the template that tests them.
  std::string out = glsl_prologue(TAVRIK_GL_ES != 0 ? GlslDialect::Es : GlslDialect::Desktop, stage);
  out += defines;
  // Restarts the line count, so line numbers in compile errors refer to the template and not to
  // the prologue and defines.
  out += "#line 1\n";
  std::string body = templ;
  const std::string marker = "//USER_CODE";
  const size_t at = body.find(marker);
  // Only the first marker is replaced. A template without one is used as it stands and the user
  // code is dropped. Lines after the marker shift by the length of the user code in error
  // messages.
  if (at != std::string::npos) body.replace(at, marker.size(), user);
  return out + body;
}

}  // namespace

// Finds the program in the cache or builds it on first use. The reference stays valid while other
// programs are added, because std::map does not move its entries. Callers must check failed before
// drawing with it.
Program& GlRenderer::Impl::program_for(const Shader* shader, uint32_t variant) {
  // A null shader means the standard material and is filed under serial 0.
  const auto key = std::make_pair(shader ? shader->serial() : 0, variant);
  auto it = programs.find(key);
  if (it != programs.end()) return it->second;
  // The entry is made before compiling, so a shader that fails stays cached as failed: it is
  // reported once per variant and not compiled again on each draw.
  Program& p = programs[key];
  std::string defines;
  if (variant & Skinned) defines += "#define SKINNED\n";
  if (variant & Instanced) defines += "#define INSTANCED\n";
  if (variant & Unshaded) defines += "#define UNSHADED\n";
  if (variant & Standard) defines += "#define STANDARD\n";
  // The C++ limits are passed as defines so that the GLSL array sizes and the joint lookup cannot
  // drift from what the renderer uploads.
  defines += "#define JOINT_TEXTURE_WIDTH " + std::to_string(JOINT_TEXTURE_WIDTH) + "\n";
  defines += "#define MAX_POINT_LIGHTS " + std::to_string(RenderList::MAX_POINT_LIGHTS_PER_DRAW) + "\n";
  std::string vs_user, fs_user;
  // The stages get separate copies because each hook define belongs to one stage only.
  std::string vs_defines = defines, fs_defines = defines;
  if (shader) {
    vs_user = shader->stage_common(ShaderStage::Vertex) + shader->vertex_source();
    fs_user = shader->stage_common(ShaderStage::Fragment) + shader->fragment_source();
    if (shader->has_vertex_hook()) vs_defines += "#define HAS_VERTEX_HOOK\n";
    if (shader->has_fragment_hook()) fs_defines += "#define HAS_FRAGMENT_HOOK\n";
  }
  std::string log;
  // A backdrop pairs the plain screen vertex stage with the shader's fragment code; the vertex
  // code and vertex defines gathered above are not used for it.
  if (variant & Backdrop) {
    p.id =
        link_program(assemble(builtin_source("screen.vert.glsl"), ShaderStage::Vertex, "", ""),
                     assemble(builtin_source("backdrop.frag.glsl"), ShaderStage::Fragment, fs_defines, fs_user), log);
  } else {
    p.id = link_program(assemble(builtin_source("mesh.vert.glsl"), ShaderStage::Vertex, vs_defines, vs_user),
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
  // A sampler starts out on unit 0, where the other textures bind. The value is stored in the
  // program, so setting it once here is enough. This changes the current program, so a caller has
  // to bind its own after asking for a variant.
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
  // A location of -1 is pushed like any other; skipping it would shift the later uniforms against
  // the shader's list.
  if (shader)
    for (const auto& u : shader->uniforms()) p.user.push_back(loc(u.name.c_str()));
  return p;
}

// Builds the tone-mapping and text programs, the label vertex array and the common surface
// variants. Needs a current GL context. On failure it returns false with error set and leaves what
// was already made in the members.
bool GlRenderer::Impl::init_builtin(std::string& error) {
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
  // The vertex array records the buffer bound at each glVertexAttribPointer call, so both must be
  // bound before the attributes are described. A vertex is five floats: position at byte 0, atlas
  // coordinates at byte 12, 20 bytes in all.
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
    // The results stay in the cache, so the first draws find them ready. Other combinations, such
    // as skinned and unshaded together, are compiled when first asked for.
    if (program_for(nullptr, v).failed) {
      error = "The renderer's own surface shader does not compile.";
      return false;
    }
  }
  return true;
}

}  // namespace engine
