/*
 * Holds the clipboard text and carries out the share class's calls. ShareTools writes text through
 * the Clipboard it was given by reference, which must outlive it, while scanned files and opened
 * apps are merely recorded in lists. call() maps a method name to the matching member function
 * after checking the argument count.
 */
#include "android/side/share_tools.h"

#include <algorithm>
#include <filesystem>

#include "engine/base/log.h"
#include "engine/files/files.h"

namespace android {

void Clipboard::setBackend(Backend backend) {
  // Half a backend counts as none, so the other methods may test just the function they need.
  backend_ = (backend.write && backend.read) ? std::move(backend) : Backend{};
  if (backend_.write) backend_.write(text_);
}

void Clipboard::setText(std::string text) {
  // The writer must run before the move, which may leave the parameter empty.
  if (backend_.write) backend_.write(text);
  text_ = std::move(text);
}

std::string Clipboard::text() const {
  if (backend_.read) {
    // A reader that answers nullopt falls back to the text last set here.
    if (auto t = backend_.read()) return *t;
  }
  return text_;
}

ShareTools::ShareTools(Clipboard& clipboard, std::string galleryDir)
    : clipboard_(clipboard), galleryDir_(std::move(galleryDir)) {
  if (auto st = eng::files::createDirectories(galleryDir_); !st)
    eng::log::error("android: gallery: " + st.error().message);
}

void ShareTools::setClipText(std::string text) { clipboard_.setText(std::move(text)); }

void ShareTools::scanFile(std::string path) {
  // With an error code, a path that cannot be examined yields false instead of an exception.
  // Directories are refused too.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    eng::log::warning("android: scanFile: '" + path + "' is not a file; the gallery skips it");
    return;
  }
  // Paths are compared as text, so two spellings of one file give two entries.
  if (std::find(scanned_.begin(), scanned_.end(), path) == scanned_.end())
    scanned_.push_back(std::move(path));
}

void ShareTools::jump2QQ() { opened_.push_back("QQ"); }

void ShareTools::jump2Wx() { opened_.push_back("WeChat"); }

// nullopt stands for a completed action as well as for a refused call; only the log tells them
// apart.
std::optional<std::string> ShareTools::call(std::string_view method,
                                            const std::vector<std::string>& args) {
  auto wants = [&](size_t n) {
    if (args.size() == n) return true;
    eng::log::warning("android: ShareTools." + std::string(method) + " takes " +
                      std::to_string(n) + " argument(s) after the activity, got " +
                      std::to_string(args.size()));
    return false;
  };
  if (method == "setClipText") {
    if (wants(1)) setClipText(args[0]);
  } else if (method == "isFilePermission") {
    if (wants(0)) return isFilePermission();
  } else if (method == "scanFile") {
    if (wants(1)) scanFile(args[0]);
  } else if (method == "jump2QQ") {
    if (wants(0)) jump2QQ();
  } else if (method == "jump2Wx") {
    if (wants(0)) jump2Wx();
  } else {
    eng::log::warning("android: ShareTools has no method '" + std::string(method) + "'");
  }
  return std::nullopt;
}

}  // namespace android
