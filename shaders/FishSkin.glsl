// Every fish of every species batch: a swim wave down the body (the fish faces
// +x, so its tail is toward -x), its speed quickening the beat, and a warm
// shimmer while feast mode runs.
uniform float clock = 0.0;
uniform bool feast_active = false;
uniform bool feast_gentle = false;

varying float v_tail;

@vertex
void vertex() {
  float phase = INSTANCE_CUSTOM.x * 6.2831853;
  float speed = clamp(INSTANCE_CUSTOM.y, 0.0, 1.0);
  // 0 over the head, 1 at the tail tip: the fish models are one unit long at
  // scale 1, nose at x 0.5, tail fin tip at x -0.5.
  float tail = clamp((0.3 - VERTEX.x) / 0.8, 0.0, 1.0);
  float beat = clock * (5.0 + 7.0 * speed) + phase;
  VERTEX.z += sin(beat - VERTEX.x * 4.8) * (0.03 + 0.06 * speed) * tail * tail;
  v_tail = tail;
}

@fragment
void fragment() {
  ALBEDO = COLOR.rgb;
  ROUGHNESS = 0.55;
  if (feast_active) {
    float pulse = feast_gentle ? 0.5 : 0.5 + 0.5 * sin(clock * 6.0 + v_tail * 4.0);
    vec3 gold = vec3(1.0, 0.62, 0.18);
    ALBEDO = mix(ALBEDO, gold, 0.35);
    EMISSION = gold * (0.12 + 0.25 * pulse);
  }
}
