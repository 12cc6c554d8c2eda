/*
 * Delivers integer-keyed events to type-erased listeners, with one bus per partition held in the
 * installed Context. The header's templates pack arguments into a tuple and wrap each callback;
 * the functions here then work on pool_ by comparing type_index values, which is what makes the
 * casts back from void* valid. Run works from a snapshot but checks it against the live list
 * before each call, so handlers may add, remove or delete while an event is going out.
 */
#include "client/core/event_center.h"

#include <algorithm>

#include "client/core/context.h"
#include "client/core/debuger.h"

namespace farm {
namespace {

struct Buses {
  std::map<GameElement, std::unique_ptr<EventCenter>> sEvent;
};

}  // namespace

EventCenter& EventCenter::Get(GameElement element) {
  auto& buses = Context::current().singleton<Buses>().sEvent;
  auto& bus = buses[element];
  if (!bus) bus = std::make_unique<EventCenter>();
  return *bus;
}

void EventCenter::ClearData() {
  if (!Context::installed()) return;
  auto& buses = Context::current().singleton<Buses>().sEvent;
  for (auto& [element, bus] : buses) bus->Clear();
  buses.clear();
}

bool EventCenter::PreAdd(int32_t id, const Signature& signature) {
  // Creates the entry if needed. An entry whose listeners were all removed accepts a callback of
  // any type again.
  auto& entry = pool_[id];
  if (entry.listeners.empty()) return true;
  // Checking the front listener is enough, since each later one had to match it to get in.
  if (entry.listeners.front().signature.type != signature.type) {
    Debuger::LogWarning("Add event error! The type is not same");
    return false;
  }
  return true;
}

void EventCenter::RemoveListener(int32_t id, const Signature& signature, const void* owner, const std::string& handler) {
  auto it = pool_.find(id);
  if (it == pool_.end()) return;
  auto& list = it->second.listeners;
  if (!list.empty() && list.front().signature.type != signature.type) {
    Debuger::LogWarning("Remove event error! The type is not same");
    return;
  }
  // Searches from the back, so of equal callbacks the newest goes: A, B, A becomes A, B.
  for (auto r = list.rbegin(); r != list.rend(); ++r)
    if (r->owner == owner && r->handler == handler) {
      // A reverse iterator's base() is one element further on, hence the next(). The entry stays
      // even when its list becomes empty, so a later dispatch returns quietly instead of warning
      // about an unknown id.
      list.erase(std::next(r).base());
      return;
    }
}

void EventCenter::Delete(int32_t id) { pool_.erase(id); }

void EventCenter::Clear() { pool_.clear(); }

size_t EventCenter::ListenerCount(int32_t id) const {
  auto it = pool_.find(id);
  return it == pool_.end() ? 0 : it->second.listeners.size();
}

std::any EventCenter::Run(int32_t id, std::type_index argsType, void* argsTuple, const char* missingWarning) {
  auto it = pool_.find(id);
  if (it == pool_.end()) {
    Debuger::LogWarning(std::string(missingWarning) + std::to_string(id));
    return {};
  }
  if (it->second.listeners.empty()) return {};
  // A debug-build trace of the bus: which events reach how many listeners.
  Debuger::Log("Dispatch event Id= " + std::to_string(id) + " to " + std::to_string(it->second.listeners.size()));
  if (it->second.listeners.front().signature.args != argsType) {
    Debuger::LogError("Dispatch Error! The arguments do not match the listeners of event Id= " + std::to_string(id));
    return {};
  }
  // The listeners present when the dispatch began; one removed meanwhile is skipped.
  std::vector<Listener> snapshot = it->second.listeners;
  std::any last;
  for (const Listener& l : snapshot) {
    // Looked up afresh for each listener, because the previous one may have deleted the id or
    // cleared the bus.
    auto now = pool_.find(id);
    if (now == pool_.end()) break;
    const auto& live = now->second.listeners;
    // Compares serials, not owner and handler: a callback removed and added again has a new serial
    // and waits for the next dispatch.
    bool present = std::any_of(live.begin(), live.end(), [&](const Listener& x) { return x.serial == l.serial; });
    if (!present) continue;
    // The snapshot shares ownership of fn, so a listener can remove itself while it runs.
    last = l.invoke(l.fn.get(), argsTuple);
  }
  return last;
}

}  // namespace farm
