#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/scene/component.h"

namespace eng {

// Builds components by class name for scene files.
class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;

  // `unique`: at most one per node (a second one in a file is an error).
  template <typename T>
  void add(std::string name, bool unique = true) {
    add(std::move(name), [] { return std::unique_ptr<Component>(new T()); }, unique);
  }
  void add(std::string name, Factory factory, bool unique = true);
  bool has(std::string_view name) const;
  bool unique(std::string_view name) const;
  std::unique_ptr<Component> create(std::string_view name) const;

 private:
  struct Entry {
    Factory factory;
    bool unique;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace eng
