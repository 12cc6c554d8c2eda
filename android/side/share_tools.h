#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace android {

// Kept in memory until the window plugs in the system clipboard.
class Clipboard {
 public:
  struct Backend {
    std::function<void(const std::string& text)> write;
    std::function<std::optional<std::string>()> read;
  };
  // Both functions or neither; the text held so far is handed to the new writer.
  void setBackend(Backend backend);

  void setText(std::string text);
  std::string text() const;

 private:
  Backend backend_;
  std::string text_;
};

// The share class "com.share.tool.ShareTools". The game passes the current activity first;
// there is none here, so the arguments start after it.
class ShareTools {
 public:
  // `galleryDir` is where pictures saved for the player go; it is made when missing.
  ShareTools(Clipboard& clipboard, std::string galleryDir);

  void setClipText(std::string text);
  // "Y" when writing to shared storage is allowed.
  std::string isFilePermission() const { return permission_ ? "Y" : "N"; }
  void setFilePermission(bool granted) { permission_ = granted; }
  // Adds an existing file to the gallery's list; a path to nothing is refused with a warning.
  void scanFile(std::string path);
  void jump2QQ();
  void jump2Wx();

  // The class called by method name, as the game does. Unknown names and wrong argument
  // counts are logged and answer nothing; only "isFilePermission" answers text.
  std::optional<std::string> call(std::string_view method, const std::vector<std::string>& args);

  const std::string& galleryDir() const { return galleryDir_; }
  const std::vector<std::string>& scannedFiles() const { return scanned_; }
  // "QQ" and "WeChat", in the order they were brought to the front.
  const std::vector<std::string>& openedApps() const { return opened_; }

 private:
  Clipboard& clipboard_;
  std::string galleryDir_;
  bool permission_ = true;
  std::vector<std::string> scanned_;
  std::vector<std::string> opened_;
};

}  // namespace android
