#pragma once
#include <string>
#include <string_view>

#include "engine/base/result.h"

namespace eng {

// The folders the game writes to, all under one root the host chooses. Each folder is
// created the first time it is asked for; a failure is logged and the path still returned,
// so the write that follows reports the error with its own file name.
class DataDirs {
 public:
  explicit DataDirs(std::string root);

  const std::string& root() const { return root_; }
  std::string dataDir() const;      // root/data: preferences and private files
  std::string cacheDir() const;     // root/cache: downloaded images, kept across runs
  std::string picturesDir() const;  // root/pictures: images shared with the user

 private:
  std::string ensure(const char* name) const;
  std::string root_;
};

namespace files {

bool exists(const std::string& path);
// Creates every missing folder on the way; an existing folder is success.
Status createDirectories(const std::string& path);
Result<std::string> readAll(const std::string& path);
// Overwrites in place: a crash part-way can leave a short file.
Status writeAll(const std::string& path, std::string_view bytes);
// Writes a temporary file next to `path`, syncs it and renames it over `path`, so readers
// see either the old bytes or the new ones. The file gets `mode` whether or not it existed.
Status writeAllAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0644);
// Joins with exactly one '/'. `b` is always appended, even when it starts with '/'.
std::string joinPath(std::string_view a, std::string_view b);

}  // namespace files
}  // namespace eng
