// The browser build's files on the game port: types, gzip, and no way out of the folder.
#include "server/host/web_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using farm::server::WebFiles;

namespace {

// Parent folders are made first because an ofstream does not create them. Binary mode keeps NUL
// bytes and line ends as given. The unnamed stream closes at the end of its statement, so the file
// is complete on return, and an existing file is replaced.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A folder with a little of everything, and a secret beside it that must stay out of reach.
struct WebFolder : ::testing::Test {
  // The process id keeps test programs running at the same time out of each other's folders.
  // `root` is built from `base`, so `base` has to stay declared first.
  fs::path base = fs::temp_directory_path() / ("farm-web-test-" + std::to_string(::getpid()));
  fs::path root = base / "web";
  // 12 + 4000 = 4012 repetitive bytes, enough to be sent packed, while the 19 bytes of index.html
  // go out plain even to a client that accepts gzip.
  std::string script = "// the game\n" + std::string(4000, 'x');
  void SetUp() override {
    write(root / "index.html", "<!doctype html>home");
    write(root / "farm.js", script);
    // The length is given because the text starts with a NUL; without it the string would end up
    // empty.
    write(root / "farm.wasm", std::string("\0asm", 4));
    write(root / "farm.data", "data");
    write(root / "icon.png", "\x89PNG");
    write(root / "style.css", "body{}");
    write(root / "conf.json", "{}");
    for (const char* f : {"a.ttf", "a.otf", "a.woff2"}) write(root / "fonts" / f, "font");
    write(root / "sub" / "index.html", "sub home");
    // The plain and packed files hold different texts on purpose, so the body shows which one was
    // served. only.js has no plain file at all, which forces unpacking for a client without gzip.
    write(root / "pre.js", "plain pre");
    write(root / "pre.js.gz", farm::server::gzipCompress("packed pre"));
    write(root / "only.js.gz", farm::server::gzipCompress("only packed"));
    write(root / ".env", "hidden");
    write(base / "secret.txt", "secret");
    // Neither link needs a ".." in the request, so these cases pass only if the server looks at
    // where a path really ends up.
    fs::create_symlink(base / "secret.txt", root / "link.txt");
    fs::create_symlink(base, root / "up");
  }
  // remove_all deletes the links themselves and does not follow them, so "up", which points back
  // at `base`, causes no loop.
  void TearDown() override { fs::remove_all(base); }
};

// Gives the body as a client would read it, so packed and plain answers compare against the same
// text. A failed unpacking is recorded as a test failure but does not stop the test.
std::string plain(const WebFiles::Answer& a) {
  if (!a.gzip) return a.body;
  std::string out;
  EXPECT_TRUE(farm::server::gzipDecompress(a.body, out, 1 << 20));
  return out;
}

}  // namespace

// The table runs first against the folder as set up. The steps after it add a folder and rewrite
// farm.js, so they have to stay behind it.
TEST_F(WebFolder, ServesTheFilesWithTheirTypesAndGzip) {
  auto web = WebFiles::open(root.string());
  ASSERT_TRUE(web) << web.error().message;
  struct Case {
    const char* path;
    const char* accept;
    int status;
    std::string type, body;
    bool gzip;
  };
  // Leaving the folder gives 403, whether by "..", by backslashes or through a link. A missing
  // file, a hidden one, a folder without an index and a path without its leading "/" give 404.
  const Case cases[] = {
      {"/", "", 200, "text/html; charset=utf-8", "<!doctype html>home", false},
      {"/index.html", "gzip", 200, "text/html; charset=utf-8", "<!doctype html>home", false},  // too small to pack
      {"/sub/", "", 200, "text/html; charset=utf-8", "sub home", false},
      {"/farm.js", "", 200, "text/javascript; charset=utf-8", script, false},
      {"/farm.js", "deflate, gzip", 200, "text/javascript; charset=utf-8", script, true},
      {"/farm.js", "gzip;q=0", 200, "text/javascript; charset=utf-8", script, false},
      {"/farm.wasm", "", 200, "application/wasm", std::string("\0asm", 4), false},
      {"/farm.data", "", 200, "application/octet-stream", "data", false},
      {"/icon.png", "", 200, "image/png", "\x89PNG", false},
      {"/style.css", "", 200, "text/css; charset=utf-8", "body{}", false},
      {"/conf.json", "", 200, "application/json", "{}", false},
      {"/fonts/a.ttf", "", 200, "font/ttf", "font", false},
      {"/fonts/a.otf", "", 200, "font/otf", "font", false},
      {"/fonts/a.woff2", "", 200, "font/woff2", "font", false},
      {"/pre.js", "gzip", 200, "text/javascript; charset=utf-8", "packed pre", true},  // FILE.gz first
      {"/pre.js", "", 200, "text/javascript; charset=utf-8", "plain pre", false},
      {"/only.js", "gzip", 200, "text/javascript; charset=utf-8", "only packed", true},
      {"/only.js", "", 200, "text/javascript; charset=utf-8", "only packed", false},  // unpacked here
      {"/missing.js", "gzip", 404, "", "", false},
      {"/fonts/", "", 404, "", "", false},
      {"/.env", "", 404, "", "", false},
      {"/../secret.txt", "", 403, "", "", false},
      {"/sub/../../secret.txt", "", 403, "", "", false},
      {"/..", "", 403, "", "", false},
      {"/sub\\..\\..\\secret.txt", "", 403, "", "", false},
      {"/link.txt", "", 403, "", "", false},
      {"/up/secret.txt", "", 403, "", "", false},
      {"", "", 404, "", "", false},
      {"farm.js", "", 404, "", "", false},
  };
  for (const Case& c : cases) {
    WebFiles::Answer a = (*web)->get(c.path, c.accept);
    EXPECT_EQ(a.status, c.status) << c.path;
    // Type and gzip are left blank in the table for refusals and are not compared; what matters is
    // that the body leaks nothing of the file outside.
    if (c.status != 200) {
      EXPECT_EQ(a.body.find("secret"), std::string::npos) << c.path;
      continue;
    }
    EXPECT_EQ(a.content_type, c.type) << c.path;
    EXPECT_EQ(a.gzip, c.gzip) << c.path << " " << c.accept;
    EXPECT_EQ(plain(a), c.body) << c.path << " " << c.accept;
  }
  // A folder named without its "/" is sent there, so relative links resolve inside it.
  WebFiles::Answer moved = (*web)->get("/sub", "");
  EXPECT_EQ(moved.status, 301);
  EXPECT_EQ(moved.location, "/sub/");
  // Sent raw, the line break in this name would end the Location header and start a header "X: y".
  // Escaped, the space becomes %20, CR LF becomes %0D%0A and the colon %3A, with the closing "/"
  // added after them.
  fs::create_directories(root / "a b\r\nX: y");
  EXPECT_EQ((*web)->get("/a b\r\nX: y", "").location, "/a%20b%0D%0AX%3A%20y/");
  // A changed file is packed afresh, not served from the kept copy.
  write(root / "farm.js", script + "more");
  // The table has already fetched /farm.js with gzip, so this second packed request would show the
  // old text if the change went unnoticed.
  EXPECT_EQ(plain((*web)->get("/farm.js", "gzip")), script + "more");
  EXPECT_FALSE(WebFiles::open((root / "missing").string()));
  EXPECT_FALSE(WebFiles::open((root / "farm.js").string()));
}

TEST(WebFiles, AcceptEncodingIsReadByCodingAndWeight) {
  struct Case {
    const char* header;
    bool gzip;
  };
  // Names match whole and in either case: "GZIP" and "x-gzip" count, "gzipped" does not. A weight
  // of zero refuses, also when written 0.000. A named gzip beats "*" in either order, so "*;q=0,
  // gzip" accepts and "gzip;q=0, *" refuses.
  const Case cases[] = {
      {"gzip", true},          {"gzip, deflate, br", true}, {"br, GZIP;q=0.5", true}, {"*", true},
      {"gzip;q=0", false},     {"gzip; q=0.000", false},    {"br", false},            {"", false},
      {"x-gzip", true},        {"gzipped", false},          {"deflate;q=1, *;q=0", false},
      {"*;q=0, gzip", true},   {"gzip;q=0, *", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WebFiles::acceptsGzip(c.header), c.gzip) << c.header;
}
