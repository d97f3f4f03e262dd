// A full-screen rectangle behind the 3D scene: the material's fragment()
// paints ALBEDO and ALPHA from UV (0..1 from the bottom-left), FRAGCOORD and
// SCREEN_SIZE. Without a hook it paints nothing.
in vec2 v_uv;

uniform vec2 u_screen_size;

out vec4 frag_color;

vec2 UV;
vec4 FRAGCOORD;
vec2 SCREEN_SIZE;
vec3 ALBEDO;
float ALPHA;

//USER_CODE

void main() {
  UV = v_uv;
  FRAGCOORD = gl_FragCoord;
  SCREEN_SIZE = u_screen_size;
  ALBEDO = vec3(0.0);
  ALPHA = 0.0;
#ifdef HAS_FRAGMENT_HOOK
  fragment();
#endif
  frag_color = vec4(ALBEDO, ALPHA);
}
