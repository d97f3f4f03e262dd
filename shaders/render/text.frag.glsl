// Text from the glyph atlas (coverage in the red channel), with an optional
// outline taken from the largest coverage in a ring around the pixel.
in vec2 v_uv;

uniform sampler2D u_atlas;
uniform vec4 u_color;          // linear
uniform vec4 u_outline_color;  // linear
uniform float u_outline;       // atlas pixels, 0 for none
uniform vec2 u_atlas_texel;

out vec4 frag_color;

void main() {
  float a = texture(u_atlas, v_uv).r;
  float o = 0.0;
  if (u_outline > 0.0) {
    for (int i = 0; i < 8; ++i) {
      float ang = float(i) * 0.785398;
      vec2 d = vec2(cos(ang), sin(ang)) * u_outline * u_atlas_texel;
      o = max(o, texture(u_atlas, v_uv + d).r);
    }
  }
  vec4 fill = vec4(u_color.rgb, u_color.a * a);
  vec4 line = vec4(u_outline_color.rgb, u_outline_color.a * o);
  frag_color = mix(line, fill, a);
  if (frag_color.a <= 0.003) discard;
}
