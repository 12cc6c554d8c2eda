/*
 * Reads typed values from one JSON object on behalf of a component. Every read goes through take,
 * which notes the key so that unknownKeys can list what nobody asked for. Problems go to fail and
 * do not stop the reading. Node references are only queued as a path with a callback;
 * resolveDeferred must run later, once the nodes they name exist.
 */
#include "engine/scene/fields.h"

#include <cstdio>

namespace eng {

// `object` is held by reference, so it has to outlive this reader.
Fields::Fields(const Json& object, Node* node, Resolver resolver, const AssetCheck* assets)
    : object_(object), node_(node), resolver_(std::move(resolver)), assets_(assets) {
  // No getter here reads "class", so it is marked up front to keep it out of unknownKeys.
  read_.insert("class");
}

// Does not mark the key as read. An explicit null counts as absent, as it does in take.
bool Fields::has(std::string_view key) const {
  auto it = object_.find(key);
  return it != object_.end() && !it->is_null();
}

void Fields::fail(std::string message) {
  // Only the first message is kept, since later ones are often its consequences.
  if (error_.empty()) error_ = std::move(message);
}

const Json* Fields::take(std::string_view key) {
  // Marked before the lookup, so a key holding null is still known. The returned pointer points
  // into `object_`.
  read_.insert(std::string(key));
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

const Json* Fields::raw(std::string_view key) { return take(key); }

namespace {
std::string expected(std::string_view key, const char* what) {
  return "field '" + std::string(key) + "': expected " + what;
}
// May leave `out` partly written when it returns false, so callers pass a scratch array and copy
// it only on success.
bool readFloats(const Json& j, float* out, size_t n) {
  if (!j.is_array() || j.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

void Fields::get(std::string_view key, bool& out) {
  if (const Json* j = take(key)) {
    if (j->is_boolean())
      out = j->get<bool>();
    else
      fail(expected(key, "true or false"));
  }
}

void Fields::get(std::string_view key, int& out) {
  if (const Json* j = take(key)) {
    if (j->is_number_integer())
      out = j->get<int>();
    else
      fail(expected(key, "an integer"));
  }
}

void Fields::get(std::string_view key, float& out) {
  if (const Json* j = take(key)) {
    if (j->is_number())
      out = j->get<float>();
    else
      fail(expected(key, "a number"));
  }
}

void Fields::get(std::string_view key, double& out) {
  if (const Json* j = take(key)) {
    if (j->is_number())
      out = j->get<double>();
    else
      fail(expected(key, "a number"));
  }
}

void Fields::get(std::string_view key, std::string& out) {
  if (const Json* j = take(key)) {
    if (j->is_string())
      out = j->get<std::string>();
    else
      fail(expected(key, "a text"));
  }
}

void Fields::get(std::string_view key, Vec2& out) {
  if (const Json* j = take(key)) {
    float v[2];
    if (readFloats(*j, v, 2))
      out = {v[0], v[1]};
    else
      fail(expected(key, "[x, y]"));
  }
}

void Fields::get(std::string_view key, Vec3& out) {
  if (const Json* j = take(key)) {
    float v[3];
    if (readFloats(*j, v, 3))
      out = {v[0], v[1], v[2]};
    else
      fail(expected(key, "[x, y, z]"));
  }
}

void Fields::get(std::string_view key, Color& out) {
  const Json* j = take(key);
  if (!j) return;
  float v[4];
  if (readFloats(*j, v, 4)) {
    out = {v[0], v[1], v[2], v[3]};
    return;
  }
  if (j->is_string()) {
    std::string s = j->get<std::string>();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      // Alpha starts at 255, so the short form is opaque: "#FF8000" has three digit pairs and
      // gives 255, 128, 0, 255.
      int b[4] = {0, 0, 0, 255};
      bool ok = true;
      for (size_t i = 0; i < (s.size() - 1) / 2; ++i) {
        int hi = hexDigit(s[1 + 2 * i]), lo = hexDigit(s[2 + 2 * i]);
        // The loop carries on after a bad digit; `ok` keeps the meaningless value from being used.
        if (hi < 0 || lo < 0) ok = false;
        b[i] = hi * 16 + lo;
      }
      if (ok) {
        out = Color::rgba8(uint8_t(b[0]), uint8_t(b[1]), uint8_t(b[2]), uint8_t(b[3]));
        return;
      }
    }
  }
  fail(expected(key, "a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]"));
}

void Fields::get(std::string_view key, std::vector<std::string>& out) {
  if (const Json* j = take(key)) {
    if (!j->is_array()) return fail(expected(key, "a list of texts"));
    // Cleared only once the value is known to be a list, so an absent key or a wrong type keeps
    // the defaults. A bad element further on leaves the ones before it in `out`.
    out.clear();
    for (auto& e : *j) {
      if (!e.is_string()) return fail(expected(key, "a list of texts"));
      out.push_back(e.get<std::string>());
    }
  }
}

void Fields::get(std::string_view key, std::vector<float>& out) {
  if (const Json* j = take(key)) {
    if (!j->is_array()) return fail(expected(key, "a list of numbers"));
    out.clear();
    for (auto& e : *j) {
      if (!e.is_number()) return fail(expected(key, "a list of numbers"));
      out.push_back(e.get<float>());
    }
  }
}

void Fields::get(std::string_view key, std::vector<int>& out) {
  if (const Json* j = take(key)) {
    if (!j->is_array()) return fail(expected(key, "a list of integers"));
    out.clear();
    for (auto& e : *j) {
      if (!e.is_number_integer()) return fail(expected(key, "a list of integers"));
      out.push_back(e.get<int>());
    }
  }
}

void Fields::asset(std::string_view key, std::string_view kind, std::string& out) {
  // Starts from the current value, so a field of the wrong type leaves the name as it was.
  std::string name = out;
  get(key, name);
  // With the key absent, the component's default name is kept without being checked.
  if (!has(key)) return;
  // Both the pointer and the function it points to may be empty, and either case accepts every
  // name. An empty name means no asset and is not looked up.
  if (!name.empty() && assets_ && *assets_ && !(*assets_)(kind, name))
    fail("field '" + std::string(key) + "': no " + std::string(kind) + " named '" + name + "'");
  out = name;
}

void Fields::assets(std::string_view key, std::string_view kind, std::vector<std::string>& out) {
  get(key, out);
  // Unlike asset, this has no test for the key, so names already in `out` are checked even when
  // the field is absent.
  for (auto& name : out)
    if (!name.empty() && assets_ && *assets_ && !(*assets_)(kind, name))
      fail("field '" + std::string(key) + "': no " + std::string(kind) + " named '" + name + "'");
}

void Fields::deferPath(std::string_view key, std::function<void(Node*)> apply) {
  const Json* j = take(key);
  if (!j) return;
  if (!j->is_string()) return fail(expected(key, "a node path"));
  deferred_.emplace_back(j->get<std::string>(), std::move(apply));
}

void Fields::deferPaths(std::string_view key, std::function<void(Node*)> apply) {
  const Json* j = take(key);
  if (!j) return;
  if (!j->is_array()) return fail(expected(key, "a list of node paths"));
  for (auto& e : *j) {
    if (!e.is_string()) return fail(expected(key, "a list of node paths"));
    // `apply` is copied for each entry because it runs once per path. Entries queued before a bad
    // one stay queued.
    deferred_.emplace_back(e.get<std::string>(), apply);
  }
}

void Fields::ref(std::string_view key, Ref<Node>& out) {
  // The callback writes through `out` later, so the variable must not move or die before
  // resolveDeferred has run.
  deferPath(key, [&out](Node* n) { out = Ref<Node>(n); });
}

void Fields::refs(std::string_view key, std::vector<Ref<Node>>& out) {
  // Appends without clearing, and a path that names no node adds nothing: three paths with the
  // middle one unresolved give two entries.
  deferPaths(key, [&out](Node* n) { out.push_back(Ref<Node>(n)); });
}

void Fields::resolveDeferred() {
  for (auto& [path, apply] : deferred_) {
    Node* target = resolver_(node_, path);
    if (!target) {
      // One bad path does not keep the remaining references from being set.
      fail("reference '" + path + "' names no node");
      continue;
    }
    apply(target);
  }
  deferred_.clear();
}

std::vector<std::string> Fields::unknownKeys() const {
  std::vector<std::string> out;
  for (auto it = object_.begin(); it != object_.end(); ++it)
    if (!read_.count(it.key())) out.push_back(it.key());
  return out;
}

}  // namespace eng
