#pragma once
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/result.h"
#include "engine/json/json.h"
#include "engine/scene/node.h"
#include "engine/scene/ref.h"

namespace eng {

// What a component's load() reads its scene-file fields through. Reads never throw: the first
// problem is recorded and reported by the loader with the file and node path. Fields that the
// component does not read are reported as unknown. References are resolved after the whole
// file is built, so a component may point at nodes that come later in the file.
//
// Node paths in references: "A/B/C" starts at a root of the file being loaded (by name);
// "./x" and "../x" are relative to the component's own node; "." is the node itself.
class Fields {
 public:
  using Resolver = std::function<Node*(Node* from, std::string_view path)>;
  using AssetCheck = std::function<bool(std::string_view kind, std::string_view name)>;

  // `assets` (nullptr: every name is accepted) is the loader's and outlives the Fields.
  Fields(const Json& object, Node* node, Resolver resolver, const AssetCheck* assets);

  bool has(std::string_view key) const;
  // Optional values keep `out` when the key is absent; a value of the wrong type is an error.
  void get(std::string_view key, bool& out);
  void get(std::string_view key, int& out);
  void get(std::string_view key, float& out);
  void get(std::string_view key, double& out);
  void get(std::string_view key, std::string& out);
  void get(std::string_view key, Vec2& out);
  void get(std::string_view key, Vec3& out);
  void get(std::string_view key, Color& out);  // "#RRGGBB", "#RRGGBBAA" or [r, g, b, a] in 0..1
  void get(std::string_view key, std::vector<std::string>& out);
  void get(std::string_view key, std::vector<float>& out);
  void get(std::string_view key, std::vector<int>& out);
  template <typename E>
  void getEnum(std::string_view key, E& out, std::initializer_list<std::pair<const char*, E>> names) {
    std::string s;
    if (!has(key)) return;
    get(key, s);
    for (auto& [n, v] : names)
      if (s == n) {
        out = v;
        return;
      }
    fail("field '" + std::string(key) + "': unknown value '" + s + "'");
  }
  // Required: an absent key is an error too.
  template <typename T>
  void require(std::string_view key, T& out) {
    if (!has(key)) fail("missing field '" + std::string(key) + "'");
    get(key, out);
  }

  // A sprite, clip, font, animation or data asset by name; checked to exist.
  void asset(std::string_view key, std::string_view kind, std::string& out);
  void assets(std::string_view key, std::string_view kind, std::vector<std::string>& out);

  void ref(std::string_view key, Ref<Node>& out);
  template <typename T>
  void ref(std::string_view key, Ref<T>& out) {
    deferPath(key, [this, &out, k = std::string(key)](Node* n) {
      T* t = n->getComponent<T>();
      if (!t) fail("field '" + k + "': node '" + n->path() + "' has no such component");
      out = Ref<T>(t);
    });
  }
  void refs(std::string_view key, std::vector<Ref<Node>>& out);
  template <typename T>
  void refs(std::string_view key, std::vector<Ref<T>>& out) {
    deferPaths(key, [this, &out, k = std::string(key)](Node* n) {
      T* t = n->getComponent<T>();
      if (!t) fail("field '" + k + "': node '" + n->path() + "' has no such component");
      out.push_back(Ref<T>(t));
    });
  }

  // The raw JSON of a field (nested records); marks it read.
  const Json* raw(std::string_view key);
  void fail(std::string message);

  // Used by the loader.
  const std::string& error() const { return error_; }
  std::vector<std::string> unknownKeys() const;
  void resolveDeferred();
  Node* node() const { return node_; }

 private:
  const Json* take(std::string_view key);
  void deferPath(std::string_view key, std::function<void(Node*)> apply);
  void deferPaths(std::string_view key, std::function<void(Node*)> apply);

  const Json& object_;
  Node* node_;
  Resolver resolver_;
  const AssetCheck* assets_;
  std::set<std::string, std::less<>> read_;
  std::vector<std::pair<std::string, std::function<void(Node*)>>> deferred_;
  std::string error_;
};

}  // namespace eng
