// The GL renderer's uploads: meshes into vertex arrays and buffers, the batches'
// instance data beside them, the frame's joint palette into its texture, and
// the freeing of copies unused for a while.
#include "engine/render/gl/GlApi.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/render/Mesh.h"
#include "engine/render/MultiMesh.h"
#include "engine/render/gl/GlRendererParts.h"

namespace engine {
namespace {

constexpr uint64_t GPU_IDLE_FRAMES = 180;  // GPU copies unused this long are freed

}  // namespace

// Describes the mesh vertex to whichever vertex array and GL_ARRAY_BUFFER are bound, so both must
// be bound first. The locations 0 to 5 have to match the mesh vertex shader; the per-instance
// attributes start at 6. All members are read as floats, the joint indices included.
void GlRenderer::Impl::bind_vertex_layout() {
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

// Resets the surface to empty, so freeing it a second time does nothing.
void GlRenderer::Impl::free_surface(GpuSurface& s) {
  if (s.vao) glDeleteVertexArrays(1, &s.vao);
  if (s.vbo) glDeleteBuffers(1, &s.vbo);
  if (s.ibo) glDeleteBuffers(1, &s.ibo);
  s = GpuSurface{};
}

// Returns the GPU copy of the mesh, brought up to date. It takes one of three ways: nothing to do,
// refilling the existing buffers, or rebuilding every surface.
GpuMesh& GlRenderer::Impl::upload(const Mesh& mesh) {
  GpuMesh& g = meshes[mesh.serial()];
  // Stamped before the early return, so that a mesh which never changes still counts as used and
  // is not purged.
  g.last_frame = frame;
  if (g.version == mesh.version() && g.surfaces.size() == mesh.surface_count()) return g;
  // Vertices rewritten in place (a mesh remade every frame) refill the
  // buffers they already have: no new objects, and the driver may orphan.
  bool refill = g.version != 0 && g.surfaces.size() == mesh.surface_count();
  // A vertex array made without an index buffer cannot take one by a refill, and the reverse holds
  // too, so one surface that changed its kind sends the whole mesh to the rebuild below.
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
        // The index buffer binding belongs to the vertex array, so binding the array is what
        // selects the right buffer for the upload.
        glBindVertexArray(s.vao);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(src.indices.size() * sizeof(uint32_t)), src.indices.data(),
                     GL_DYNAMIC_DRAW);
        glBindVertexArray(0);
      }
      // The vertex and index counts may differ from last time, since glBufferData gives the buffer
      // new storage of the new size.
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
    // Bound first, so that the layout and the index buffer set below are recorded in it.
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
    // Unbound so that a later index buffer binding does not change this surface's array.
    glBindVertexArray(0);
  }
  g.version = mesh.version();
  return g;
}

// Expects gm to be the current copy of mesh, as returned by the other upload. The instance data
// and the vertex arrays are refreshed separately, because moving instances is no reason to rebuild
// the arrays.
GpuBatch& GlRenderer::Impl::upload(const MultiMesh& mm, const Mesh& mesh, GpuMesh& gm) {
  GpuBatch& b = batches[mm.serial()];
  b.last_frame = frame;
  if (!b.instance_vbo) glGenBuffers(1, &b.instance_vbo);
  // The arrays hold the names of the mesh's buffers, which a rebuild of the mesh deletes. A mere
  // refill also changes the version and so rebuilds them too.
  const bool mesh_changed =
      b.mesh_serial != mesh.serial() || b.mesh_version != gm.version || b.vaos.size() != gm.surfaces.size();
  glBindBuffer(GL_ARRAY_BUFFER, b.instance_vbo);
  if (b.version != mm.version() || mesh_changed) {
    // Room is made for all instances but only the visible ones are copied, so raising the visible
    // count later needs no new storage.
    const size_t floats = size_t(mm.visible_instance_count()) * MultiMesh::FLOATS_PER_INSTANCE;
    const size_t total = mm.buffer().size();
    // The storage only grows; a batch that shrinks keeps its larger buffer.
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
      // Order matters: each attribute takes its data from the buffer bound when it is described,
      // so the mesh's buffer comes before the layout and the instance buffer after it.
      glBindBuffer(GL_ARRAY_BUFFER, gm.surfaces[i].vbo);
      bind_vertex_layout();
      if (gm.surfaces[i].ibo) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gm.surfaces[i].ibo);
      glBindBuffer(GL_ARRAY_BUFFER, b.instance_vbo);
      const GLsizei stride = MultiMesh::FLOATS_PER_INSTANCE * sizeof(float);
      // Five vec4 attributes at locations 6 to 10, at byte offsets 0, 16, 32, 48 and 64 within an
      // instance.
      for (GLuint a = 0; a < 5; ++a) {
        glEnableVertexAttribArray(6 + a);
        glVertexAttribPointer(6 + a, 4, GL_FLOAT, GL_FALSE, stride,
                              // NOLINTNEXTLINE(performance-no-int-to-ptr): a buffer offset, as above
                              reinterpret_cast<void*>(size_t(a) * 4 * sizeof(float)));
        // Moves the attribute on once per instance instead of once per vertex.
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
void GlRenderer::Impl::upload_joints(const std::vector<glm::vec4>& rows) {
  if (rows.empty()) return;
  // Rounded up: 2500 rows need 3 lines, uploaded below as 2 whole ones and a part of 452 texels.
  const int lines = int((rows.size() + JOINT_TEXTURE_WIDTH - 1) / JOINT_TEXTURE_WIDTH);
  if (!joint_texture) glGenTextures(1, &joint_texture);
  glActiveTexture(GL_TEXTURE0 + JOINT_TEXTURE_UNIT);
  glBindTexture(GL_TEXTURE_2D, joint_texture);
  if (lines > joint_lines) {
    // At least doubling keeps a slowly growing palette from reallocating each frame: with room for
    // 3 lines, a need for 4 makes 6. The old contents are lost, which is harmless as the whole
    // palette is written again right after.
    joint_lines = std::max(lines, joint_lines * 2);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, JOINT_TEXTURE_WIDTH, joint_lines, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // The alignment is global GL state that other uploads may have changed, so it is set here.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const int whole = int(rows.size() / JOINT_TEXTURE_WIDTH);
  const int rest = int(rows.size() % JOINT_TEXTURE_WIDTH);
  if (whole > 0) glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, JOINT_TEXTURE_WIDTH, whole, GL_RGBA, GL_FLOAT, &rows[0][0]);
  if (rest > 0)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, whole, rest, 1, GL_RGBA, GL_FLOAT,
                    &rows[size_t(whole) * JOINT_TEXTURE_WIDTH][0]);
  // Other code binds its textures on unit 0 and would otherwise replace the joint texture.
  glActiveTexture(GL_TEXTURE0);
}

// Frees copies that no upload has stamped for more than GPU_IDLE_FRAMES frames: one last used in
// frame 100 survives frame 280 and goes in frame 281. If it is needed again, upload builds it
// afresh.
void GlRenderer::Impl::purge_idle() {
  for (auto it = meshes.begin(); it != meshes.end();) {
    if (frame - it->second.last_frame > GPU_IDLE_FRAMES) {
      for (auto& s : it->second.surfaces) free_surface(s);
      // erase returns the next entry, so the iterator is advanced only in the other branch.
      it = meshes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = batches.begin(); it != batches.end();) {
    if (frame - it->second.last_frame > GPU_IDLE_FRAMES) {
      for (GLuint v : it->second.vaos) glDeleteVertexArrays(1, &v);
      // A batch owns its arrays and instance buffer; the vertex and index buffers belong to the
      // mesh entry and are freed there.
      glDeleteBuffers(1, &it->second.instance_vbo);
      it = batches.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace engine
