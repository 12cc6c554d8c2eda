#pragma once
// The Android side's share class "com.share.tool.ShareTools": the clipboard, the storage
// permission, the gallery scan and bringing WeChat or QQ to the front. Off Android there is no
// such class: the calls do nothing and the permission is granted.
#include <string>

namespace farm {

class ShareTool {
 public:
  static void SetClipText(const std::string& text);
  // True exactly when the Android side answers "Y"; true without asking off Android.
  static bool IsFilePermission();
  static void ScanFile(const std::string& path);
  static void OpenQQ();
  static void OpenWx();
};

}  // namespace farm
