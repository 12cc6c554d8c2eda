#pragma once
#include <string>

namespace eng {
class Image;
}

namespace farm {

// Loads the avatar at `url` into `icon`; an empty URL or a missing image loads nothing, and
// the image keeps what it shows (its placeholder) until a picture arrives.
void LoadAvatarInto(eng::Image* icon, const std::string& url);

}  // namespace farm
