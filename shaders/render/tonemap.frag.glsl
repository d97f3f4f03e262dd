// Tone mapping of the HDR picture: linear or filmic (a Hable curve with an
// exposure bias of 2, scaled so that `white` maps to 1), then sRGB encoding.
in vec2 v_uv;

uniform sampler2D u_hdr;
uniform int u_mode;  // 0 linear, 1 filmic
uniform float u_exposure;
uniform float u_white;

out vec4 frag_color;

vec3 hable(vec3 x) {
  const float A = 0.22, B = 0.30, C = 0.10, D = 0.20, E = 0.01, F = 0.30;
  return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

vec3 linear_to_srgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

void main() {
  vec3 c = max(texture(u_hdr, v_uv).rgb * u_exposure, vec3(0.0));
  if (u_mode == 1) {
    const float bias = 2.0;
    float w = max(u_white, 0.001) * bias;
    c = hable(c * bias) / hable(vec3(w));
  }
  frag_color = vec4(linear_to_srgb(c), 1.0);
}
