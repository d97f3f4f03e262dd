#pragma flags unshaded alpha no_depth_write
// One blood cloud on a camera-facing quad. Per instance: life fraction, seed,
// opacity (INSTANCE_CUSTOM x, y, z). A lumpy soft disc that thins and spreads
// as it ages; the seed gives each cloud its own lobes.
uniform bool gentle = false;
uniform int detail_level = 2;

float lobes(vec2 p, float seed) {
  float a = atan(p.y, p.x);
  float n = 0.5 + 0.5 * sin(a * 3.0 + seed * 17.0);
  n += 0.5 * (0.5 + 0.5 * sin(a * 5.0 - seed * 29.0));
  return n / 1.5;
}

@fragment
void fragment() {
  float life = clamp(INSTANCE_CUSTOM.x, 0.0, 1.0);
  float seed = INSTANCE_CUSTOM.y;
  float opacity = INSTANCE_CUSTOM.z;
  vec2 p = UV * 2.0 - vec2(1.0);
  float r = length(p);
  float edge = 0.72 + 0.22 * lobes(p, seed);
  if (detail_level >= 2 && !gentle) edge += 0.06 * sin(r * 9.0 + seed * 40.0 + life * 3.0);
  float body = 1.0 - smoothstep(edge * 0.35, edge, r);
  if (detail_level >= 1) body *= 0.8 + 0.2 * (1.0 - smoothstep(0.0, edge * 0.6, r));
  float fade = (1.0 - life * life) * smoothstep(0.0, 0.06, life + 0.02);
  vec3 red = mix(vec3(0.42, 0.015, 0.02), vec3(0.22, 0.01, 0.015), life);
  ALBEDO = red * COLOR.rgb;
  ALPHA = clamp(body * fade * opacity * COLOR.a, 0.0, 1.0);
}
