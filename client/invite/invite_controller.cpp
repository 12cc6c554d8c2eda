#include "client/invite/invite_controller.h"

namespace farm {

void registerInviteComponents(eng::ComponentRegistry& registry) {
  registry.add<InviteController>("InviteController");
}

}  // namespace farm
