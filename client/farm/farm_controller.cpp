#include "client/farm/farm_controller.h"

#include "client/core/context.h"

namespace farm {

FarmController* FarmController::Instance() {
  return Context::installed() ? Context::current().singleton<InstanceSlot<FarmController>>().ptr : nullptr;
}

void FarmController::onCreate() { Context::current().singleton<InstanceSlot<FarmController>>().ptr = this; }

void FarmController::onDestroy() {
  if (!Context::installed()) return;
  auto& slot = Context::current().singleton<InstanceSlot<FarmController>>();
  if (slot.ptr == this) slot.ptr = nullptr;
}

}  // namespace farm
