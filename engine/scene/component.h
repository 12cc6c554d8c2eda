#pragma once
#include <cstdint>
#include <string>

#include "engine/base/lifetime.h"
#include "engine/base/result.h"

namespace eng {

class Node;
class World;
class Fields;

// Bits a component class declares once, so per-frame walks find the components they need by a
// bit test instead of a type lookup. The scene layer gives them no meaning; the UI defines its
// own (engine/ui/graphic.h).
using KindBits = uint32_t;
// The one bit the scene layer reads: the component may do work in onStart, onUpdate or
// onLateUpdate. Components have it unless their class passes kinds without it, which only a
// final class whose three hooks are the empty defaults may do; the frame passes skip the rest.
constexpr KindBits kFrameHooks = 1u << 31;

// Behaviour attached to a node. Hooks, in the order they can run:
//   onCreate        once, before any other hook and before any call from outside (scene load
//                   runs it for the whole scene, inactive nodes included, in tree order)
//   onEnable        each time the component becomes enabled and its node active in hierarchy
//   onStart         once, just before the first onUpdate, in the first frame it is live
//   onUpdate        every frame while live (enabled and active in hierarchy)
//   onLateUpdate    every frame while live, after every onUpdate
//   onDisable       on the reverse change, and before onDestroy when it was live
//   onDestroy       once: explicit destroy, its node's destroy, a scene change, shutdown
// Components added or enabled during a frame get their first onUpdate on the next frame.
class Component {
 public:
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  Node* node() const { return node_; }
  World& world() const;
  LifeWatch watch() const { return lifetime_.watch(); }
  bool destroyed() const { return destroyed_; }
  KindBits kinds() const { return kinds_; }

  // The component's own flag; it is live when this is set and its node is active in hierarchy.
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool live() const;

  // Destroys this component only (its node stays).
  void destroy();

  // Reads scene-file fields. Called before onCreate during loading; the default accepts none.
  virtual Status load(Fields& fields);

  virtual void onCreate() {}
  virtual void onEnable() {}
  virtual void onStart() {}
  virtual void onUpdate(float /*dt*/) {}
  virtual void onLateUpdate(float /*dt*/) {}
  virtual void onDisable() {}
  virtual void onDestroy() {}
  virtual void onApplicationQuit() {}
  virtual void onApplicationPause(bool /*paused*/) {}

 protected:
  Component() = default;
  explicit Component(KindBits kinds) : kinds_(kinds) {}

 private:
  friend class Node;
  friend class World;
  void changeLive(bool nowLive);

  Node* node_ = nullptr;
  Lifetime lifetime_;
  KindBits kinds_ = kFrameHooks;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool wasLive_ = false;
  bool destroyed_ = false;
};

}  // namespace eng
