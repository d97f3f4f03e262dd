/*
 * Turns shader text into a read-only Shader and converts uniform values between types. load_file
 * reads the text and hands it to from_source, which sorts it line by line into a common, a vertex
 * and a fragment part and takes flags and uniform defaults out on the way. A default starts from
 * zero_uniform and is then read by parse_default. For compiling, glsl_prologue gives the opening
 * lines and stage_common the shared part as one stage needs it. The serial counter is the only
 * state that shaders share.
 */
#include "engine/render/Shader.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

// Starts at 1, so it does not hand out the 0 a Shader is constructed with. Atomic, so shaders
// parsed on different threads get different serials.
std::atomic<uint64_t> g_shader_serial{1};

// isspace is undefined for negative values, hence the casts to unsigned char. The result still
// points into the caller's text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Takes the whole of s or fails: "+1.5f" is cut to "1.5" and accepted, while "1.5x" leaves p short
// of end and is refused.
bool parse_float(std::string_view s, float& out) {
  s = trim(s);
  if (s.empty()) return false;
  // from_chars for float takes no leading '+' and no suffix.
  if (s.front() == '+') s.remove_prefix(1);
  if (!s.empty() && (s.back() == 'f' || s.back() == 'F')) s.remove_suffix(1);
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

int component_count(UniformType t) {
  switch (t) {
    case UniformType::Vec2:
      return 2;
    case UniformType::Vec3:
      return 3;
    case UniformType::Vec4:
      return 4;
    case UniformType::Mat4:
      return 16;
    default:
      return 1;
  }
}

// A default written as a number, true/false or typeN(a, b, ...).
bool parse_default(std::string_view text, UniformType type, UniformValue& out) {
  text = trim(text);
  if (text == "true" || text == "false") return coerce_uniform(text == "true", type, out);
  const size_t open = text.find('(');
  std::vector<float> values;
  if (open != std::string_view::npos) {
    if (text.back() != ')') return false;
    // For "vec3(1, 2, 3)", 13 characters with the bracket at index 4, this takes 7 characters from
    // index 5 on: "1, 2, 3".
    std::string_view args = text.substr(open + 1, text.size() - open - 2);
    while (!args.empty()) {
      const size_t comma = args.find(',');
      float v = 0;
      if (!parse_float(args.substr(0, comma), v)) return false;
      values.push_back(v);
      if (comma == std::string_view::npos) break;
      args.remove_prefix(comma + 1);
    }
  } else {
    float v = 0;
    if (!parse_float(text, v)) return false;
    values.push_back(v);
  }
  const int n = component_count(type);
  if (values.empty()) return false;
  // One number serves all components: "vec3(0.5)" and a plain "0.5" both give a vec3 of (0.5, 0.5,
  // 0.5). Otherwise the count must match, so two numbers for a vec3 are refused.
  if (int(values.size()) != n && values.size() != 1) return false;
  auto at = [&](int i) { return values.size() == 1 ? values[0] : values[size_t(i)]; };
  switch (type) {
    case UniformType::Float:
      out = at(0);
      return true;
    case UniformType::Int:
      out = int(at(0));
      // A default with a fraction, such as 2.5, is refused here, though coerce_uniform would cut
      // it to 2. out is already written by then, so it counts only when the result is true.
      return at(0) == float(int(at(0)));
    case UniformType::Bool:
      out = at(0) != 0.0f;
      return true;
    case UniformType::Vec2:
      out = glm::vec2(at(0), at(1));
      return true;
    case UniformType::Vec3:
      out = glm::vec3(at(0), at(1), at(2));
      return true;
    case UniformType::Vec4:
      out = glm::vec4(at(0), at(1), at(2), at(3));
      return true;
    case UniformType::Mat4: {
      glm::mat4 m(1.0f);
      // A single number fills just the diagonal, so 1 gives the identity. Sixteen are read column
      // by column, as GLSL does: the sixth, i = 5, lands in column 1, row 1.
      if (values.size() == 1) m = glm::mat4(values[0]);
      else
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = values[size_t(i)];
      out = m;
      return true;
    }
  }
  return false;
}

bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Replaces the whole word `from` by `to` (not inside longer identifiers).
std::string replace_word(const std::string& src, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(src.size());
  size_t i = 0;
  while (i < src.size()) {
    // compare stops at the end of src, so a short tail simply does not match. Neither neighbour
    // may be an identifier character: "varying vec2 v" changes, "my_varying" does not.
    if (src.compare(i, from.size(), from) == 0 && (i == 0 || !is_ident_char(src[i - 1])) &&
        (i + from.size() >= src.size() || !is_ident_char(src[i + from.size()]))) {
      out += to;
      i += from.size();
    } else {
      out += src[i++];
    }
  }
  return out;
}

}  // namespace

bool parse_uniform_type(std::string_view w, UniformType& out) {
  if (w == "float") out = UniformType::Float;
  else if (w == "int") out = UniformType::Int;
  else if (w == "bool") out = UniformType::Bool;
  else if (w == "vec2") out = UniformType::Vec2;
  else if (w == "vec3") out = UniformType::Vec3;
  else if (w == "vec4") out = UniformType::Vec4;
  else if (w == "mat4") out = UniformType::Mat4;
  else return false;
  return true;
}

UniformValue zero_uniform(UniformType type) {
  switch (type) {
    case UniformType::Float:
      return 0.0f;
    case UniformType::Int:
      return 0;
    case UniformType::Bool:
      return false;
    case UniformType::Vec2:
      return glm::vec2(0.0f);
    case UniformType::Vec3:
      return glm::vec3(0.0f);
    case UniformType::Vec4:
      return glm::vec4(0.0f);
    // A matrix starts as the identity, not as all zeros, so a material that sets nothing leaves
    // vectors unchanged by it.
    case UniformType::Mat4:
      return glm::mat4(1.0f);
  }
  return 0.0f;
}

bool coerce_uniform(const UniformValue& value, UniformType type, UniformValue& out) {
  // Scalars convert among float, int and bool; vectors among vec2/3/4 (a vec3
  // taken as vec4 gets alpha 1; extra components are cut).
  auto scalar = [&](float& s) {
    if (auto* f = std::get_if<float>(&value)) s = *f;
    else if (auto* i = std::get_if<int>(&value)) s = float(*i);
    else if (auto* b = std::get_if<bool>(&value)) s = *b ? 1.0f : 0.0f;
    else return false;
    return true;
  };
  // A vector is widened to a vec4 first and the target type cuts what it needs: a vec2 (3, 4)
  // becomes (3, 4, 0, 1), so as a vec3 it is (3, 4, 0).
  auto vector = [&](glm::vec4& v) {
    if (auto* a = std::get_if<glm::vec2>(&value)) v = glm::vec4(*a, 0.0f, 1.0f);
    else if (auto* b = std::get_if<glm::vec3>(&value)) v = glm::vec4(*b, 1.0f);
    else if (auto* c = std::get_if<glm::vec4>(&value)) v = *c;
    else return false;
    return true;
  };
  float s = 0;
  glm::vec4 v(0.0f);
  switch (type) {
    case UniformType::Float:
      if (!scalar(s)) return false;
      out = s;
      return true;
    case UniformType::Int:
      // The range is tested before the cast, since converting a float outside int's range is
      // undefined. 2147483648 is one past the largest int, so the upper bound is exclusive, and
      // the negated test also refuses NaN. Fractions are cut toward zero: 2.9 becomes 2.
      if (!scalar(s) || !(s >= -2147483648.0f && s < 2147483648.0f)) return false;
      out = int(s);
      return true;
    case UniformType::Bool:
      if (!scalar(s)) return false;
      out = s != 0.0f;
      return true;
    case UniformType::Vec2:
      if (!vector(v)) return false;
      out = glm::vec2(v);
      return true;
    case UniformType::Vec3:
      if (!vector(v)) return false;
      out = glm::vec3(v);
      return true;
    case UniformType::Vec4:
      if (!vector(v)) return false;
      out = v;
      return true;
    case UniformType::Mat4:
      if (auto* m = std::get_if<glm::mat4>(&value)) {
        out = *m;
        return true;
      }
      return false;
  }
  return false;
}

std::string glsl_prologue(GlslDialect dialect, ShaderStage stage) {
  if (dialect == GlslDialect::Desktop) return "#version 330 core\n";
  std::string s = "#version 300 es\n";
  // GLSL ES gives float no default precision in fragment shaders, so plain float declarations
  // there would not compile without this.
  if (stage == ShaderStage::Fragment) s += "precision highp float;\nprecision highp int;\n";
  return s;
}

int Shader::uniform_index(std::string_view name) const {
  for (size_t i = 0; i < uniforms_.size(); ++i)
    if (uniforms_[i].name == name) return int(i);
  return -1;
}

std::string Shader::stage_common(ShaderStage stage) const {
  return replace_word(common_, "varying", stage == ShaderStage::Vertex ? "out" : "in");
}

std::shared_ptr<const Shader> Shader::from_source(std::string name, std::string_view text, std::string* error) {
  auto fail = [&](int line, const std::string& why) -> std::shared_ptr<const Shader> {
    if (error) *error = "The shader " + name + " cannot be used (line " + std::to_string(line) + "): " + why + ".";
    return nullptr;
  };
  std::shared_ptr<Shader> shader(new Shader());
  shader->name_ = name;
  shader->serial_ = g_shader_serial.fetch_add(1);
  enum { Common, Vertex, Fragment } section = Common;
  bool seen_vertex = false, seen_fragment = false;
  // Indexed by section, so the order must match the enum: Common, Vertex, Fragment.
  std::string* parts[3] = {&shader->common_, &shader->vertex_, &shader->fragment_};
  int line_no = 0;
  size_t pos = 0;
  // The <= lets an empty text, or the empty line after a final newline, pass through once; pos
  // then becomes text.size() + 1 and ends the loop.
  while (pos <= text.size()) {
    const size_t nl = text.find('\n', pos);
    std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    ++line_no;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = trim(raw);
    if (line == "@vertex") {
      if (seen_vertex) return fail(line_no, "a second @vertex part");
      seen_vertex = true;
      section = Vertex;
      // Stands for the marker's own line and makes the part non-empty, so has_vertex_hook() is
      // true even when nothing follows @vertex.
      parts[1]->append("\n");
      continue;
    }
    if (line == "@fragment") {
      if (seen_fragment) return fail(line_no, "a second @fragment part");
      seen_fragment = true;
      section = Fragment;
      parts[2]->append("\n");
      continue;
    }
    if (line.rfind("#version", 0) == 0) return fail(line_no, "the version line is added by the loader");
    if (line.rfind("#pragma flags", 0) == 0) {
      std::string_view rest = line.substr(13);
      while (!(rest = trim(rest)).empty()) {
        const size_t sp = rest.find_first_of(" \t,");
        const std::string_view word = rest.substr(0, sp);
        if (word == "unshaded") shader->flags_.unshaded = true;
        else if (word == "alpha") shader->flags_.alpha_blend = true;
        else if (word == "both_faces") shader->flags_.both_faces = true;
        else if (word == "no_depth_write") shader->flags_.depth_write = false;
        else return fail(line_no, "unknown flag \"" + std::string(word) + "\"");
        if (sp == std::string_view::npos) break;
        rest.remove_prefix(sp + 1);
      }
      parts[section]->append("\n");  // keeps line numbers of compile errors close
      continue;
    }
    if (line.rfind("uniform ", 0) == 0) {
      // uniform [precision] type name [= default];
      std::string_view rest = trim(line.substr(8));
      const size_t semi = rest.find(';');
      if (semi == std::string_view::npos) return fail(line_no, "a uniform must be declared on one line ending in ;");
      std::string_view decl = trim(rest.substr(0, semi));
      std::string_view def;
      const size_t eq = decl.find('=');
      if (eq != std::string_view::npos) {
        def = trim(decl.substr(eq + 1));
        decl = trim(decl.substr(0, eq));
      }
      std::vector<std::string_view> words;
      while (!decl.empty()) {
        const size_t sp = decl.find_first_of(" \t");
        words.push_back(decl.substr(0, sp));
        if (sp == std::string_view::npos) break;
        decl = trim(decl.substr(sp));
      }
      if (words.size() == 3 && (words[0] == "highp" || words[0] == "mediump" || words[0] == "lowp"))
        words.erase(words.begin());
      if (words.size() != 2) return fail(line_no, "a uniform declaration needs a type and a name");
      ShaderUniform u;
      if (!parse_uniform_type(words[0], u.type))
        return fail(line_no, "the uniform type " + std::string(words[0]) + " is not supported");
      u.name = std::string(words[1]);
      // Names must be unique across all three parts, since they share one uniform list.
      if (shader->uniform_index(u.name) >= 0) return fail(line_no, "the uniform " + u.name + " is declared twice");
      // Set first, so a uniform declared without a default still holds a value of its own type.
      u.default_value = zero_uniform(u.type);
      if (!def.empty() && !parse_default(def, u.type, u.default_value))
        return fail(line_no, "the default of " + u.name + " cannot be read");
      shader->uniforms_.push_back(u);
      // The line is written anew without precision and default: "uniform highp float clock = 0.5;
      // // s" becomes "uniform float clock;// s". Text after the semicolon is kept, and one line
      // in gives one line out.
      parts[section]->append("uniform " + std::string(words[0]) + " " + u.name + ";" +
                             std::string(trim(rest.substr(semi + 1))) + "\n");
      continue;
    }
    parts[section]->append(raw);
    parts[section]->append("\n");
  }
  // Blending switches depth writes off even when the no_depth_write flag is absent.
  if (shader->flags_.alpha_blend) shader->flags_.depth_write = false;
  if (!seen_vertex) shader->vertex_.clear();
  if (!seen_fragment) shader->fragment_.clear();
  return shader;
}

std::shared_ptr<const Shader> Shader::load_file(const std::string& path, std::string* error) {
  std::string file = path;
  std::ifstream in(file, std::ios::binary);
  // The path is tried as given first. Only when that fails and the suffix is lacking is ".glsl"
  // added, so "a.glsl" is not retried as "a.glsl.glsl".
  const bool has_suffix = file.size() >= 5 && file.compare(file.size() - 5, 5, ".glsl") == 0;
  if (!in && !has_suffix) {
    file += ".glsl";
    in.open(file, std::ios::binary);
  }
  if (!in) {
    if (error) *error = "The shader file " + path + " cannot be read.";
    return nullptr;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string name = file;
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  // "shaders/BloodCloud.glsl" ends up as "BloodCloud". The size must exceed 5, so a file called
  // just ".glsl" keeps its name instead of getting an empty one.
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".glsl") == 0) name.resize(name.size() - 5);
  return from_source(name, ss.str(), error);
}

}  // namespace engine
