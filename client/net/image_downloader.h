#pragma once
// Remote pictures (WeChat avatars of the player and of invited friends) for image widgets.
//
// Decoded pictures stay in memory, the least recently loaded going first once the memory cache
// holds more than its count or bytes allow (a player scrolling the rankings meets hundreds of
// avatars); the downloaded bytes stay in the cache folder across runs, named by the MD5 of the
// URL. A download over kMaxPictureBytes, or a picture over kPictureLimits, delivers nothing. Loads of one URL made while its
// fetch is under way wait on that fetch and are served in the order they were made.
//
// Threads: the cache maps and the listener chains are main-thread only. The file read, the
// decoding and the file write run on the job runner's worker and touch nothing but their own
// bytes; what they make reaches the main thread through the runner's continuation.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/hook_slot.h"
#include "engine/base/math.h"
#include "engine/image/image.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace eng {
class Image;
}

namespace farm {

// A delivered picture: the name under which the App's texture bank holds it (an image shows it
// by naming it as its sprite) and its pixel size. It covers the whole picture, pivot centred.
struct Sprite {
  std::string texture;
  int width = 0;
  int height = 0;
  eng::Vec2 pivot{0.5f, 0.5f};
};
using SpriteRef = std::optional<Sprite>;  // empty: nothing arrived

// One waiting load; the chain of a URL runs from its first load to its last.
class ILoadCallbackListener {
 public:
  virtual ~ILoadCallbackListener() = default;
  // This node's callback, then the rest of the chain, in order.
  virtual void OnDownloaded(const SpriteRef& sprite) = 0;
  // Drops the first node whose target is `target` (same object); returns the new head.
  virtual std::shared_ptr<ILoadCallbackListener> RemoveListenerByTarget(const void* target) = 0;
  virtual std::shared_ptr<ILoadCallbackListener> GetNext() const = 0;
  virtual void SetNext(std::shared_ptr<ILoadCallbackListener> node) = 0;
};

class LoadCallbackBase : public ILoadCallbackListener, public std::enable_shared_from_this<LoadCallbackBase> {
 public:
  void OnDownloaded(const SpriteRef& sprite) override;
  std::shared_ptr<ILoadCallbackListener> RemoveListenerByTarget(const void* target) override;
  std::shared_ptr<ILoadCallbackListener> GetNext() const override { return Next; }
  void SetNext(std::shared_ptr<ILoadCallbackListener> node) override { Next = std::move(node); }

  std::shared_ptr<ILoadCallbackListener> Next;

 protected:
  virtual const void* Target() const = 0;
  virtual void Invoke(const SpriteRef& sprite) = 0;
};

// A load for a target of any type; the target is compared by address.
template <typename T>
class LoadCallback final : public LoadCallbackBase {
 public:
  LoadCallback(T* target, std::function<void(T*, const SpriteRef&)> callback)
      : target(target), callback(std::move(callback)) {}
  T* target;
  std::function<void(T*, const SpriteRef&)> callback;

 protected:
  const void* Target() const override { return target; }
  void Invoke(const SpriteRef& sprite) override {
    if (callback) callback(target, sprite);
  }
};

// The downloader, a component on a node "ImageDownloader" that survives scene changes.
class ImageDownloader : public eng::Component {
 public:
  // Made on first use; null once it has been destroyed (shutdown).
  static ImageDownloader* Instance();

  // On delivery the image shows the picture, its rect resized to width × height about its
  // pivot. An image destroyed before delivery is skipped.
  void Load(eng::Image* target, const std::string& url, float width, float height);
  // On delivery the image shows the picture; with `resize` its rect takes the picture's size.
  void Load(eng::Image* target, const std::string& url, bool resize);
  // The general form. An empty URL does nothing. A callback whose target may die must check
  // for itself (the image forms above do).
  template <typename T>
  void Load(T* target, const std::string& url, std::function<void(T*, const SpriteRef&)> callback) {
    if (url.empty()) return;
    Start(url, std::make_shared<LoadCallback<T>>(target, std::move(callback)));
  }

  // A cancelled load is not served; its fetch still completes and fills the caches.
  void Cancel(const std::string& url, const void* target);
  void Cancel(const std::string& url);
  void CancelAll();
  // Destroys the decoded picture of the URL (widgets showing it go blank); the file stays.
  void Release(const std::string& url);
  void ReleaseAll();

  // The cache file of a URL: the cache folder joined with the MD5 of the URL.
  static std::string CachePath(const std::string& url);
  // The texture-bank name of a key.
  static std::string TextureName(const std::string& key);

  // Avatars are a few hundred pixels a side and some tens of kilobytes; these leave room for
  // large photos and bound what one hostile picture costs: 2 MiB on the wire, 4 MiB decoded.
  static constexpr size_t kMaxPictureBytes = size_t(2) << 20;
  static constexpr eng::DecodeLimits kPictureLimits{2048, 1024 * 1024};

  // Seconds before a download that has not answered is given up (delivering nothing).
  int timeoutSeconds = 10;
  // The memory cache's bounds: at most this many pictures and decoded bytes.
  size_t maxCachedPictures = 128;
  size_t maxCachedBytes = size_t(32) << 20;
  size_t cachedPictures() const { return mTexture2DCache.size(); }
  size_t cachedBytes() const { return cachedBytes_; }
  // Downloads started (network requests), for tests and dumps.
  int downloadsStarted() const { return downloads_; }
  // URLs with loads waiting.
  size_t pendingUrls() const { return mCallback.size(); }

  void onCreate() override;
  void onDestroy() override;

 private:
  void Start(const std::string& url, std::shared_ptr<ILoadCallbackListener> node);
  static void AddListener(const std::shared_ptr<ILoadCallbackListener>& head, std::shared_ptr<ILoadCallbackListener> node);
  void Fetch(const std::string& url, const std::string& key);
  void Download(const std::string& url, const std::string& key);
  // Main thread: a decoded picture becomes the key's texture and is delivered.
  void Store(const std::string& key, eng::Bitmap&& picture);
  void DispatchCompleted(const std::string& key, const SpriteRef& sprite);
  SpriteRef SpriteOf(const std::string& key) const;
  // Drops the least recently used pictures until the cache is within its bounds, sparing `keep`.
  void Trim(const std::string& keep);
  void Forget(const std::string& key);

  struct Cached {
    std::string texture;  // texture-bank name
    size_t bytes = 0;     // decoded
    uint64_t lastUse = 0;
  };
  std::map<std::string, std::shared_ptr<ILoadCallbackListener>> mCallback;
  std::map<std::string, Cached> mTexture2DCache;  // by key
  size_t cachedBytes_ = 0;
  uint64_t uses_ = 0;
  int downloads_ = 0;
  eng::HookHandle published_;
};

}  // namespace farm
