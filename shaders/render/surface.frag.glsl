// The renderer's fragment stage for every mesh surface. Variants by define:
//   STANDARD   the renderer's own material (albedo, vertex colours,
//              roughness, metallic, specular, emission from uniforms)
//   HAS_FRAGMENT_HOOK  a shader material's fragment() sets the outputs
//   UNSHADED   the colour is ALBEDO + EMISSION with no lighting
// Lit surfaces take the ambient light, up to two directional lights and up to
// MAX_POINT_LIGHTS point lights (each fading to nothing at its range as
// (1 - d / range)^attenuation): Lambert diffuse and a normalised Blinn-Phong
// highlight whose width follows the roughness. Every surface, unshaded or
// not, then goes into the depth fog (exp(-density * depth) of its colour
// stays). Colours are linear; tone mapping comes later.
in vec3 v_world_position;
in vec3 v_world_normal;
in vec4 v_color;
in vec2 v_uv;
in vec4 v_custom;
in float v_view_depth;

uniform vec3 u_ambient;
uniform int u_light_count;
uniform vec3 u_light_direction[2];
uniform vec3 u_light_color[2];
uniform int u_point_count;
uniform vec3 u_point_position[MAX_POINT_LIGHTS];
uniform vec3 u_point_color[MAX_POINT_LIGHTS];
uniform float u_point_range[MAX_POINT_LIGHTS];
uniform float u_point_attenuation[MAX_POINT_LIGHTS];
uniform vec3 u_fog_color;
uniform float u_fog_density;  // 0: no fog
uniform vec3 u_camera_position;
uniform vec2 u_screen_size;
#ifdef STANDARD
uniform vec4 u_albedo;
uniform int u_vertex_color_mode;  // 0 ignored, 1 linear, 2 sRGB
uniform float u_roughness;
uniform float u_metallic;
uniform float u_specular;
uniform vec3 u_emission;
#endif

out vec4 frag_color;

vec4 COLOR;
vec2 UV;
vec3 NORMAL;
vec3 WORLD_POSITION;
vec3 VIEW_DIR;
vec4 INSTANCE_CUSTOM;
vec4 FRAGCOORD;
vec2 SCREEN_SIZE;
vec3 ALBEDO;
float ALPHA;
vec3 EMISSION;
float ROUGHNESS;
float METALLIC;

// Diffuse and highlight of one light arriving along l (toward the light).
vec3 light_term(vec3 l, vec3 diffuse_color, vec3 f0, float shininess, float rough) {
  float ndl = max(dot(NORMAL, l), 0.0);
  vec3 h = normalize(l + VIEW_DIR);
  float spec = pow(max(dot(NORMAL, h), 0.0), shininess) * (shininess + 8.0) / 25.1327;
  return ndl * (diffuse_color + f0 * spec * (1.0 - rough * 0.7));
}

vec3 srgb_to_linear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

//USER_CODE

void main() {
  COLOR = v_color;
  UV = v_uv;
  vec3 n = v_world_normal;
  NORMAL = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 0.0, 1.0);
  if (!gl_FrontFacing) NORMAL = -NORMAL;
  WORLD_POSITION = v_world_position;
  VIEW_DIR = normalize(u_camera_position - v_world_position);
  INSTANCE_CUSTOM = v_custom;
  FRAGCOORD = gl_FragCoord;
  SCREEN_SIZE = u_screen_size;
  ALBEDO = COLOR.rgb;
  ALPHA = COLOR.a;
  EMISSION = vec3(0.0);
  ROUGHNESS = 1.0;
  METALLIC = 0.0;
  float specular_level = 0.5;
#ifdef STANDARD
  vec4 vc = vec4(1.0);
  if (u_vertex_color_mode == 1) vc = COLOR;
  if (u_vertex_color_mode == 2) vc = vec4(srgb_to_linear(COLOR.rgb), COLOR.a);
  ALBEDO = u_albedo.rgb * vc.rgb;
  ALPHA = u_albedo.a * vc.a;
  ROUGHNESS = u_roughness;
  METALLIC = u_metallic;
  EMISSION = u_emission;
  specular_level = u_specular;
#endif
#ifdef HAS_FRAGMENT_HOOK
  fragment();
#endif
#ifdef UNSHADED
  frag_color = vec4(ALBEDO + EMISSION, ALPHA);
#else
  float rough = clamp(ROUGHNESS, 0.02, 1.0);
  float metal = clamp(METALLIC, 0.0, 1.0);
  vec3 diffuse_color = ALBEDO * (1.0 - metal);
  vec3 f0 = mix(vec3(0.08 * specular_level), ALBEDO, metal);
  float shininess = exp2(11.0 * (1.0 - rough)) + 1.0;
  vec3 light = diffuse_color * u_ambient;
  for (int i = 0; i < 2; ++i) {
    if (i >= u_light_count) break;
    light += u_light_color[i] * light_term(-u_light_direction[i], diffuse_color, f0, shininess, rough);
  }
  for (int i = 0; i < MAX_POINT_LIGHTS; ++i) {
    if (i >= u_point_count) break;
    vec3 to_light = u_point_position[i] - WORLD_POSITION;
    float d = length(to_light);
    float range = max(u_point_range[i], 0.0001);
    if (d >= range) continue;
    float fade = pow(1.0 - d / range, u_point_attenuation[i]);
    vec3 l = d > 0.0001 ? to_light / d : NORMAL;
    light += u_point_color[i] * fade * light_term(l, diffuse_color, f0, shininess, rough);
  }
  frag_color = vec4(light + EMISSION, ALPHA);
#endif
  if (u_fog_density > 0.0) {
    float fog = 1.0 - exp(-u_fog_density * max(v_view_depth, 0.0));
    frag_color.rgb = mix(frag_color.rgb, u_fog_color, fog);
  }
}
