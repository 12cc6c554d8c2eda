/*
 * Finds a picture by URL in three stages: the memory cache, then the file named by the URL's MD5,
 * then the network. The first load of a URL starts the fetch and later ones join its chain in
 * mCallback; every stage ends in DispatchCompleted, which takes the chain out and serves it with a
 * sprite or with nothing. The same MD5 key ties together the waiting chain, the memory entry, the
 * texture name and the file. mTexture2DCache and cachedBytes_ have to change together.
 */
#include "client/net/image_downloader.h"

#include <filesystem>
#include <utility>

#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/utils/utils.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/files/files.h"
#include "engine/image/image.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "engine/ui/image.h"

namespace farm {
namespace {

// Set when the published downloader is destroyed. Instance() reads it, so a late call during
// shutdown gets null instead of creating a new node.
struct ImageDownloaderGone {
  bool gone = false;
};

// What the worker made of a file's or a download's bytes.
struct Decoded {
  bool read = false;  // the bytes were there
  // Empty when the bytes could not be read, were over the size limit or did not decode.
  std::optional<eng::Bitmap> picture;
};

// Runs on the worker, for files and downloads alike. The size is tested before decoding: 2,097,152
// bytes still go to the decoder, one more byte gives an empty picture.
Decoded decodeBytes(const std::string& bytes, const std::string& source) {
  Decoded d;
  d.read = true;
  if (bytes.size() > ImageDownloader::kMaxPictureBytes) return d;
  auto picture = eng::Bitmap::decode(bytes, source, ImageDownloader::kPictureLimits);
  if (picture) d.picture = std::move(*picture);
  return d;
}

}  // namespace

void LoadCallbackBase::OnDownloaded(const SpriteRef& sprite) {
  // Walked in a loop rather than by recursion, so a long chain cannot exhaust the stack.
  Invoke(sprite);
  // Next is read after the head's own callback has run, so a change that callback makes to the
  // chain is seen.
  std::shared_ptr<ILoadCallbackListener> next = Next;
  while (next) {
    // A node of another class has no Invoke to call. Its own OnDownloaded takes over the rest of
    // the chain, so the loop must end there or later nodes would be served twice.
    auto* node = dynamic_cast<LoadCallbackBase*>(next.get());
    if (!node) {
      next->OnDownloaded(sprite);
      return;
    }
    auto keep = next;  // a callback may cancel and drop the node it runs in
    node->Invoke(sprite);
    next = node->Next;
  }
}

// The caller must store the result, because the head itself may be the node that goes. In a chain
// A, B, C, removing B links A to C and returns A; removing A returns B. Null means the chain is
// now empty. A target that loaded the URL twice keeps its second load.
std::shared_ptr<ILoadCallbackListener> LoadCallbackBase::RemoveListenerByTarget(const void* target) {
  if (Target() == target) return Next;
  std::shared_ptr<ILoadCallbackListener> prev = shared_from_this();
  for (auto cur = Next; cur; prev = cur, cur = cur->GetNext()) {
    auto* node = dynamic_cast<LoadCallbackBase*>(cur.get());
    if (!node) {
      // The foreign node removes from its own part of the chain, and whatever head it returns is
      // linked in its place.
      prev->SetNext(cur->RemoveListenerByTarget(target));
      break;
    }
    if (node->Target() == target) {
      prev->SetNext(cur->GetNext());
      break;
    }
  }
  return shared_from_this();
}

ImageDownloader* ImageDownloader::Instance() {
  Context& ctx = Context::current();
  auto& slot = ctx.singleton<InstanceSlot<ImageDownloader>>();
  if (ImageDownloader* published = slot.get()) return published;
  if (ctx.singleton<ImageDownloaderGone>().gone) return nullptr;
  eng::World& world = ctx.app().world();
  eng::Node* node = world.createRoot("ImageDownloader");
  world.keepAcrossScenes(node);
  node->addComponent<ImageDownloader>();  // publishes itself in onCreate
  // Read again because onCreate fills the slot while addComponent runs.
  return slot.get();
}

void ImageDownloader::onCreate() {
  auto& slot = Context::current().singleton<InstanceSlot<ImageDownloader>>();
  // A second instance finds the slot taken and stays unpublished, so its destruction leaves the
  // shared state alone.
  if (!slot.get()) published_ = slot.publish(this, watch());
}

void ImageDownloader::onDestroy() {
  if (!published_.active()) return;
  // Loads still waiting are dropped without their callbacks being called.
  mCallback.clear();
  Context::current().singleton<ImageDownloaderGone>().gone = true;
}

// The callback works through the captured Ref and ignores the raw pointer it is given, since that
// may be dangling by then; the raw pointer serves as the address Cancel compares. A failed load
// clears the sprite but still sets the size.
void ImageDownloader::Load(eng::Image* target, const std::string& url, float width, float height) {
  Load<eng::Image>(target, url, [ref = eng::Ref<eng::Image>(target), width, height](eng::Image*, const SpriteRef& s) {
    eng::Image* image = ref.get();
    if (!image) return;
    image->setSprite(s ? s->texture : std::string());
    image->node()->setSize({width, height});
  });
}

void ImageDownloader::Load(eng::Image* target, const std::string& url, bool resize) {
  Load<eng::Image>(target, url, [ref = eng::Ref<eng::Image>(target), resize](eng::Image*, const SpriteRef& s) {
    eng::Image* image = ref.get();
    if (!image) return;
    image->setSprite(s ? s->texture : std::string());
    // Without a picture there are no dimensions to take, so the rect keeps its size.
    if (resize && s) image->node()->setSize({float(s->width), float(s->height)});
  });
}

// An entry in mCallback means a fetch is under way for that key. Cancelling the whole URL removes
// the entry but not the fetch, so a load made after that starts another one, and the first to
// finish serves the chain.
void ImageDownloader::Start(const std::string& url, std::shared_ptr<ILoadCallbackListener> node) {
  std::string key = Utils::GetMD5Hash(url);
  if (auto it = mCallback.find(key); it != mCallback.end()) {
    AddListener(it->second, std::move(node));
    return;
  }
  // Must come before Fetch: a memory hit delivers inside that call and would find no chain to
  // serve.
  mCallback.emplace(key, std::move(node));
  Fetch(url, key);
}

// Appends at the tail to keep the order of the loads. The head must not be null.
void ImageDownloader::AddListener(const std::shared_ptr<ILoadCallbackListener>& head,
                                  std::shared_ptr<ILoadCallbackListener> node) {
  auto last = head;
  while (auto next = last->GetNext()) last = next;
  last->SetNext(std::move(node));
}

std::string ImageDownloader::TextureName(const std::string& key) { return "download:" + key; }

std::string ImageDownloader::CachePath(const std::string& url) {
  return eng::files::joinPath(Context::current().app().dirs().cacheDir(), Utils::GetMD5Hash(url));
}

// Empty when the key is not cached and also when the texture bank no longer holds its texture;
// Fetch relies on the second case to notice a stale entry.
SpriteRef ImageDownloader::SpriteOf(const std::string& key) const {
  auto it = mTexture2DCache.find(key);
  if (it == mTexture2DCache.end()) return std::nullopt;
  const eng::TextureBank::Entry* e = Context::current().app().textures().find(it->second.texture);
  if (!e) return std::nullopt;
  return Sprite{it->second.texture, e->image->width(), e->image->height()};
}

// Expects the chain to be in mCallback already. A memory hit calls the callbacks before Load
// returns; the file and network paths call them later, from a continuation.
void ImageDownloader::Fetch(const std::string& url, const std::string& key) {
  // Memory first: a picture loaded earlier in the run is shown at once.
  if (auto it = mTexture2DCache.find(key); it != mTexture2DCache.end()) {
    if (SpriteRef sprite = SpriteOf(key)) {
      // A hit counts as a use, which moves the picture to the back of the queue for Trim.
      it->second.lastUse = ++uses_;
      DispatchCompleted(key, sprite);
      return;
    }
    Forget(key);  // its texture was destroyed
  }
  std::string path = eng::files::joinPath(Context::current().app().dirs().cacheDir(), key);
  if (!eng::files::exists(path)) {
    Download(url, key);
    return;
  }
  Context::current().app().jobs().compute(
      [path] {
        Decoded d;
        // If the size cannot be read, the condition below still lets the read go ahead, and that
        // decides the outcome.
        std::error_code sizeError;
        // A file larger than any download could be is not read in; it goes like a damaged one.
        if (std::filesystem::file_size(path, sizeError) <= kMaxPictureBytes || sizeError) {
          auto bytes = eng::files::readAll(path);
          // An unreadable file leaves here and is not removed; the continuation downloads the
          // picture all the same.
          if (!bytes) return Decoded{};
          d = decodeBytes(*bytes, path);
        }
        // A file that does not decode (a write cut short, a damaged disk) would fail on every
        // later load: it goes, and the picture is fetched again.
        if (!d.picture) {
          std::error_code ec;
          std::filesystem::remove(path, ec);
        }
        return d;
      },
      [this, url, key](Decoded d) {
        // Missing, oversized and damaged files all fall through to the download, while the chain
        // goes on waiting in mCallback.
        if (d.picture) {
          Store(key, std::move(*d.picture));
          return;
        }
        if (Debuger::EnableLog()) Debuger::LogWarning(">>>>>头像缓存损坏，重新下载: " + key);
        Download(url, key);
      },
      watch());
}

void ImageDownloader::Download(const std::string& url, const std::string& key) {
  ++downloads_;
  eng::HttpRequest request;
  request.method = eng::HttpMethod::Get;
  request.url = url;
  request.timeoutSeconds = timeoutSeconds;
  request.maxBodyBytes = kMaxPictureBytes;
  Context::current().app().http().send(
      std::move(request),
      [this, key](eng::HttpResponse response) {
        // Failures are not remembered: the waiting loads get nothing, and the next load of the URL
        // tries again.
        if (response.networkError || response.httpError || !response.hasBody || response.body.empty()) {
          DispatchCompleted(key, std::nullopt);
          return;
        }
        std::string path = eng::files::joinPath(Context::current().app().dirs().cacheDir(), key);
        // Shared so that the decoding job and the later write job use one buffer, which lives
        // until the last of them is done.
        auto bytes = std::make_shared<std::string>(std::move(response.body));
        eng::JobRunner& jobs = Context::current().app().jobs();
        jobs.compute([bytes, key] { return decodeBytes(*bytes, key); },
                     [this, key, bytes, path](Decoded d) {
                       if (!d.picture) {
                         DispatchCompleted(key, std::nullopt);  // nothing is written
                         return;
                       }
                       // Delivery comes before the write, so the widgets do not wait for the disk.
                       Store(key, std::move(*d.picture));
                       // The bytes as the server sent them, written under a temporary name and
                       // renamed, so a run that ends mid-write leaves no truncated file.
                       Context::current().app().jobs().run([bytes, path] {
                         if (auto s = eng::files::writeAllAtomic(path, *bytes, 0600); !s)
                           eng::log::warning("image cache: " + s.error().message);
                       });
                     },
                     watch());
      },
      watch());
}

void ImageDownloader::Store(const std::string& key, eng::Bitmap&& picture) {
  std::string name = TextureName(key);
  // Taken before the picture is moved away, at four bytes a pixel: 640 × 640 counts as 1,638,400.
  // Widening first keeps the product out of int.
  size_t bytes = size_t(picture.width()) * size_t(picture.height()) * 4;
  Context::current().app().textures().put(name, std::move(picture), true);
  // The key may already have an entry when two fetches of one URL overlapped; without this its
  // bytes would be counted twice.
  Forget(key);
  mTexture2DCache[key] = Cached{name, bytes, ++uses_};
  cachedBytes_ += bytes;
  Trim(key);
  // Trim spares this key, so the sprite can still be looked up here.
  DispatchCompleted(key, SpriteOf(key));
}

// Only the bookkeeping goes; the texture stays in the bank. Trim and Release remove it themselves,
// while Store has just put a new one under the same name.
void ImageDownloader::Forget(const std::string& key) {
  auto it = mTexture2DCache.find(key);
  if (it == mTexture2DCache.end()) return;
  cachedBytes_ -= it->second.bytes;
  mTexture2DCache.erase(it);
}

void ImageDownloader::Trim(const std::string& keep) {
  // A few hundred entries at most: a scan for the oldest is cheaper than keeping a list.
  while (mTexture2DCache.size() > maxCachedPictures || cachedBytes_ > maxCachedBytes) {
    auto oldest = mTexture2DCache.end();
    for (auto it = mTexture2DCache.begin(); it != mTexture2DCache.end(); ++it)
      if (it->first != keep && (oldest == mTexture2DCache.end() || it->second.lastUse < oldest->second.lastUse))
        oldest = it;
    // Only the spared picture is left, so the loop stops even if that one alone exceeds the
    // bounds.
    if (oldest == mTexture2DCache.end()) return;
    Context::current().app().textures().remove(oldest->second.texture);
    // The argument refers to the key inside the entry being erased, so Forget must not use it
    // after its erase.
    Forget(oldest->first);
  }
}

// No entry means the loads were cancelled; the picture has been cached by then all the same.
void ImageDownloader::DispatchCompleted(const std::string& key, const SpriteRef& sprite) {
  auto it = mCallback.find(key);
  if (it == mCallback.end()) return;
  // Dropped first: a callback that loads the same URL again starts a fresh fetch.
  auto head = std::move(it->second);
  mCallback.erase(it);
  if (head) head->OnDownloaded(sprite);
}

void ImageDownloader::Cancel(const std::string& url, const void* target) {
  std::string key = Utils::GetMD5Hash(url);
  auto it = mCallback.find(key);
  if (it == mCallback.end() || !it->second) return;
  // An empty chain must not stay in the map, or the next load would take it for a running fetch
  // and wait on it.
  it->second = it->second->RemoveListenerByTarget(target);
  if (!it->second) mCallback.erase(it);
}

void ImageDownloader::Cancel(const std::string& url) { mCallback.erase(Utils::GetMD5Hash(url)); }

void ImageDownloader::CancelAll() { mCallback.clear(); }

void ImageDownloader::Release(const std::string& url) {
  std::string key = Utils::GetMD5Hash(url);
  auto it = mTexture2DCache.find(key);
  if (it == mTexture2DCache.end()) return;
  // The texture goes first, because its name is stored in the entry Forget erases.
  Context::current().app().textures().remove(it->second.texture);
  Forget(key);
}

void ImageDownloader::ReleaseAll() {
  auto& bank = Context::current().app().textures();
  // Entries are cleared together afterwards, since erasing each one through Forget would
  // invalidate this iteration.
  for (auto& [key, cached] : mTexture2DCache) bank.remove(cached.texture);
  mTexture2DCache.clear();
  cachedBytes_ = 0;
}

}  // namespace farm
