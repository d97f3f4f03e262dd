// Camera-facing text: the quads are placed in world space on the CPU; this
// stage only projects them and passes the atlas coordinates on.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;

uniform mat4 u_view;
uniform mat4 u_projection;

out vec2 v_uv;

void main() {
  v_uv = a_uv;
  gl_Position = u_projection * u_view * vec4(a_position, 1.0);
}
