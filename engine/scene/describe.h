#pragma once
#include "engine/json/json.h"

namespace eng {

// Mixed into a component whose state a tree dump (automation, debugging) should show beyond
// its class name: describe adds members to the component's JSON object.
class Describable {
 public:
  virtual ~Describable() = default;
  virtual void describe(Json& out) const = 0;
};

}  // namespace eng
