/*
 * Reads and writes whole files through POSIX calls and hands out the game's folders under one
 * root. DataDirs joins the root with a folder name, creates the folder and returns its path; the
 * functions in files work on plain paths. Failures come back as Error values whose text carries
 * the path and the system's reason. Both writers push their bytes through writeFully() and end in
 * written(), which is reached on success only.
 */
#include "engine/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/base/log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
// In the browser the files live in memory over the page's storage (IndexedDB): the page's
// glue copies them out soon after a write (see hosts/web/shell.js).
EM_JS(void, farm_files_written, (), { if (Module.farmFilesWritten) Module.farmFilesWritten(); });
#endif

namespace eng {
namespace {

// Empty outside the browser build, so the writers call it unconditionally, once the bytes stand
// under their final name.
void written() {
#ifdef __EMSCRIPTEN__
  farm_files_written();
#endif
}

// Takes the error number as an argument because a close() or unlink() after the failure may change
// errno.
Error ioError(std::string_view what, const std::string& path, int err) {
  return Error{std::string(what) + " " + path + ": " + std::strerror(err)};
}

// write() may take fewer bytes than asked: of 100 bytes a first call may take 60, and the loop
// goes on with the last 40. On false, errno still holds the reason.
bool writeFully(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/".
std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

DataDirs::DataDirs(std::string root) : root_(std::move(root)) {}

std::string DataDirs::ensure(const char* name) const {
  std::string dir = files::joinPath(root_, name);
  if (auto s = files::createDirectories(dir); !s) log::error(s.error().message);
  return dir;
}

std::string DataDirs::dataDir() const {
  // The private folder holds the preferences (the login token among them): owner-only.
  std::string dir = ensure("data");
  ::chmod(dir.c_str(), 0700);
  return dir;
}
std::string DataDirs::cacheDir() const { return ensure("cache"); }
std::string DataDirs::picturesDir() const { return ensure("pictures"); }

namespace files {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Status createDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return Error{"cannot create folder " + path + ": " + ec.message()};
  if (!std::filesystem::is_directory(path, ec)) return Error{"not a folder: " + path};
  return {};
}

Result<std::string> readAll(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ioError("cannot open", path, errno);
  std::string out;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return ioError("cannot read", path, err);
    }
    // Zero bytes means end of file, so an empty file is a success with an empty string.
    if (n == 0) break;
    out.append(buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status writeAll(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return ioError("cannot create", path, errno);
  bool ok = writeFully(fd, bytes);
  int err = errno;
  // close() can report a write error that was held back; it counts only if no earlier error is
  // there to report.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) return ioError("cannot write", path, err);
  written();
  return {};
}

Status writeAllAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
  // A unique name, so two writers of the same file never share a temporary.
  std::string tmp = path + ".tmp.XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return ioError("cannot create a temporary for", path, errno);
  auto fail = [&](std::string_view what) -> Status {
    int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return ioError(what, path, err);
  };
  // mkostemp() creates the file owner-only, and fchmod() sets the exact mode, which the umask does
  // not narrow.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail("cannot set the mode of");
  if (!writeFully(fd, bytes)) return fail("cannot write");
  // The bytes must be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0) return fail("cannot sync");
  // The descriptor must not be closed twice, so this path cleans up without fail().
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return ioError("cannot write", path, err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return ioError("cannot replace", path, err);
  }
  // The rename itself is only durable once the folder is synced; losing it is not an error.
  int dir = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  written();
  return {};
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  // A root of "/" already ends in its separator: "/" and "x" give "/x", while "a//" and "/x" give
  // "a/x".
  if (out != "/") out += '/';
  out += b;
  return out;
}

}  // namespace files
}  // namespace eng
