/*
 * Forwards each call by method name to the Android share class, looking the side up every time;
 * the names must match that class exactly.
 */
#include "client/bridge/share_tool.h"

#include <vector>

#include "client/bridge/android_side.h"
#include "client/bridge/zb_utils.h"

namespace farm {

void ShareTool::SetClipText(const std::string& text) {
  if (AndroidSide* side = ZBUtils::Side()) side->callShare("setClipText", {text});
}

bool ShareTool::IsFilePermission() {
  AndroidSide* side = ZBUtils::Side();
  if (!side) return true;
  // The only answer that is used; the other calls ignore what callShare returns.
  return ZBUtils::IsYesAnswer(side->callShare("isFilePermission", {}));
}

void ShareTool::ScanFile(const std::string& path) {
  if (AndroidSide* side = ZBUtils::Side()) side->callShare("scanFile", {path});
}

void ShareTool::OpenQQ() {
  if (AndroidSide* side = ZBUtils::Side()) side->callShare("jump2QQ", {});
}

void ShareTool::OpenWx() {
  if (AndroidSide* side = ZBUtils::Side()) side->callShare("jump2Wx", {});
}

}  // namespace farm
