/*
 * Maps class names to factories and a one-per-node flag. Adding a name again replaces its entry,
 * while an unknown name gives false from the queries and null from create, so callers must check.
 */
#include "engine/scene/registry.h"

namespace eng {

void ComponentRegistry::add(std::string name, Factory factory, bool unique) {
  entries_[std::move(name)] = {std::move(factory), unique};
}

bool ComponentRegistry::has(std::string_view name) const { return entries_.find(name) != entries_.end(); }

bool ComponentRegistry::unique(std::string_view name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.unique;
}

std::unique_ptr<Component> ComponentRegistry::create(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : it->second.factory();
}

}  // namespace eng
