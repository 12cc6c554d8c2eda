/*
 * Collects bridge messages and listener calls in one locked list and hands them over in posting
 * order when polled. Posting only appends; the game's callbacks run inside poll(), on the thread
 * that calls it. A message is built and checked by formatCallback() unless it comes in through
 * postRaw().
 */
#include "android/side/callback_queue.h"

#include <utility>

#include "engine/base/log.h"

namespace android {

std::string formatCallback(int tag, std::string_view value, int action) {
  // A value ending in "#$" would join the separator after it into one the reader meets first.
  if (value.find(kMessageSeparator) != std::string_view::npos || value.ends_with("#$")) return {};
  // Tag 2, value "5" and action 140 give "2#$#5#$#140".
  std::string out = std::to_string(tag);
  out += kMessageSeparator;
  out += value;
  out += kMessageSeparator;
  out += std::to_string(action);
  return out;
}

bool CallbackQueue::post(int tag, std::string_view value, int action) {
  std::string message = formatCallback(tag, value, action);
  // Empty can only mean refused, since a built message holds at least the tag, two separators and
  // the action.
  if (message.empty()) {
    eng::log::error("android: event " + std::to_string(action) +
                    " not sent, its value would break the message separator");
    return false;
  }
  postRaw(std::move(message));
  return true;
}

void CallbackQueue::postRaw(std::string message) {
  std::lock_guard lock(mutex_);
  pending_.push_back({Kind::Message, std::move(message)});
}

void CallbackQueue::postAdShow(std::string adInfo) {
  std::lock_guard lock(mutex_);
  pending_.push_back({Kind::AdShow, std::move(adInfo)});
}

void CallbackQueue::postAdInit() {
  std::lock_guard lock(mutex_);
  pending_.push_back({Kind::AdInit, {}});
}

size_t CallbackQueue::poll(const Deliver& deliver, const AdShowListener& listener) {
  std::vector<Item> batch;
  {
    // Taking the whole list and releasing the lock before any callback runs lets a callback post
    // again without deadlock; its items land in the emptied list.
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
  }
  for (const Item& item : batch) {
    switch (item.kind) {
      case Kind::Message:
        if (deliver) deliver(item.text);
        break;
      case Kind::AdShow:
        if (listener.onAdShow) listener.onAdShow(item.text);
        break;
      case Kind::AdInit:
        if (listener.onInit) listener.onInit();
        break;
    }
  }
  // Items without a matching callback are dropped but still counted.
  return batch.size();
}

size_t CallbackQueue::size() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace android
