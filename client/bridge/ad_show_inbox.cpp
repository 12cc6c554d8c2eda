/*
 * Carries ad texts from any thread to the main thread through one locked list.
 */
#include "client/bridge/ad_show_inbox.h"

#include <utility>

namespace farm {

void AdShowInbox::post(std::string adInfo) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(adInfo));
}

size_t AdShowInbox::drain(const Consumer& consumer) {
  std::vector<std::string> taken;
  {
    std::lock_guard lock(mutex_);
    // Taken under the lock but consumed after it is released, so a consumer may post without
    // deadlock.
    taken.swap(pending_);
  }
  // Without a consumer the texts are dropped, yet still counted.
  if (consumer)
    for (const std::string& text : taken) consumer(text);
  return taken.size();
}

size_t AdShowInbox::size() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace farm
