// The image downloader against a small picture server on loopback: one download per URL in
// flight, the memory and disk caches, failures that clear the placeholder, and a cache that
// heals when its file is damaged.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "client/core/utils/utils.h"
#include "client/net/image_downloader.h"
#include "engine/app/app.h"
#include "engine/files/files.h"
#include "engine/image/image.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "engine/ui/image.h"
#include "tests/support/game_test.h"

namespace {

using farm::ImageDownloader;
using farm::SpriteRef;

// A solid picture as PNG bytes. Equal arguments give equal bytes, which lets a test compare a
// cache file with what the server sent.
std::string png(int w, int h, eng::Rgba8 c) { return eng::Bitmap(w, h, c).encodePng().value(); }

// A PNG of 48 bytes whose header announces 16384 x 16384 RGBA pixels (a gigabyte decoded).
std::string hugeHeaderPng() {
  std::string ihdr("\x00\x00\x40\x00\x00\x00\x40\x00\x08\x06\x00\x00\x00", 13);
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string out;
    for (int s = 24; s >= 0; s -= 8) out += char((data.size() >> s) & 0xff);
    std::string body = type + data;
    auto crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    out += body;
    for (int s = 24; s >= 0; s -= 8) out += char((crc >> s) & 0xff);
    return out;
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", std::string(3, '\0')) +
         chunk("IEND", "");
}

// Serves /a.png, /b.png, /pic/N (pictures), /junk (bytes that are no picture), /missing (404),
// /slow (answers after two seconds) and hostile ones: /huge-header (48 bytes announcing a
// gigabyte), /wide (a real picture wider than an avatar may be) and /big and /big-chunked
// (3 MB with and without an announced length); it counts the requests per path.
class PictureServer {
 public:
  PictureServer() {
    server_.Get("/a.png", [this](const httplib::Request& q, httplib::Response& r) { serve(q, r, png(6, 4, {200, 30, 30, 255})); });
    server_.Get("/b.png", [this](const httplib::Request& q, httplib::Response& r) { serve(q, r, png(3, 3, {30, 200, 30, 255})); });
    server_.Get(R"(/pic/(\d+))", [this](const httplib::Request& q, httplib::Response& r) {
      int n = std::stoi(q.matches[1]);
      serve(q, r, png(8 + n, 8, {uint8_t(n), 90, 90, 255}));
    });
    server_.Get("/huge-header", [this](const httplib::Request& q, httplib::Response& r) { serve(q, r, hugeHeaderPng()); });
    server_.Get("/wide", [this](const httplib::Request& q, httplib::Response& r) { serve(q, r, png(3000, 1, {1, 2, 3, 255})); });
    server_.Get("/big", [this](const httplib::Request& q, httplib::Response& r) {
      serve(q, r, png(2, 2, {0, 0, 0, 255}) + std::string(3 << 20, 'x'));
    });
    server_.Get("/big-chunked", [this](const httplib::Request& q, httplib::Response& r) {
      count(q.path);
      auto left = std::make_shared<int>(48);  // 48 chunks of 64 KiB
      r.set_chunked_content_provider("image/png", [left](size_t, httplib::DataSink& sink) {
        if ((*left)-- <= 0) {
          sink.done();
          return true;
        }
        std::string part(64 << 10, 'x');
        return sink.write(part.data(), part.size());
      });
    });
    server_.Get("/junk", [this](const httplib::Request& q, httplib::Response& r) { serve(q, r, "not a picture"); });
    server_.Get("/slow", [this](const httplib::Request& q, httplib::Response& r) {
      count(q.path);
      std::this_thread::sleep_for(std::chrono::seconds(2));
      r.set_content(png(2, 2, {0, 0, 255, 255}), "image/png");
    });
    server_.Get("/missing", [this](const httplib::Request& q, httplib::Response& r) {
      count(q.path);
      r.status = 404;
      r.set_content("no such picture", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PictureServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }

 private:
  void count(const std::string& path) {
    std::lock_guard lock(mutex_);
    ++hits_[path];
  }
  void serve(const httplib::Request& q, httplib::Response& r, const std::string& body) {
    count(q.path);
    r.set_content(body, "image/png");
  }
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, int> hits_;
};

// The game process on its own data root; restart() is a second run that finds the first run's
// cache files.
struct GameRun : farm::testing::TestGame {
  GameRun() : TestGame(Options()) {}
  static farm::testing::GameOptions Options() {
    farm::testing::GameOptions o;
    o.devSettings = true;
    return o;
  }
  eng::Image* image(const std::string& name, const std::string& placeholder = "white") {
    eng::Node* node = world().createRoot(name);
    node->setSize({50, 50});
    auto* img = node->addComponent<eng::Image>();
    img->setSprite(placeholder);
    return img;
  }
  // Until nothing waits and the cache writes are done.
  bool loaded() {
    return pumpUntil([&] { return ImageDownloader::Instance()->pendingUrls() == 0 && app().jobs().pending() == 0; }, 10);
  }
};

struct ImageDownloaderTest : ::testing::Test {
  PictureServer server;
};

TEST_F(ImageDownloaderTest, LoadsWaitingOnOneUrlShareOneDownloadAndAreServedInOrder) {
  GameRun run;
  auto* dl = ImageDownloader::Instance();
  std::string url = server.url("/a.png");
  std::vector<std::string> order;
  std::vector<eng::Image*> images = {run.image("one"), run.image("two"), run.image("three")};
  for (size_t i = 0; i < images.size(); ++i) {
    dl->Load(images[i], url, 112.f, 112.f);
    dl->Load<eng::Image>(images[i], url, [&order, i](eng::Image*, const SpriteRef& s) {
      order.push_back(std::to_string(i) + (s ? "+" : "-"));
    });
  }
  ASSERT_TRUE(run.loaded());
  EXPECT_EQ(server.hits("/a.png"), 1);
  EXPECT_EQ(order, (std::vector<std::string>{"0+", "1+", "2+"}));
  for (eng::Image* img : images) {
    EXPECT_EQ(img->sprite(), ImageDownloader::TextureName(farm::Utils::GetMD5Hash(url)));
    EXPECT_EQ(img->node()->size(), (eng::Vec2{112, 112}));
  }
  const auto* entry = run.app().textures().find(images[0]->sprite());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->image->width(), 6);
  EXPECT_EQ(entry->image->getPixel(0, 0), (eng::Rgba8{200, 30, 30, 255}));
}

TEST_F(ImageDownloaderTest, ALaterLoadInTheRunIsServedFromMemoryInTheSameCallAndAfterARestartFromDisk) {
  std::string url = server.url("/a.png");
  GameRun run;
  {
    eng::Image* first = run.image("first");
    ImageDownloader::Instance()->Load(first, url, true);
    ASSERT_TRUE(run.loaded());
    EXPECT_EQ(first->node()->size(), (eng::Vec2{6, 4}));  // resized to the picture
    eng::Image* again = run.image("again");
    ImageDownloader::Instance()->Load(again, url, false);
    EXPECT_EQ(again->sprite(), first->sprite()) << "served within the call";
    EXPECT_EQ(again->node()->size(), (eng::Vec2{50, 50}));
    EXPECT_EQ(server.hits("/a.png"), 1);
    EXPECT_TRUE(eng::files::exists(ImageDownloader::CachePath(url)));
  }
  run.restart();
  eng::Image* img = run.image("avatar");
  ImageDownloader::Instance()->Load(img, url, 120.f, 120.f);
  ASSERT_TRUE(run.loaded());
  EXPECT_EQ(server.hits("/a.png"), 1) << "read from the cache file";
  EXPECT_EQ(ImageDownloader::Instance()->downloadsStarted(), 0);
  EXPECT_TRUE(run.app().textures().contains(img->sprite()));
}

TEST_F(ImageDownloaderTest, ADamagedCacheFileIsDeletedAndThePictureFetchedAgain) {
  std::string url = server.url("/b.png");
  GameRun run;
  std::string path = ImageDownloader::CachePath(url);
  std::string good = png(3, 3, {30, 200, 30, 255});
  for (std::string damaged : {std::string("garbage"), good.substr(0, good.size() / 2)}) {
    ASSERT_TRUE(eng::files::writeAll(path, damaged));
    ImageDownloader::Instance()->ReleaseAll();
    int before = server.hits("/b.png");
    eng::Image* img = run.image("avatar");
    ImageDownloader::Instance()->Load(img, url, 120.f, 120.f);
    ASSERT_TRUE(run.loaded());
    EXPECT_EQ(server.hits("/b.png"), before + 1);
    EXPECT_TRUE(run.app().textures().contains(img->sprite())) << "shown after the fresh download";
    EXPECT_EQ(eng::files::readAll(path).value(), good) << "the file holds the server's bytes again";
  }
}

// Each failure delivers nothing: the placeholder goes, no cache file is written, nothing
// stays waiting, and the next load tries again.
TEST_F(ImageDownloaderTest, FailedLoadsClearThePlaceholderWriteNoFileAndTryAgainNextTime) {
  struct Case {
    const char* path;
    int timeout;
  };
  for (Case c : {Case{"/missing", 10}, Case{"/junk", 10}, Case{"/slow", 1}}) {
    SCOPED_TRACE(c.path);
    GameRun run;
    auto* dl = ImageDownloader::Instance();
    dl->timeoutSeconds = c.timeout;
    std::string url = server.url(c.path);
    eng::Image* a = run.image("a");
    eng::Image* b = run.image("b");
    dl->Load(a, url, 120.f, 120.f);
    dl->Load(b, url, false);
    ASSERT_TRUE(run.loaded());
    EXPECT_EQ(a->sprite(), "");
    EXPECT_EQ(b->sprite(), "");
    EXPECT_FALSE(eng::files::exists(ImageDownloader::CachePath(url)));
    int before = server.hits(c.path);
    dl->Load(run.image("c"), url, false);
    EXPECT_EQ(dl->downloadsStarted(), 2);
    ASSERT_TRUE(run.loaded());
    EXPECT_EQ(server.hits(c.path), before + 1);
  }
}

TEST_F(ImageDownloaderTest, CancelledAndDestroyedTargetsAreSkippedAndAnEmptyUrlDoesNothing) {
  GameRun run;
  auto* dl = ImageDownloader::Instance();
  std::string url = server.url("/a.png");
  eng::Image* kept = run.image("kept");
  eng::Image* cancelled = run.image("cancelled");
  eng::Image* destroyed = run.image("destroyed");
  dl->Load(cancelled, url, 120.f, 120.f);
  dl->Load(kept, url, 120.f, 120.f);
  dl->Load(destroyed, url, 120.f, 120.f);
  dl->Cancel(url, cancelled);
  run.app().world().destroy(destroyed->node());
  eng::Image* untouched = run.image("untouched");
  dl->Load(untouched, "", 120.f, 120.f);
  EXPECT_EQ(dl->pendingUrls(), 1u);
  ASSERT_TRUE(run.loaded());
  EXPECT_NE(kept->sprite(), "white");
  EXPECT_EQ(cancelled->sprite(), "white");
  EXPECT_EQ(cancelled->node()->size(), (eng::Vec2{50, 50}));
  EXPECT_EQ(untouched->sprite(), "white");
  // Cancelling the only waiting load drops the URL; its download still fills the cache.
  std::string other = server.url("/b.png");
  eng::Image* alone = run.image("alone");
  dl->Load(alone, other, false);
  dl->Cancel(other, alone);
  EXPECT_EQ(dl->pendingUrls(), 0u);
  ASSERT_TRUE(run.pumpUntil([&] { return eng::files::exists(ImageDownloader::CachePath(other)); }));
  EXPECT_EQ(alone->sprite(), "white");
  // A released picture is gone from the bank, so a new load asks the disk.
  dl->Release(url);
  EXPECT_FALSE(run.app().textures().contains(kept->sprite()));
}

// Hostile pictures deliver nothing and cost no more than the caps: a body over 2 MiB is cut off
// in transfer, and a header announcing more pixels than an avatar may have, or more than its
// data can hold, is refused before decoding allocates.
TEST_F(ImageDownloaderTest, OversizedDownloadsAndPicturesDeliverNothingAndLeaveNoFile) {
  GameRun run;
  auto* dl = ImageDownloader::Instance();
  for (const char* path : {"/big", "/big-chunked", "/huge-header", "/wide"}) {
    SCOPED_TRACE(path);
    std::string url = server.url(path);
    eng::Image* img = run.image(path);
    dl->Load(img, url, false);
    ASSERT_TRUE(run.loaded());
    EXPECT_EQ(server.hits(path), 1);
    EXPECT_EQ(img->sprite(), "");
    EXPECT_FALSE(eng::files::exists(ImageDownloader::CachePath(url)));
  }
  EXPECT_EQ(dl->cachedPictures(), 0u);
  // An oversized file in the cache folder is not read in: it goes, and the picture is fetched.
  std::string url = server.url("/a.png");
  ASSERT_TRUE(eng::files::writeAll(ImageDownloader::CachePath(url), std::string(3 << 20, 'x')));
  eng::Image* img = run.image("from disk");
  dl->Load(img, url, false);
  ASSERT_TRUE(run.loaded());
  EXPECT_NE(img->sprite(), "");
  EXPECT_EQ(server.hits("/a.png"), 1);
}

// The memory cache keeps within its count and bytes, the least recently loaded picture going
// first; an evicted picture comes back from the disk, without a download.
TEST_F(ImageDownloaderTest, TheMemoryCacheStaysWithinItsBoundsDroppingTheLeastRecentlyUsed) {
  GameRun run;
  auto* dl = ImageDownloader::Instance();
  dl->maxCachedPictures = 3;
  auto load = [&](int n) {
    eng::Image* img = run.image("pic" + std::to_string(n));
    dl->Load(img, server.url("/pic/" + std::to_string(n)), false);
    EXPECT_TRUE(run.loaded());
    return img->sprite();
  };
  auto cached = [&](int n) {
    return run.app().textures().contains(ImageDownloader::TextureName(farm::Utils::GetMD5Hash(server.url("/pic/" + std::to_string(n)))));
  };
  for (int n = 0; n < 3; ++n) EXPECT_NE(load(n), "");
  load(0);  // used again: 1 is now the oldest
  load(3);
  EXPECT_EQ(dl->cachedPictures(), 3u);
  EXPECT_TRUE(cached(0));
  EXPECT_FALSE(cached(1));
  EXPECT_TRUE(cached(2) && cached(3));
  int downloads = dl->downloadsStarted();
  EXPECT_NE(load(1), "");
  EXPECT_EQ(dl->downloadsStarted(), downloads);

  // A byte budget of two pictures of 10 x 8 and 11 x 8 holds just those two after 0 to 3.
  dl->ReleaseAll();
  dl->maxCachedPictures = 100;
  dl->maxCachedBytes = (10 * 8 + 11 * 8) * 4;
  for (int n = 0; n < 4; ++n) load(n);
  EXPECT_EQ(dl->cachedBytes(), dl->maxCachedBytes);
  EXPECT_EQ(dl->cachedPictures(), 2u);
  EXPECT_TRUE(cached(2) && cached(3));
  dl->maxCachedBytes = 1;  // smaller than any picture: the newest still stays, so it shows
  load(5);
  EXPECT_EQ(dl->cachedPictures(), 1u);
  EXPECT_TRUE(cached(5));
}

}  // namespace
