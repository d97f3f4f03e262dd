// The GL renderer's draws: the frame's, the point lights' and the
// materials' uniforms, the render state, one draw item, one backdrop.
#include "engine/render/gl/GlApi.h"

#include <cmath>
#include <type_traits>
#include <variant>

#include "engine/render/BackdropRect.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MultiMesh.h"
#include "engine/render/RenderList.h"
#include "engine/render/gl/GlRendererParts.h"

namespace engine {
namespace {

// A negative location means the program has no such active uniform, so the value is dropped. The
// branch is chosen at compile time for each type the variant can hold; a type without a branch
// here would set nothing.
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

}  // namespace

// Called for every draw, because uniform values belong to a program and consecutive draws may use
// different ones. Colours are turned from sRGB to linear before the energy scales them.
void GlRenderer::Impl::set_frame_uniforms(const Program& p, const RenderList& list) {
  glUniformMatrix4fv(p.view, 1, GL_FALSE, &list.view[0][0]);
  glUniformMatrix4fv(p.projection, 1, GL_FALSE, &list.projection[0][0]);
  const glm::vec3 ambient = srgb3(list.environment.ambient_color) * list.environment.ambient_energy;
  glUniform3f(p.ambient, ambient.r, ambient.g, ambient.b);
  glUniform1i(p.light_count, int(list.lights.size()));
  // Both slots are always filled: one without a light gets black, which replaces whatever an
  // earlier frame left in the program.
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
  // Fog is switched off by sending density 0, since exp(-0 * d) is 1 and the surface keeps its
  // whole colour. NaN already fails the comparison with 0; the isfinite test is there for
  // infinity.
  const bool fog = env.fog_enabled && env.fog_density > 0.0f && std::isfinite(env.fog_density);
  const glm::vec3 fog_color = srgb3(env.fog_color);
  glUniform3f(p.fog_color, fog_color.r, fog_color.g, fog_color.b);
  glUniform1f(p.fog_density, fog ? env.fog_density : 0.0f);
}

// The point lights the draw took (RenderList chose them).
void GlRenderer::Impl::set_point_light_uniforms(const Program& p, const DrawItem& item, const RenderList& list) {
  constexpr int N = RenderList::MAX_POINT_LIGHTS_PER_DRAW;
  glm::vec3 pos[N] = {}, col[N] = {};
  float range[N] = {}, att[N] = {};
  int n = 0;
  for (int k = 0; k < item.point_light_count && k < N; ++k) {
    const size_t i = item.point_lights[size_t(k)];
    // Indices outside the list are skipped and the rest close up, because n advances only for a
    // light that was taken. With 5 lights and indices 4, 9, 1, slots 0 and 1 receive lights 4 and
    // 1, and the count sent is 2.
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

// Needs the program already in use. Whatever is not Standard is cast to ShaderMaterial, so a
// further kind would need its own branch here.
void GlRenderer::Impl::set_material_uniforms(const Program& p, const Material& m) {
  if (m.kind() == Material::Kind::Standard) {
    const auto& s = static_cast<const StandardMaterial&>(m);
    const glm::vec4 a = srgb_to_linear(s.albedo);
    glUniform4f(p.albedo, a.r, a.g, a.b, a.a);
    // 0 leaves the vertex colour out, 1 takes it as linear, 2 as sRGB; vertex_color_is_srgb has no
    // effect unless vertex_color_as_albedo is set.
    glUniform1i(p.vertex_color_mode, s.vertex_color_as_albedo ? (s.vertex_color_is_srgb ? 2 : 1) : 0);
    glUniform1f(p.roughness, s.roughness);
    glUniform1f(p.metallic, s.metallic);
    glUniform1f(p.specular, s.specular);
    // Black is sent when emission is off, so a glow set by the previous material on the same
    // program does not linger.
    const glm::vec3 e = s.emission_enabled ? srgb3(s.emission) * s.emission_energy : glm::vec3(0.0f);
    glUniform3f(p.emission, e.r, e.g, e.b);
  } else {
    const auto& sm = static_cast<const ShaderMaterial&>(m);
    const auto& values = sm.values();
    // Values and locations pair up by index, and the shorter list ends the loop: 3 values against
    // 2 locations set 2.
    for (size_t i = 0; i < values.size() && i < p.user.size(); ++i) set_uniform_value(p.user[i], values[i]);
  }
}

// Sets both states on every draw, so nothing carries over from the item before.
void GlRenderer::Impl::apply_state(const MaterialFlags& f, bool alpha_pass) {
  if (f.both_faces) glDisable(GL_CULL_FACE);
  else glEnable(GL_CULL_FACE);
  // A blended surface in the transparent pass writes no depth, or it would cut away surfaces
  // behind it that are drawn later. An item in that pass without alpha_blend still writes when
  // depth_write is set.
  glDepthMask(f.depth_write && !(alpha_pass && f.alpha_blend) ? GL_TRUE : GL_FALSE);
}

// Turns the item into variant bits, fetches the matching program, then sets uniforms, state and
// geometry in that order. Labels leave first, before the mesh and material pointers are followed.
// An item dropped by an early return is not counted as a draw call.
void GlRenderer::Impl::draw_item(const DrawItem& item, const RenderList& list, bool alpha_pass, RenderStats& stats) {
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
  // All three conditions are needed; a skinned mesh that comes with no joints is drawn as its
  // vertices stand, by the unskinned variant.
  const bool skinned = item.kind == DrawItem::Kind::Mesh && item.joint_count > 0 && mesh.is_skinned();
  if (skinned) variant |= Skinned;
  GLuint vao = gs.vao;
  int instances = 0;
  if (item.kind == DrawItem::Kind::MultiMesh) {
    variant |= Instanced;
    GpuBatch& b = upload(*item.multimesh, mesh, gm);
    // A batch has its own vertex array for each surface, used in place of the mesh's plain one.
    vao = b.vaos[item.surface];
    instances = item.multimesh->visible_instance_count();
    // An empty batch has to stop here: with instances at 0 the code below would take the plain
    // branch and draw the mesh once.
    if (instances <= 0) return;
  }
  const Program& p = program_for(shader, variant);
  if (p.failed) return;
  // glUniform calls write to the program in use, so this precedes all the setters.
  glUseProgram(p.id);
  set_frame_uniforms(p, list);
  set_point_light_uniforms(p, item, list);
  const glm::mat4 model = item.world.to_mat4();
  glUniformMatrix4fv(p.model, 1, GL_FALSE, &model[0][0]);
  if (skinned) {
    // The base is where this item's run starts among the joint rows uploaded at the start of the
    // frame.
    glUniform1i(p.joint_base, GLint(item.joint_base));
    glUniform1i(p.joint_count, GLint(item.joint_count));
  }
  set_material_uniforms(p, mat);
  apply_state(mat.flags, alpha_pass);
  glBindVertexArray(vao);
  if (instances > 0) {
    // The null pointer is an offset of 0 into the index buffer recorded in the vertex array.
    if (gs.indexed) glDrawElementsInstanced(GL_TRIANGLES, gs.count, GL_UNSIGNED_INT, nullptr, instances);
    else glDrawArraysInstanced(GL_TRIANGLES, 0, gs.count, instances);
    stats.instances += instances;
  } else {
    if (gs.indexed) glDrawElements(GL_TRIANGLES, gs.count, GL_UNSIGNED_INT, nullptr);
    else glDrawArrays(GL_TRIANGLES, 0, gs.count);
  }
  ++draw_calls;
}

// Relies on render having set blending on and depth and culling off, as the material's own flags
// are not applied here. No camera, light or fog uniforms are set, only the screen size and the
// material's values.
void GlRenderer::Impl::draw_backdrop(const BackdropRect& b, const RenderList& list) {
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

}  // namespace engine
