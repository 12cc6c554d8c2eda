#include "client/invite/avatar.h"

namespace farm {

// Pictures are not downloaded yet: the placeholder stays.
void LoadAvatarInto(eng::Image* icon, const std::string& url) {
  if (!icon || url.empty()) return;
}

}  // namespace farm
