// The renderer's vertex stage for every mesh surface. Variants by define:
//   SKINNED    blends up to four joints of the skin: the draw's joint
//              matrices are in the frame's joint texture from joint
//              u_joint_base on (three rows each, a texel a row,
//              JOINT_TEXTURE_WIDTH texels a line); a joint past
//              u_joint_count is the identity
//   INSTANCED  reads the per-instance transform rows, colour and custom data
//   HAS_VERTEX_HOOK  runs the material's vertex() on the built-ins below
// The loader puts the version line, the defines and the material's own code
// (at USER_CODE) in front of main.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in vec4 a_joints;
layout(location = 5) in vec4 a_weights;
#ifdef INSTANCED
layout(location = 6) in vec4 a_instance_row0;
layout(location = 7) in vec4 a_instance_row1;
layout(location = 8) in vec4 a_instance_row2;
layout(location = 9) in vec4 a_instance_color;
layout(location = 10) in vec4 a_instance_custom;
#endif

uniform mat4 u_model;
uniform mat4 u_view;
uniform mat4 u_projection;
#ifdef SKINNED
uniform highp sampler2D u_joint_texture;
uniform int u_joint_base;
uniform int u_joint_count;

vec4 joint_row(int joint, int row) {
  int i = 3 * (u_joint_base + joint) + row;
  return texelFetch(u_joint_texture, ivec2(i % JOINT_TEXTURE_WIDTH, i / JOINT_TEXTURE_WIDTH), 0);
}
#endif

out vec3 v_world_position;
out vec3 v_world_normal;
out vec4 v_color;
out vec2 v_uv;
out vec4 v_custom;
out float v_view_depth;  // distance in front of the camera, for the fog

vec3 VERTEX;
vec3 NORMAL;
vec4 COLOR;
vec2 UV;
vec4 INSTANCE_CUSTOM;
int INSTANCE_ID;
mat4 MODEL_MATRIX;
mat4 VIEW_MATRIX;
mat4 PROJECTION_MATRIX;

vec3 rows_point(vec4 r0, vec4 r1, vec4 r2, vec3 p) {
  vec4 q = vec4(p, 1.0);
  return vec3(dot(r0, q), dot(r1, q), dot(r2, q));
}
vec3 rows_dir(vec4 r0, vec4 r1, vec4 r2, vec3 d) {
  vec4 q = vec4(d, 0.0);
  return vec3(dot(r0, q), dot(r1, q), dot(r2, q));
}

//USER_CODE

void main() {
  VERTEX = a_position;
  NORMAL = a_normal;
  COLOR = a_color;
  UV = a_uv;
  INSTANCE_CUSTOM = vec4(0.0);
  INSTANCE_ID = gl_InstanceID;
  MODEL_MATRIX = u_model;
  VIEW_MATRIX = u_view;
  PROJECTION_MATRIX = u_projection;
#ifdef SKINNED
  vec3 skinned_position = vec3(0.0);
  vec3 skinned_normal = vec3(0.0);
  float total = 0.0;
  for (int k = 0; k < 4; ++k) {
    float w = a_weights[k];
    if (w <= 0.0) continue;
    int j = int(a_joints[k] + 0.5);
    vec4 r0 = vec4(1.0, 0.0, 0.0, 0.0);
    vec4 r1 = vec4(0.0, 1.0, 0.0, 0.0);
    vec4 r2 = vec4(0.0, 0.0, 1.0, 0.0);
    if (j >= 0 && j < u_joint_count) {
      r0 = joint_row(j, 0);
      r1 = joint_row(j, 1);
      r2 = joint_row(j, 2);
    }
    skinned_position += w * rows_point(r0, r1, r2, VERTEX);
    skinned_normal += w * rows_dir(r0, r1, r2, NORMAL);
    total += w;
  }
  if (total > 0.0) {
    VERTEX = skinned_position / total;
    NORMAL = skinned_normal;
  }
#endif
#ifdef INSTANCED
  COLOR *= a_instance_color;
  INSTANCE_CUSTOM = a_instance_custom;
#endif
#ifdef HAS_VERTEX_HOOK
  vertex();
#endif
  vec3 local_position = VERTEX;
  vec3 local_normal = NORMAL;
#ifdef INSTANCED
  local_position = rows_point(a_instance_row0, a_instance_row1, a_instance_row2, local_position);
  local_normal = rows_dir(a_instance_row0, a_instance_row1, a_instance_row2, local_normal);
#endif
  vec4 world = MODEL_MATRIX * vec4(local_position, 1.0);
  v_world_position = world.xyz;
  // Normals through the inverse transpose keep non-uniform scales right.
  v_world_normal = transpose(inverse(mat3(MODEL_MATRIX))) * local_normal;
  v_color = COLOR;
  v_uv = UV;
  v_custom = INSTANCE_CUSTOM;
  vec4 view_position = VIEW_MATRIX * world;
  v_view_depth = -view_position.z;
  gl_Position = PROJECTION_MATRIX * view_position;
}
