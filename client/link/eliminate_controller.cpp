#include "client/link/eliminate_controller.h"

namespace farm {

void registerLinkComponents(eng::ComponentRegistry& registry) {
  registry.add<EliminateController>("EliminateController");
}

}  // namespace farm
