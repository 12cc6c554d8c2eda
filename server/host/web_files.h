#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/base/result.h"

namespace farm::server {

// The static files of one folder (the browser build), served at "/" of the game port beside
// "/api/". Only regular files inside the folder are served: a path with "..", a hidden name or
// a link that leads outside is refused. When the client takes gzip, FILE.gz is sent in place of
// FILE if it exists, else FILE is compressed on the fly (kept in memory while it is unchanged).
// Independent of the HTTP library; safe to call from several threads.
class WebFiles {
 public:
  static eng::Result<std::unique_ptr<WebFiles>> open(const std::string& dir);

  struct Answer {
    int status = 200;  // 200, 301 (a folder named without its "/"), 403 (refused path), 404
    std::string body;  // as sent: compressed when `gzip`
    std::string content_type;
    std::string location;  // with 301: the folder's path with its "/"
    bool gzip = false;  // send "Content-Encoding: gzip"
  };
  // `path`: the decoded URL path ("/", "/farm.js", "/assets/"); `accept_encoding`: the
  // request's Accept-Encoding header.
  Answer get(const std::string& path, const std::string& accept_encoding) const;

  // By the file name's extension; "application/octet-stream" for unknown ones.
  static std::string contentType(const std::string& name);
  // Whether an Accept-Encoding header takes gzip (named, or "*", with a weight above zero).
  static bool acceptsGzip(const std::string& accept_encoding);

 private:
  explicit WebFiles(std::filesystem::path root) : root_(std::move(root)) {}
  // The file a URL path names, or a status (403, 404) in `status`.
  std::filesystem::path resolve(const std::string& path, int& status) const;
  // `file` canonical and a regular file inside the root.
  bool inside(const std::filesystem::path& file, std::filesystem::path& canonical) const;
  std::string compressed(const std::filesystem::path& file, const std::string& raw) const;

  std::filesystem::path root_;  // canonical
  struct Packed {
    std::filesystem::file_time_type changed;
    uintmax_t size = 0;
    std::string gz;
  };
  mutable std::mutex mutex_;
  mutable std::map<std::string, Packed> packed_;
  mutable size_t packed_bytes_ = 0;
};

// gzip of `data` and back; false when `gz` is not a whole gzip stream.
std::string gzipCompress(const std::string& data);
bool gzipDecompress(const std::string& gz, std::string& out, size_t max_size);

}  // namespace farm::server
