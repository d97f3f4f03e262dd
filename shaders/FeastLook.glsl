// The feast-mode look that replaces a creature's own materials: its vertex
// colours washed gold, a glowing rim and a slow pulse; calmer with reduced
// effects.
uniform bool gentle = false;
uniform float feast_clock = 0.0;

@fragment
void fragment() {
  vec3 gold = vec3(1.0, 0.64, 0.16);
  float rim = 1.0 - clamp(dot(normalize(NORMAL), normalize(VIEW_DIR)), 0.0, 1.0);
  rim = rim * rim;
  float pulse = gentle ? 0.5 : 0.5 + 0.5 * sin(feast_clock * 5.0 + WORLD_POSITION.x * 0.6);
  ALBEDO = mix(COLOR.rgb, gold, 0.45);
  EMISSION = gold * (0.18 + 0.22 * pulse + 0.6 * rim);
  ROUGHNESS = 0.5;
}
