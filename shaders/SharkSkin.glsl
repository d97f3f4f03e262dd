// The shark's skin: its painted vertex colours (dark back, pale belly) times
// the tint of its form, slightly glossy.
uniform vec3 color_tint = vec3(1.0, 1.0, 1.0);

@fragment
void fragment() {
  ALBEDO = COLOR.rgb * color_tint;
  ROUGHNESS = 0.48;
  float rim = 1.0 - clamp(dot(normalize(NORMAL), normalize(VIEW_DIR)), 0.0, 1.0);
  EMISSION = color_tint * 0.06 * rim * rim;
}
