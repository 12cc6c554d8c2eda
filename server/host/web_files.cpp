/*
 * Turns a request path into an answer holding a file's bytes from one root folder, gzip-coded when
 * the client accepts that. `get` drives it: `resolve` maps the path to a candidate below `root_`
 * or to a status, `inside` follows links and checks the real location, and the body then comes
 * from a ready `.gz` neighbour or from the file itself, packed by `compressed`. Files are read
 * from disk on each request; only packed copies are remembered, in `packed_` with their total in
 * `packed_bytes_`, both guarded by `mutex_`.
 */
#include "server/host/web_files.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace farm::server {
namespace fs = std::filesystem;
namespace {

constexpr size_t kMaxPacked = size_t(256) << 20;  // compressed copies kept in memory
// Bounds what a ready `.gz` neighbour may unpack to for a client that takes no gzip.
constexpr size_t kMaxInflated = size_t(512) << 20;
constexpr size_t kMinCompress = 256;               // smaller files go as they are

std::string lower(std::string s) {
  // The cast matters: `tolower` is undefined for negative values, which bytes above 127 are where
  // `char` is signed.
  for (char& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool readFile(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = std::move(ss).str();
  // An empty file sets the fail bit of `ss`, not of `in`, so it counts as read, with `out` empty.
  return bool(in) || in.eof();
}

// Formats that are compressed already gain nothing from gzip.
bool worthCompressing(const std::string& type) {
  return type.rfind("image/png", 0) != 0 && type.rfind("image/jpeg", 0) != 0 && type != "font/woff2" &&
         type != "font/woff" && type != "application/gzip" && type.rfind("audio/", 0) != 0;
}

// A decoded path as it may stand in a Location header: only unreserved characters and "/" bare.
std::string encodePath(const std::string& path) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that `c >> 4` stays within 0 to 15 for bytes above 127. A space (0x20) becomes
  // "%20", and a line break becomes "%0D" or "%0A" and cannot end the header.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

WebFiles::Answer failure(int status) {
  WebFiles::Answer a;
  a.status = status;
  a.body = status == 403 ? "refused path\n" : "not found\n";
  a.content_type = "text/plain; charset=utf-8";
  return a;
}

}  // namespace

// Returns an empty string on failure. That is unambiguous, since even empty input packs to a gzip
// header and trailer.
std::string gzipCompress(const std::string& data) {
  z_stream z{};
  // 15 is the largest window; adding 16 makes zlib write a gzip wrapper instead of its own.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // With room for the worst case, a single `deflate` call with `Z_FINISH` can complete the stream.
  std::string out(deflateBound(&z, uLong(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  int r = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return r == Z_STREAM_END ? out : std::string();
}

// Succeeds only for one complete gzip stream with nothing after it and at most `max_size` bytes
// unpacked. On failure `out` may hold partial data, so the caller must discard it.
bool gzipDecompress(const std::string& gz, std::string& out, size_t max_size) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
  out.clear();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = uInt(gz.size());
  char buf[65536];
  int r = Z_OK;
  // The size is checked between chunks, so `out` can pass `max_size` by at most one 64 KiB buffer
  // before the loop ends.
  while (r == Z_OK && out.size() <= max_size) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
    if (r == Z_BUF_ERROR && z.avail_in == 0) break;  // the stream ended early
  }
  inflateEnd(&z);
  return r == Z_STREAM_END && z.avail_in == 0 && out.size() <= max_size;
}

eng::Result<std::unique_ptr<WebFiles>> WebFiles::open(const std::string& dir) {
  std::error_code ec;
  // The root is stored with its links resolved, because `inside` compares it part by part with
  // canonical file paths.
  fs::path root = fs::canonical(dir, ec);
  if (ec || !fs::is_directory(root, ec)) return eng::Error{"--web " + dir + ": not a folder"};
  return std::unique_ptr<WebFiles>(new WebFiles(root));
}

std::string WebFiles::contentType(const std::string& name) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},  {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},    {".json", "application/json"},
      {".wasm", "application/wasm"},          {".data", "application/octet-stream"},
      {".png", "image/png"},                  {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},                {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},               {".ttf", "font/ttf"},
      {".otf", "font/otf"},                   {".woff", "font/woff"},
      {".woff2", "font/woff2"},               {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},           {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},                  {".mp3", "audio/mpeg"},
      {".gz", "application/gzip"},
  };
  auto it = types.find(lower(fs::path(name).extension().string()));
  return it == types.end() ? "application/octet-stream" : it->second;
}

bool WebFiles::acceptsGzip(const std::string& accept_encoding) {
  // The weight of "gzip" when named, else that of "*"; none means not taken.
  double gzip = -1, any = -1;
  std::stringstream list(accept_encoding);
  std::string item;
  while (std::getline(list, item, ',')) {
    size_t semi = item.find(';');
    std::string coding = lower(trim(item.substr(0, semi)));
    double q = 1;
    if (semi != std::string::npos) {
      std::string param = lower(trim(item.substr(semi + 1)));
      if (param.rfind("q=", 0) == 0) q = std::strtod(param.c_str() + 2, nullptr);
    }
    if (coding == "gzip" || coding == "x-gzip") gzip = std::max(gzip, q);
    else if (coding == "*") any = std::max(any, q);
  }
  // A named gzip overrides "*" even when its weight is 0: "gzip;q=0, *" gives 0 and is refused,
  // while "br, *;q=0.5" falls back to 0.5 and is accepted. An empty header leaves both at -1.
  return (gzip >= 0 ? gzip : any) > 0;
}

// Reports through `status`: 200 comes with a path, while 301, 403 and 404 come with an empty one.
// A 200 does not mean the file exists; `inside` finds that out.
fs::path WebFiles::resolve(const std::string& path, int& status) const {
  status = 404;
  if (path.empty() || path[0] != '/' || path.size() > 1024) return {};
  fs::path rel;
  size_t start = 1;
  bool folder = true;  // "/" and ".../" name a folder
  // `<=` lets a trailing slash yield one last empty part: "/a/" gives "a", then "", which leaves
  // `folder` true and leads to a/index.html.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Must precede the leading-dot test below, which would also match ".." but answer 404 instead
    // of 403.
    if (part == "..") {
      status = 403;
      return {};
    }
    // A NUL or backslash has no business in a file name here; hidden files stay hidden.
    if (part.find('\0') != std::string::npos || part.find('\\') != std::string::npos) {
      status = 403;
      return {};
    }
    if (!part.empty() && part[0] == '.') return {};
    if (!part.empty()) rel /= part;
    folder = part.empty();
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // Parts are split at "/", so `rel` is never absolute; an absolute right-hand side would replace
  // `root_` here.
  fs::path file = root_ / rel;
  std::error_code ec;
  // A folder named without its "/" is sent there, so the page's relative links resolve inside it.
  if (!folder && fs::is_directory(file, ec)) {
    status = 301;
    return {};
  }
  if (folder) file /= "index.html";
  status = 200;
  return file;
}

bool WebFiles::inside(const fs::path& file, fs::path& canonical) const {
  std::error_code ec;
  canonical = fs::canonical(file, ec);
  if (ec || !fs::is_regular_file(canonical, ec)) return false;
  // Comparing whole path components keeps /srv/web2 from passing as inside /srv/web, which a
  // string prefix test would allow. Something must also remain after the root.
  auto [r, c] = std::mismatch(root_.begin(), root_.end(), canonical.begin(), canonical.end());
  return r == root_.end() && c != canonical.end();
}

std::string WebFiles::compressed(const fs::path& file, const std::string& raw) const {
  std::error_code ec;
  auto changed = fs::last_write_time(file, ec);
  const std::string key = file.string();
  {
    std::lock_guard lock(mutex_);
    auto it = packed_.find(key);
    // A copy is reused only while both the modification time and the raw size still match.
    if (it != packed_.end() && it->second.changed == changed && it->second.size == raw.size()) return it->second.gz;
  }
  std::string gz = gzipCompress(raw);  // outside the lock: other files are served meanwhile
  // Without a readable modification time the copy could not be checked later, so it is returned
  // but not kept.
  if (gz.empty() || ec) return gz;
  std::lock_guard lock(mutex_);
  // Holds an outdated copy, or one another thread stored while this one was compressing. It must
  // go first: `emplace` would leave an existing entry in place, and `packed_bytes_` would count
  // both.
  if (auto it = packed_.find(key); it != packed_.end()) {
    packed_bytes_ -= it->second.gz.size();
    packed_.erase(it);
  }
  // No order of use is tracked, so a full cache is emptied as a whole and fills again on demand.
  if (packed_bytes_ + gz.size() > kMaxPacked) {
    packed_.clear();
    packed_bytes_ = 0;
  }
  packed_bytes_ += gz.size();
  packed_.emplace(key, Packed{changed, raw.size(), gz});
  return gz;
}

WebFiles::Answer WebFiles::get(const std::string& path, const std::string& accept_encoding) const {
  int status = 0;
  fs::path file = resolve(path, status);
  if (status == 301) {
    Answer a = failure(404);
    a.status = 301;
    a.body = "moved\n";
    // `path` is in decoded form, so it is encoded again: "/my docs" is sent to "/my%20docs/".
    a.location = encodePath(path) + "/";
    return a;
  }
  if (status != 200) return failure(status);
  Answer a;
  // Taken from the requested name, so app.js keeps its script type even when app.js.gz supplies
  // the bytes.
  a.content_type = contentType(file.filename().string());
  bool gzip_ok = acceptsGzip(accept_encoding);
  fs::path found, packed;
  bool have_file = inside(file, found);
  bool have_gz = file.extension() != ".gz" && inside(fs::path(file.string() + ".gz"), packed);
  // Something by that name exists but leads outside the folder: refused, not just missing.
  std::error_code ec;
  if (!have_file && !have_gz && fs::exists(file, ec)) return failure(fs::is_directory(file, ec) ? 404 : 403);
  // A ready neighbour saves compressing; for a client without gzip it is unpacked only when the
  // plain file is absent.
  if (have_gz && (gzip_ok || !have_file)) {
    std::string gz;
    if (!readFile(packed, gz)) return failure(404);
    if (gzip_ok) {
      a.body = std::move(gz);
      a.gzip = true;
      return a;
    }
    if (!gzipDecompress(gz, a.body, kMaxInflated)) return failure(404);
    return a;
  }
  if (!have_file || !readFile(found, a.body)) return failure(404);
  if (gzip_ok && a.body.size() >= kMinCompress && worthCompressing(a.content_type)) {
    std::string gz = compressed(found, a.body);
    // A failed or unhelpful compression leaves the raw body in place.
    if (!gz.empty() && gz.size() < a.body.size()) {
      a.body = std::move(gz);
      a.gzip = true;
    }
  }
  return a;
}

}  // namespace farm::server
