#pragma once
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/node.h"

// Records every hook as "<tag>.<hook>" into a shared list.
struct Recorder : eng::Component {
  std::vector<std::string>* log = nullptr;
  std::string tag;
  void put(const char* hook) {
    if (log) log->push_back(tag + "." + hook);
  }
  void onCreate() override { put("create"); }
  void onEnable() override { put("enable"); }
  void onStart() override { put("start"); }
  void onUpdate(float) override { put("update"); }
  void onLateUpdate(float) override { put("late"); }
  void onDisable() override { put("disable"); }
  void onDestroy() override { put("destroy"); }
};

inline Recorder* record(eng::Node* n, std::vector<std::string>& log, std::string tag) {
  // Attach first, then wire: created fires inside addComponent, so use a batch-free helper.
  auto c = std::make_unique<Recorder>();
  c->log = &log;
  c->tag = std::move(tag);
  return static_cast<Recorder*>(n->attach(std::move(c)));
}
