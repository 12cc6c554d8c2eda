#pragma once
#include <any>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace farm {

// Partitions of the bus; the game uses only Default.
enum class GameElement : int32_t { None = 0, Default = 1 };

namespace EventID {
constexpr int32_t UpdateOrder = 1;
constexpr int32_t UpdateKeys = 2;
constexpr int32_t UpdateBalance = 3;
constexpr int32_t UpdatePig = 4;
constexpr int32_t UpdateSpin = 5;
constexpr int32_t CheckUpdateComplete = 6;
constexpr int32_t CheckUpdateForce = 7;
// The plots changed on a call that is not the farm's own (the link game's fertiliser): the farm
// redraws them.
constexpr int32_t UpdateLand = 8;
// Fertiliser reached the farm: it plays the fertiliser animation and redraws the plots.
constexpr int32_t Fertilised = 9;
}  // namespace EventID

// The listener family. A callback is identified by its owner and its handler, so
// two callbacks made separately for the same owner and member function are equal:
//
//   auto cb = ActionDo::Bind(this, &TopMenuBar::UpdateBalance);   // EventCallback<>
//   EventCenter::Get(GameElement::Default).Add(EventID::UpdateBalance, cb);
//   ...
//   EventCenter::Get(GameElement::Default).Remove(EventID::UpdateBalance,
//                                               ActionDo::Bind(this, &TopMenuBar::UpdateBalance));
//
// A lambda needs a handler name to be identified by:
//   ActionDo::EventCallback<>(this, "refresh", [this] { Refresh(); })
namespace ActionDo {

template <typename R, typename... Args>
class Callback {
 public:
  using Result = R;
  using Function = std::function<R(Args...)>;

  Callback(const void* owner, std::string handler, Function fn)
      : owner_(owner), handler_(std::move(handler)), fn_(std::move(fn)) {}

  R operator()(Args... args) const { return fn_(std::forward<Args>(args)...); }
  const void* owner() const { return owner_; }
  const std::string& handler() const { return handler_; }
  const Function& function() const { return fn_; }
  bool operator==(const Callback& o) const { return owner_ == o.owner_ && handler_ == o.handler_; }

 private:
  const void* owner_;
  std::string handler_;
  Function fn_;
};

// EventCallback<>, EventCallback<T1>, <T1,T2>, <T1,T2,T3>: no result.
template <typename... Args>
using EventCallback = Callback<void, Args...>;
// FuncCallback<R0>, <R0,T1>, <R0,T1,T2>, <R0,T1,T2,T3>: returns an R0.
template <typename R0, typename... Args>
using FuncCallback = Callback<R0, Args...>;

namespace detail {
template <typename M>
std::string handlerKey(M method) {
  std::string key(sizeof(M), '\0');
  std::memcpy(key.data(), &method, sizeof(M));
  return "#member:" + key;
}
}  // namespace detail

template <typename T, typename R, typename... Args>
Callback<R, Args...> Bind(T* owner, R (T::*method)(Args...)) {
  return Callback<R, Args...>(owner, detail::handlerKey(method),
                              [owner, method](Args... a) -> R { return (owner->*method)(std::forward<Args>(a)...); });
}
template <typename T, typename R, typename... Args>
Callback<R, Args...> Bind(const T* owner, R (T::*method)(Args...) const) {
  return Callback<R, Args...>(owner, detail::handlerKey(method),
                              [owner, method](Args... a) -> R { return (owner->*method)(std::forward<Args>(a)...); });
}

}  // namespace ActionDo

// The integer-keyed publish/subscribe bus. Main thread only.
//
// Listeners of one id share one callback type, fixed by the first one added; adding or
// removing a callback of another type logs a warning (through Debuger) and is ignored.
//
// Dispatch arguments are matched against the listeners' parameter types after decay
// (Dispatch(id, 5) reaches EventCallback<int>); a mismatch is logged as an error and calls
// nothing.
//
// Mutation during a dispatch: the listeners called are those registered when the dispatch
// began; a listener removed by an earlier one in the same dispatch is skipped, one added is
// first called by the next dispatch.
class EventCenter {
 public:
  // The bus of a partition, made empty on first use; lives in the installed Context.
  static EventCenter& Get(GameElement element);
  // Clears every bus, then forgets them all.
  static void ClearData();

  template <typename R, typename... Args>
  void Add(int32_t id, const ActionDo::Callback<R, Args...>& callback) {
    if (!PreAdd(id, SignatureOf<R, Args...>())) return;
    pool_[id].listeners.push_back(MakeListener(callback));
  }
  template <typename R, typename... Args>
  void Remove(int32_t id, const ActionDo::Callback<R, Args...>& callback) {
    RemoveListener(id, SignatureOf<R, Args...>(), callback.owner(), callback.handler());
  }
  void Delete(int32_t id);
  void Clear();

  template <typename... Args>
  void Dispatch(int32_t id, Args&&... args) {
    auto tuple = std::make_tuple(std::decay_t<Args>(args)...);
    Run(id, typeid(tuple), &tuple, "Dispatch Error! Cannot found event Id= ");
  }
  // Returns the last listener's result; empty when the id is unknown, no listener ran, or the
  // last one returned nothing (an EventCallback) or something that is not a T0.
  template <typename T0, typename... Args>
  std::optional<T0> DispatchResult(int32_t id, Args&&... args) {
    auto tuple = std::make_tuple(std::decay_t<Args>(args)...);
    std::any last = Run(id, typeid(tuple), &tuple, "Dispatch Error! Cannot found event Id ");
    if (const T0* v = std::any_cast<T0>(&last)) return *v;
    return std::nullopt;
  }

  // Introspection for tests and tools.
  bool Has(int32_t id) const { return pool_.count(id) != 0; }
  size_t ListenerCount(int32_t id) const;

 private:
  struct Signature {
    std::type_index type;  // the callback type (result and parameters)
    std::type_index args;  // std::tuple of the decayed parameter types
  };
  struct Listener {
    Signature signature;
    const void* owner;
    std::string handler;
    uint64_t serial;
    std::shared_ptr<const void> fn;
    std::any (*invoke)(const void* fn, void* argsTuple);
  };
  struct Entry {
    std::vector<Listener> listeners;
  };

  template <typename R, typename... Args>
  static Signature SignatureOf() {
    return {typeid(ActionDo::Callback<R, Args...>), typeid(std::tuple<std::decay_t<Args>...>)};
  }
  template <typename R, typename... Args>
  Listener MakeListener(const ActionDo::Callback<R, Args...>& callback) {
    using Fn = typename ActionDo::Callback<R, Args...>::Function;
    using Tuple = std::tuple<std::decay_t<Args>...>;
    auto fn = std::make_shared<Fn>(callback.function());
    auto invoke = [](const void* f, void* argsTuple) -> std::any {
      const Fn& call = *static_cast<const Fn*>(f);
      Tuple& tuple = *static_cast<Tuple*>(argsTuple);
      if constexpr (std::is_void_v<R>) {
        std::apply([&](auto&... a) { call(a...); }, tuple);
        return {};
      } else {
        return std::any(std::apply([&](auto&... a) -> R { return call(a...); }, tuple));
      }
    };
    return Listener{SignatureOf<R, Args...>(), callback.owner(), callback.handler(), ++serial_, fn, invoke};
  }

  bool PreAdd(int32_t id, const Signature& signature);
  void RemoveListener(int32_t id, const Signature& signature, const void* owner, const std::string& handler);
  std::any Run(int32_t id, std::type_index argsType, void* argsTuple, const char* missingWarning);

  std::map<int32_t, Entry> pool_;  // mEventPool
  uint64_t serial_ = 0;
};

}  // namespace farm
