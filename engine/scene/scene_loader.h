#pragma once
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/result.h"
#include "engine/json/json.h"
#include "engine/scene/fields.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"

namespace eng {

// Builds nodes from scene files (JSON):
//   {"nodes": [ NODE, ... ]}
//   NODE = {"name": "Bg", "active": true,
//           "anchor": "center|stretch|top|bottom|left|right|top-left|...|stretch-top|...",
//           "anchorMin": [x, y], "anchorMax": [x, y], "pivot": [x, y],
//           "size": [w, h] (size delta), "pos": [x, y] (anchored position),
//           "offsetMin": [x, y], "offsetMax": [x, y], "z": 0,
//           "scale": s | [x, y] | [x, y, z], "rotation": z | [x, y, z], "alpha": 1,
//           "components": [{"class": "Image", ...fields}], "children": [ NODE, ... ]}
//   A NODE may instead name a resource, {"prefab": "Panels/LoginPanel", "active": false, ...}:
//   the resource's single node is built in its place, with the NODE's other keys on top.
// Errors name the file and the node path: "data/scenes/Main.json: Canvas/UI/LoginPanel: ...".
// Building runs in a world batch: every created hook after the whole file is built and its
// references resolved, then enabled hooks, in tree order.
class SceneLoader {
 public:
  SceneLoader(ComponentRegistry& registry, std::filesystem::path root);
  ~SceneLoader();
  SceneLoader(const SceneLoader&) = delete;
  SceneLoader& operator=(const SceneLoader&) = delete;

  // Assets named in fields are checked with this; without one every name is accepted.
  void setAssetCheck(Fields::AssetCheck check) { assetCheck_ = std::move(check); }

  // data/scenes/<name>.json, as new roots of the world's current scene.
  Status loadScene(World& world, const std::string& name);
  // Reads and parses data/scenes/<name>.json and the resources it names on a thread of its
  // own, while the current scene plays: the loadScene(name) that follows only builds the nodes
  // (waiting for the reading if it is not done). One scene at a time; the browser build reads
  // at loadScene as before.
  void prepare(const std::string& name);
  // Resources by path, e.g. "Toast/ToastPrefab" -> data/prefabs/Toast/ToastPrefab.json, built
  // under `parent` (nullptr: a root). Missing gives an error.
  Result<Node*> loadPrefab(World& world, const std::string& path, Node* parent);
  // Builds nodes from already parsed JSON; `source` names it in errors.
  Result<std::vector<Node*>> build(World& world, const Json& doc, const std::string& source, Node* parent);
  // A deep copy of a node that was built from data, with references inside the template
  // pointing into the copy. The copy is attached under `parent` (nullptr: the template's parent)
  // and its hooks run before this returns. Run-time changes to the template are not copied.
  Result<Node*> instantiate(const Node& templ, Node* parent);

  // Checks a file without keeping anything (the all-scenes test).
  Status validateFile(World& scratch, const std::filesystem::path& file);

  const std::filesystem::path& root() const { return root_; }

 private:
  struct Source {
    std::shared_ptr<const Json> json;  // the node's own object
    std::string file;
    // The node first built from this object: paths in the file name it, so references are
    // remapped from its subtree even when a copy of a copy is made.
    const Node* origin = nullptr;
    LifeWatch originWatch;
  };
  // Builds a document whose prefabs are already in place.
  Result<std::vector<Node*>> buildExpanded(World& world, std::shared_ptr<const Json> doc, const std::string& source,
                                           Node* parent);
  Status buildNode(World& world, const Json& j, const std::string& file, Node* parent, Node*& out,
                   std::vector<std::unique_ptr<Fields>>& fields, const Node* templRoot, Node* copyRoot,
                   std::vector<Node*>& fileRoots);
  uint64_t key(const Node& n) const { return (uint64_t(n.handle().index) << 32) | n.handle().generation; }

  ComponentRegistry& registry_;
  std::filesystem::path root_;
  Fields::AssetCheck assetCheck_;
  std::map<uint64_t, Source> sources_;
  struct Prepared {
    std::string name;
    std::future<Result<Json>> doc;
  };
  std::optional<Prepared> prepared_;
};

}  // namespace eng
