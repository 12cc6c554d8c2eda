#pragma once
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "client/bridge/android_side.h"

namespace android {

inline constexpr std::string_view kMessageSeparator = "#$#";

// "tag#$#value#$#action". Empty when `value` holds the separator or ends in "#$": the
// message would not split back into the same three fields, so it is never built.
std::string formatCallback(int tag, std::string_view value, int action);

// The game's ad-show listener, as the bridge declares it. The Android side may call it
// from any thread, so the stand-in queues the calls and makes them on the main thread.
using AdShowListener = farm::AdShowListener;

// Everything the Android side hands to the game: bridge messages and listener calls.
// Any thread may post; only the main thread polls.
class CallbackQueue {
 public:
  using Deliver = std::function<void(const std::string& message)>;

  // False (and nothing queued) when formatCallback refuses the value.
  bool post(int tag, std::string_view value, int action);
  // Queued unchanged, malformed or not: the game's parser decides.
  void postRaw(std::string message);
  void postAdShow(std::string adInfo);
  void postAdInit();

  // Hands over, in posting order, what was queued before the call: messages to `deliver`,
  // listener calls to `listener`. Anything posted meanwhile, also by `deliver` itself
  // reacting to a message, waits for the next poll. Returns the count handed over.
  size_t poll(const Deliver& deliver, const AdShowListener& listener = {});

  size_t size() const;

 private:
  enum class Kind { Message, AdShow, AdInit };
  struct Item {
    Kind kind = Kind::Message;
    std::string text;
  };
  mutable std::mutex mutex_;
  std::vector<Item> pending_;
};

}  // namespace android
