/*
 * Turns scene and prefab JSON into live nodes in two stages: a file stage that parses a document
 * and splices prefabs into it, then a build stage that creates nodes and components from the
 * expanded result. The first stage needs no World, which lets prepare run it ahead of loadScene.
 * During the build, each component's Fields object is kept until the whole tree exists, and only
 * then are references resolved. On success every built node is recorded in sources_ with its piece
 * of the document, and instantiate later replays that piece to make a copy. A failed build
 * destroys what it made before closing the world batch.
 */
#include "engine/scene/scene_loader.h"

#include <fstream>
#include <sstream>

namespace eng {
namespace {

// Errors come back in the Result, for a file that cannot be opened as well as for text that does
// not parse.
Result<Json> readJsonFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{file.string() + ": cannot open"};
  std::stringstream ss;
  ss << in.rdbuf();
  return parseJson(ss.str(), file.string());
}

// Anchors as fractions of the parent's rect, with y = 1 at the top. Where min equals max on an
// axis the anchor is a point; where they differ it spans that part of the parent.
struct Preset {
  const char* name;
  Vec2 min, max;
};
constexpr Preset kPresets[] = {
    {"center", {.5f, .5f}, {.5f, .5f}},     {"stretch", {0, 0}, {1, 1}},
    {"top", {.5f, 1}, {.5f, 1}},            {"bottom", {.5f, 0}, {.5f, 0}},
    {"left", {0, .5f}, {0, .5f}},           {"right", {1, .5f}, {1, .5f}},
    {"top-left", {0, 1}, {0, 1}},           {"top-right", {1, 1}, {1, 1}},
    {"bottom-left", {0, 0}, {0, 0}},        {"bottom-right", {1, 0}, {1, 0}},
    {"stretch-top", {0, 1}, {1, 1}},        {"stretch-bottom", {0, 0}, {1, 0}},
    {"stretch-left", {0, 0}, {0, 1}},       {"stretch-right", {1, 0}, {1, 1}},
    {"stretch-h", {0, .5f}, {1, .5f}},      {"stretch-v", {.5f, 0}, {.5f, 1}},
};

// Accepts integers as well as floats. `out` is written only on success, so a caller may pass in a
// default and keep it on failure.
bool vec2(const Json& j, Vec2& out) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
  out = {j[0].get<float>(), j[1].get<float>()};
  return true;
}

// Path of `n` below `root` ("" for root itself).
std::string relativePath(const Node* root, const Node* n) {
  // Builds the path from the leaf upwards by putting each parent's name in front: for Icon inside
  // Row inside `root`, p goes from "Icon" to "Row/Icon".
  std::string p;
  for (; n && n != root; n = n->parent()) p = p.empty() ? n->name() : n->name() + "/" + p;
  return p;
}

// Puts each {"prefab": ...} node's resource in its place, recursively. Touches only files, so a
// scene can be read on any thread.
Status expandPrefabs(const std::filesystem::path& root, Json& node, const std::string& source, int depth) {
  // A node that is not an object passes through untouched; buildNode reports it later with its
  // place in the tree.
  if (!node.is_object()) return {};
  if (auto it = node.find("prefab"); it != node.end()) {
    std::string where = node.value("name", std::string("?"));
    if (!it->is_string()) return Error{source + ": " + where + ": 'prefab' must be a resource path"};
    // Depth counts prefabs inside prefabs, not levels of children. The outermost reference has
    // depth 0, so nine nested ones pass and the tenth, at depth 9, fails. This also ends a prefab
    // that contains itself.
    if (depth > 8) return Error{source + ": " + where + ": prefabs nest too deep (a cycle?)"};
    std::string path = it->get<std::string>();
    auto file = root / "prefabs" / (path + ".json");
    if (path.find("..") != std::string::npos || !std::filesystem::exists(file))
      return Error{source + ": " + where + ": no resource '" + path + "'"};
    auto doc = readJsonFile(file);
    if (!doc) return doc.error();
    if (!doc->is_object() || !doc->contains("nodes") || !(*doc)["nodes"].is_array() || (*doc)["nodes"].size() != 1)
      return Error{file.string() + ": a prefab holds exactly one node"};
    // The prefab's node, with the referencing object's own keys (name, rect, active...) on top.
    Json merged = (*doc)["nodes"][0];
    // Keys are replaced whole, not merged: a "children" list on the referencing node replaces the
    // prefab's list. Skipping the reference's own "prefab" key leaves in place one that the
    // prefab's node may carry, so a prefab can be based on another and the recursive call below
    // expands it.
    for (auto k = node.begin(); k != node.end(); ++k)
      if (k.key() != "prefab") merged[k.key()] = k.value();
    // This overwrites the object that `it` points into, so the path has to be copied out and the
    // keys merged before it.
    node = std::move(merged);
    Status s = expandPrefabs(root, node, file.string(), depth + 1);
    if (!s) return s;
  }
  if (auto c = node.find("children"); c != node.end() && c->is_array())
    for (auto& child : *c) {
      // Children keep the same depth, since going down the tree is not prefab nesting.
      Status s = expandPrefabs(root, child, source, depth);
      if (!s) return s;
    }
  return {};
}

// Uses no loader state, only its arguments, so it can run on the thread started by prepare. A
// missing or malformed "nodes" list is let through for buildExpanded to report.
Result<Json> readExpanded(const std::filesystem::path& root, const std::filesystem::path& file) {
  auto doc = readJsonFile(file);
  if (!doc) return doc;
  if (doc->is_object())
    if (auto nodes = doc->find("nodes"); nodes != doc->end() && nodes->is_array())
      for (auto& n : *nodes) {
        Status s = expandPrefabs(root, n, file.string(), 0);
        if (!s) return s.error();
      }
  return doc;
}

}  // namespace

// The registry is held by reference and must outlive the loader.
SceneLoader::SceneLoader(ComponentRegistry& registry, std::filesystem::path root)
    : registry_(registry), root_(std::move(root)) {}

SceneLoader::~SceneLoader() = default;  // a preparation still running is waited for

void SceneLoader::prepare(const std::string& name) {
#ifndef __EMSCRIPTEN__  // the page has no threads: its scenes are read when they load
  // Asking again for the same scene keeps the first reading, finished or not.
  if (prepared_ && prepared_->name == name) return;
  auto file = root_ / "scenes" / (name + ".json");
  prepared_.reset();  // waits for the one before
  // The lambda owns copies of both paths and touches no member, so it needs no lock. The explicit
  // launch policy matters: the default one may put the work off until get(). A read error stays in
  // the future and is returned by loadScene.
  prepared_.emplace(Prepared{name, std::async(std::launch::async, [root = root_, file] { return readExpanded(root, file); })});
#else
  (void)name;
#endif
}

Status SceneLoader::loadScene(World& world, const std::string& name) {
  auto file = root_ / "scenes" / (name + ".json");
  bool ready = prepared_ && prepared_->name == name;
  // get() waits for the reader if needed and can be called only once, so the entry is dropped
  // right after, even if the build then fails; a retry reads the file again. A preparation for
  // another scene is left alone.
  Result<Json> doc = ready ? prepared_->doc.get() : readExpanded(root_, file);
  if (ready) prepared_.reset();
  if (!doc) return doc.error();
  auto built = buildExpanded(world, std::make_shared<const Json>(std::move(*doc)), file.string(), nullptr);
  if (!built) return built.error();
  return {};
}

Result<Node*> SceneLoader::loadPrefab(World& world, const std::string& path, Node* parent) {
  auto file = root_ / "prefabs" / (path + ".json");
  if (!std::filesystem::exists(file)) return Error{"no resource '" + path + "' (" + file.string() + ")"};
  auto doc = readExpanded(root_, file);
  if (!doc) return doc.error();
  auto built = buildExpanded(world, std::make_shared<const Json>(std::move(*doc)), file.string(), parent);
  if (!built) return built.error();
  if (built->size() != 1) return Error{file.string() + ": a prefab holds exactly one node"};
  return built->front();
}

Status SceneLoader::validateFile(World& scratch, const std::filesystem::path& file) {
  auto doc = readJsonFile(file);
  if (!doc) return doc.error();
  // The document is read unexpanded because build expands the prefabs itself.
  auto built = build(scratch, *doc, file.string(), nullptr);
  if (!built) return built.error();
  for (Node* n : *built) scratch.destroy(n);
  scratch.flushDestroyed();
  return {};
}

Result<std::vector<Node*>> SceneLoader::build(World& world, const Json& docIn, const std::string& source,
                                              Node* parent) {
  // Expansion edits the JSON in place, so it works on a copy and the caller's document stays as it
  // was.
  Json expanded = docIn;
  if (expanded.is_object())
    if (auto nodes = expanded.find("nodes"); nodes != expanded.end() && nodes->is_array())
      for (auto& n : *nodes) {
        Status s = expandPrefabs(root_, n, source, 0);
        if (!s) return s.error();
      }
  return buildExpanded(world, std::make_shared<const Json>(std::move(expanded)), source, parent);
}

// Shared ownership of the document is needed because the entries in sources_ point into it long
// after this call. Each "nodes" element adds exactly one entry to `roots`, in order, which is what
// lets the recording step pair roots[i] with nodes[i].
Result<std::vector<Node*>> SceneLoader::buildExpanded(World& world, std::shared_ptr<const Json> doc,
                                                      const std::string& source, Node* parent) {
  if (!doc->is_object() || !doc->contains("nodes") || !(*doc)["nodes"].is_array())
    return Error{source + ": expected an object with a \"nodes\" list"};
  std::vector<std::unique_ptr<Fields>> fields;
  std::vector<Node*> roots;
  world.beginBatch();
  Status status;
  for (auto& j : (*doc)["nodes"]) {
    Node* n = nullptr;
    status = buildNode(world, j, source, parent, n, fields, nullptr, nullptr, roots);
    // Top-level nodes built under a given parent are this file's roots too (buildNode only
    // collects the world roots it makes), so a failure removes them and a prefab finds its node.
    if (parent && n) roots.push_back(n);
    if (!status) break;
  }
  // References wait until every node exists, so one may name a node that comes later in the file.
  if (status) {
    for (auto& f : fields) {
      f->resolveDeferred();
      if (!f->error().empty()) {
        status = Error{source + ": " + f->node()->path() + ": " + f->error()};
        break;
      }
    }
  }
  if (!status) {
    // Destroying comes before endBatch, which runs the pending hooks, so the half-built nodes are
    // already marked as destroyed by then.
    for (Node* r : roots) world.destroy(r);
    world.endBatch();
    return status.error();
  }
  // Record sources (aliasing the shared document) for later instantiation.
  std::function<void(Node*, const Json&)> record = [&](Node* n, const Json& j) {
    // The aliasing pointer refers to this node's object but keeps the whole document alive. The
    // key combines slot index and generation: index 5 with generation 2 gives (5 << 32) | 2, so a
    // later node in the same slot gets a different key.
    sources_[key(*n)] = {std::shared_ptr<const Json>(doc, &j), source, n, n->watch()};
    if (auto it = j.find("children"); it != j.end())
      for (size_t i = 0; i < it->size() && i < n->childCount(); ++i) record(n->child(i), (*it)[i]);
  };
  // Recording comes before endBatch so that a hook run there can already instantiate these nodes.
  for (size_t i = 0; i < roots.size(); ++i) record(roots[i], (*doc)["nodes"][i]);
  world.endBatch();
  return roots;
}

// Creates one node, applies its keys, then its components, then its children by recursion.
// `templRoot` is set only when copying. On an error the partial node stays in place, and the
// caller removes it through `out` or `fileRoots`.
Status SceneLoader::buildNode(World& world, const Json& j, const std::string& file, Node* parent, Node*& out,
                              std::vector<std::unique_ptr<Fields>>& fields, const Node* templRoot,
                              Node* copyRoot, std::vector<Node*>& fileRoots) {
  std::string where = parent ? parent->path() + "/?" : "?";
  if (!j.is_object()) return Error{file + ": " + where + ": a node must be an object"};
  if (!j.contains("name") || !j["name"].is_string()) return Error{file + ": " + where + ": node without a name"};
  std::string name = j["name"].get<std::string>();
  Node* n = parent ? parent->createChild(name) : world.createRoot(name);
  if (!parent) fileRoots.push_back(n);
  // Set as soon as the node exists, so the caller can destroy it if a later key is bad.
  out = n;
  // When copying, the first node built is the root of the copy, and the recursion hands it down to
  // all descendants.
  if (!copyRoot && templRoot) copyRoot = n;
  auto bad = [&](const std::string& what) { return Error{file + ": " + n->path() + ": " + what}; };

  static const std::set<std::string, std::less<>> known = {
      "name",  "active", "anchor", "anchorMin", "anchorMax", "pivot",      "size",     "pos",
      "offsetMin", "offsetMax", "z", "scale", "rotation", "alpha", "components", "children", "comment"};
  // A misspelled key fails the load instead of being ignored. "comment" is accepted but has no
  // effect, and "prefab" is not listed because expansion has already removed it.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (!known.count(it.key())) return bad("unknown node key '" + it.key() + "'");

  if (auto it = j.find("active"); it != j.end()) {
    if (!it->is_boolean()) return bad("'active' must be true or false");
    n->setActive(it->get<bool>());
  }
  if (auto it = j.find("anchor"); it != j.end()) {
    bool found = false;
    for (auto& p : kPresets)
      if (it->is_string() && *it == p.name) {
        n->setAnchors(p.min, p.max);
        // Clears the size delta, so "stretch" alone fills the parent. The preset is applied first
        // so that explicit anchors and "size" below can override it.
        n->setSizeDelta({0, 0});
        found = true;
      }
    if (!found) return bad("unknown anchor preset " + it->dump());
  }
  Vec2 v;
  for (const char* k : {"anchorMin", "anchorMax", "pivot", "size", "pos"}) {
    auto it = j.find(k);
    if (it == j.end()) continue;
    if (!vec2(*it, v)) return bad(std::string("'") + k + "' must be [x, y]");
    std::string_view key = k;
    if (key == "anchorMin") n->setAnchors(v, n->anchorMax());
    if (key == "anchorMax") n->setAnchors(n->anchorMin(), v);
    if (key == "pivot") n->setPivot(v);
    if (key == "size") n->setSizeDelta(v);
    if (key == "pos") n->setAnchoredPosition(v);
  }
  if (j.contains("offsetMin") || j.contains("offsetMax")) {
    // Starting from the current offsets keeps the one that the file does not give.
    Vec2 mn = n->offsetMin(), mx = n->offsetMax();
    if (j.contains("offsetMin") && !vec2(j["offsetMin"], mn)) return bad("'offsetMin' must be [x, y]");
    if (j.contains("offsetMax") && !vec2(j["offsetMax"], mx)) return bad("'offsetMax' must be [x, y]");
    n->setOffsets(mn, mx);
  }
  if (auto it = j.find("z"); it != j.end()) {
    if (!it->is_number()) return bad("'z' must be a number");
    n->setLocalPositionZ(it->get<float>());
  }
  if (auto it = j.find("scale"); it != j.end()) {
    if (it->is_number()) {
      n->setLocalScale(it->get<float>());
    } else if (it->is_array() && (it->size() == 2 || it->size() == 3)) {
      // With two elements z stays 1: [2, 3] becomes (2, 3, 1).
      Vec3 s{1, 1, 1};
      for (size_t i = 0; i < it->size(); ++i) {
        if (!(*it)[i].is_number()) return bad("'scale' must hold numbers");
        (&s.x)[i] = (*it)[i].get<float>();
      }
      n->setLocalScale(s);
    } else {
      return bad("'scale' must be a number or [x, y(, z)]");
    }
  }
  if (auto it = j.find("rotation"); it != j.end()) {
    if (it->is_number()) {
      n->setEulerAngles({0, 0, it->get<float>()});
    } else if (it->is_array() && it->size() == 3 && (*it)[0].is_number() && (*it)[1].is_number() &&
               (*it)[2].is_number()) {
      n->setEulerAngles({(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()});
    } else {
      return bad("'rotation' must be a number or [x, y, z]");
    }
  }
  if (auto it = j.find("alpha"); it != j.end()) {
    if (!it->is_number()) return bad("'alpha' must be a number");
    n->setGroupAlpha(it->get<float>());
  }

  // Finds the node that a reference names. It captures `world` and `fileRoots` by reference, so
  // the Fields holding it must be resolved before the build returns.
  auto resolver = [&world, &fileRoots, templRoot, copyRoot](Node* from, std::string_view path) -> Node* {
    Node* target = nullptr;
    if (path == "." || path.starts_with("./") || path.starts_with("../")) {
      Node* cur = from;
      // From Canvas/UI/Button, "../../Title" climbs to Canvas and then looks up "Title" there.
      // Climbing past a root gives nullptr.
      while (cur && path.starts_with("../")) {
        cur = cur->parent();
        path.remove_prefix(3);
      }
      if (path.starts_with("./")) path.remove_prefix(2);
      if (path == ".") path = {};
      target = cur ? cur->find(path) : nullptr;
    } else {
      size_t slash = path.find('/');
      std::string_view first = path.substr(0, slash);
      std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
      // Other paths start with a root's name. Roots made by this build are tried first, so a scene
      // finds its own Canvas even while another root of that name exists.
      for (Node* r : fileRoots)
        if (r->name() == first) {
          target = r->find(rest);
          break;
        }
      if (!target)
        for (auto& r : world.roots())
          if (r->name() == first && !r->destroyed()) {
            target = r->find(rest);
            break;
          }
    }
    // References into the template point into the copy.
    if (target && templRoot && copyRoot && (target == templRoot || templRoot->isAncestorOf(target)))
      target = copyRoot->find(relativePath(templRoot, target));
    return target;
  };

  if (auto it = j.find("components"); it != j.end()) {
    if (!it->is_array()) return bad("'components' must be a list");
    std::set<std::string, std::less<>> seen;
    for (auto& cj : *it) {
      if (!cj.is_object() || !cj.contains("class") || !cj["class"].is_string())
        return bad("a component needs a \"class\"");
      std::string cls = cj["class"].get<std::string>();
      auto comp = registry_.create(cls);
      if (!comp) return bad("unknown component class '" + cls + "'");
      // Only unique classes enter `seen`, so the others may repeat on a node.
      if (registry_.unique(cls) && !seen.insert(cls).second) return bad("a second '" + cls + "' on one node");
      Component* raw = n->attach(std::move(comp));
      auto f = std::make_unique<Fields>(cj, n, resolver, &assetCheck_);
      Status s = raw->load(*f);
      if (!s) return bad(cls + ": " + s.error().message);
      if (!f->error().empty()) return bad(cls + ": " + f->error());
      auto unknown = f->unknownKeys();
      if (!unknown.empty()) return bad(cls + ": unknown field '" + unknown.front() + "'");
      // Kept for the caller, which resolves the deferred references once the tree is complete.
      fields.push_back(std::move(f));
    }
  }
  if (auto it = j.find("children"); it != j.end()) {
    if (!it->is_array()) return bad("'children' must be a list");
    for (auto& cj : *it) {
      Node* child = nullptr;
      Status s = buildNode(world, cj, file, n, child, fields, templRoot, copyRoot, fileRoots);
      if (!s) return s;
    }
  }
  return {};
}

Result<Node*> SceneLoader::instantiate(const Node& templ, Node* parent) {
  auto it = sources_.find(key(templ));
  if (it == sources_.end()) return Error{"node '" + templ.path() + "' was not built from data"};
  Source src = it->second;  // copy: building may add entries
  World& world = templ.world();
  // Stays nullptr when the template is itself a root and no parent was given; the copy then
  // becomes a new root.
  Node* target = parent ? parent : templ.parent();
  std::vector<std::unique_ptr<Fields>> fields;
  std::vector<Node*> roots;
  world.beginBatch();
  Node* copy = nullptr;
  // If B is a copy of A and C is a copy of B, C is built from the same JSON, whose paths name A,
  // so A is the subtree to remap from. Once A is gone, the template itself takes its place.
  const Node* remapRoot = src.originWatch.alive() ? src.origin : &templ;
  Status s = buildNode(world, *src.json, src.file, target, copy, fields, remapRoot, nullptr, roots);
  if (s) {
    for (auto& f : fields) {
      f->resolveDeferred();
      if (!f->error().empty()) {
        s = Error{src.file + ": " + f->node()->path() + ": " + f->error()};
        break;
      }
    }
  }
  if (!s) {
    if (copy) world.destroy(copy);
    world.endBatch();
    return s.error();
  }
  std::function<void(Node*, const Json&)> record = [&](Node* n, const Json& j) {
    sources_[key(*n)] = {std::shared_ptr<const Json>(src.json, &j), src.file, nullptr, {}};
    if (auto c = j.find("children"); c != j.end())
      for (size_t i = 0; i < c->size() && i < n->childCount(); ++i) record(n->child(i), (*c)[i]);
  };
  // Copies keep pointing at the original's subtree for remapping (children map by position).
  std::function<void(Node*, const Node*)> origins = [&](Node* n, const Node* o) {
    auto& e = sources_[key(*n)];
    e.origin = o;
    e.originWatch = o->watch();
    for (size_t i = 0; i < n->childCount() && i < o->childCount(); ++i) origins(n->child(i), o->child(i));
  };
  // The order matters: record overwrites whole entries with an empty origin, and origins then
  // fills it in.
  record(copy, *src.json);
  origins(copy, remapRoot);
  world.endBatch();
  return copy;
}

}  // namespace eng
