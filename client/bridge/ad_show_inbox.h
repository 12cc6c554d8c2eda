#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace farm {

// Where the ad-show listener leaves what the Android side hands it. The Android side may call
// the listener on any thread, so the listener only copies the text in here; the main thread
// drains it with the Android side's messages and makes the report there. The one lock of the
// client.
class AdShowInbox {
 public:
  using Consumer = std::function<void(const std::string& adInfo)>;

  // Any thread.
  void post(std::string adInfo);
  // Main thread: hands over, in posting order, what was posted before the call. Texts posted
  // meanwhile wait for the next drain. Returns how many were handed over.
  size_t drain(const Consumer& consumer);
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> pending_;
};

// The inbox of the installed game context, and the main-thread consumer of its texts. The
// listener handed to the Android side shares the inbox, so a late call from another thread
// never writes into a context that has gone.
struct AdShowListenerSlot {
  std::shared_ptr<AdShowInbox> inbox = std::make_shared<AdShowInbox>();
  AdShowInbox::Consumer consumer;
};

}  // namespace farm
