#pragma flags unshaded
// The water behind the 3D scene, painted on a full-screen rectangle: sky
// above the surface line, a region-tinted gradient that darkens with depth
// below it, light bands and rays at higher detail, and a red edge when the
// shark starves.
uniform float water_y = -0.6;
uniform int detail_level = 2;
uniform bool gentle = false;
uniform float depth = 0.23;
uniform vec3 region_surface = vec3(0.1412, 0.4824, 0.5373);
uniform vec3 region_deep = vec3(0.0314, 0.1569, 0.2118);
uniform float hunger_ratio = 1.0;
uniform vec2 travel = vec2(140.0, -28.0);
uniform vec2 view_span = vec2(80.0, 45.0);

vec3 to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }

float band(float v) { return 0.5 + 0.5 * sin(v); }

@fragment
void fragment() {
  vec2 world = travel + (UV - vec2(0.5)) * view_span;
  float below = water_y - world.y;  // metres under the surface (negative in the air)
  vec3 surface = to_linear(region_surface);
  vec3 deep = to_linear(region_deep);
  float sink = clamp(depth, 0.0, 0.93);
  vec3 colour;
  if (below < 0.0) {
    // Sky: pale near the horizon, deeper blue higher up.
    float h = clamp(-below / 60.0, 0.0, 1.0);
    colour = mix(to_linear(vec3(0.78, 0.90, 0.93)), to_linear(vec3(0.36, 0.62, 0.84)), h);
  } else {
    float t = clamp(below / 90.0 + sink * 0.55, 0.0, 1.0);
    colour = mix(surface, deep, t);
    float contrast = gentle ? 0.45 : 1.0;
    if (detail_level >= 1) {
      // Soft light bands drifting with the camera.
      float b = band(world.x * 0.21 + world.y * 0.13) * band(world.x * 0.07 - world.y * 0.19 + 1.7);
      colour += surface * b * 0.10 * (1.0 - t) * contrast;
    }
    if (detail_level >= 2) {
      // Slanted light rays from the surface, fading with depth.
      float r = pow(band(world.x * 0.35 + below * 0.12), 6.0);
      colour += vec3(0.10, 0.14, 0.13) * r * clamp(1.0 - below / 40.0, 0.0, 1.0) * contrast;
    }
    if (detail_level >= 3) {
      float fleck = pow(band(world.x * 1.7 + world.y * 2.3) * band(world.x * 2.9 - world.y * 1.1), 12.0);
      colour += vec3(0.05) * fleck * (1.0 - t) * contrast;
    }
    // A bright line just under the surface.
    colour += surface * 0.35 * clamp(1.0 - below / 0.8, 0.0, 1.0);
  }
  // Starving: the picture's edges turn red as hunger runs out.
  float starving = clamp(1.0 - hunger_ratio / 0.35, 0.0, 1.0);
  vec2 edge = abs(UV - vec2(0.5)) * 2.0;
  float vignette = clamp(max(edge.x, edge.y) - 0.55, 0.0, 1.0) / 0.45;
  colour = mix(colour, to_linear(vec3(0.45, 0.05, 0.06)), starving * vignette * 0.6);
  ALBEDO = colour;
  ALPHA = 1.0;
}
