#include "client/core/utils/shared_random.h"

#include "client/core/context.h"
#include "client/core/utils/utils.h"

namespace farm {

namespace {
struct Slot {
  eng::Random rng{int32_t(Utils::GetTimeStamp(true))};
};
}  // namespace

eng::Random& SharedRandom::Get() { return Context::current().singleton<Slot>().rng; }

void SharedRandom::ReseedFromClock() { Get().reseed(int32_t(uint32_t(uint64_t(Utils::GetTimeStamp(true))))); }

}  // namespace farm
