#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "common/settings/settings.h"
#include "engine/base/hook_slot.h"

namespace eng {
class App;
}
namespace farm {

class AndroidSide;

// Where a scene component that the game reaches through a static Instance publishes itself
// while it lives; it keeps the handle, which ends the publication with it:
//   published_ = Context::current().singleton<InstanceSlot<UICenter>>().publish(this, watch());
template <typename T>
class InstanceSlot {
 public:
  [[nodiscard]] eng::HookHandle publish(T* instance, eng::LifeWatch owner) {
    return slot_.install(instance, std::move(owner));
  }
  T* get() const {
    std::shared_ptr<T* const> published = slot_.get();
    return published ? *published : nullptr;
  }

 private:
  eng::HookSlot<T*> slot_;
};

// The one context a host creates for a running game. The game's process-wide objects (Player,
// GConfig, the default event centre, ...) keep their static accessors, which read this
// context, so a test starts from a fresh one by installing a new context.
class Context {
 public:
  Context(eng::App& app, Settings settings);
  ~Context();  // destroys the singletons in reverse creation order
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The installed context; every static accessor of the game goes through it.
  static Context& current();
  static bool installed();
  static void install(Context* context);  // nullptr uninstalls

  eng::App& app() const { return app_; }
  const Settings& settings() const { return settings_; }

  // Host facts the game reads through its own constants.
  std::string serverUrl;  // game-server base URL ending in "/api/" (empty: the settings' URL)
  std::string adminUrl;   // attribution base URL (empty: the variant's URL from settings)
  // The Android side and what it says of the device, set by ZBUtils::Connect; only
  // client/bridge talks to the side.
  bool onAndroid = false;
  AndroidSide* androidSide = nullptr;  // the bridge's peer when onAndroid
  struct DeviceFacts {
    std::string os;
    std::string model;
    std::string timeZone;
  };
  std::optional<DeviceFacts> androidDevice;  // while onAndroid with a side

  // A plain object of type T, made on first use and kept until the context goes.
  template <typename T>
  T& singleton() {
    for (auto& [type, ptr] : slots_)
      if (type == typeid(T)) return *static_cast<T*>(ptr.get());
    auto made = std::make_shared<T>();
    T& ref = *made;
    slots_.emplace_back(typeid(T), std::move(made));
    return ref;
  }
  // The slot of a hook set the layers above lend this context (LoginHooks, APIHooks, ...).
  template <typename T>
  eng::HookSlot<T>& hooks() {
    return singleton<eng::HookSlot<T>>();
  }
  // Drops one (tests, logout of data that must be rebuilt).
  template <typename T>
  void reset() {
    for (auto it = slots_.begin(); it != slots_.end(); ++it)
      if (it->first == typeid(T)) {
        slots_.erase(it);
        return;
      }
  }

 private:
  eng::App& app_;
  Settings settings_;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> slots_;
};

}  // namespace farm
