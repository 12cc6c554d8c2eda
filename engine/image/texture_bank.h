#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/image/image.h"

namespace eng {

// Pictures made at run time (downloaded avatars, QR codes), by name. An image widget shows one
// by naming it as its sprite; the renderer looks names up here before the art folder and
// rebuilds its texture whenever the entry's generation changes. Main thread only.
class TextureBank {
 public:
  struct Entry {
    std::shared_ptr<const Bitmap> image;
    uint64_t generation = 0;  // unique across the bank's whole life: a replaced entry differs
    bool smooth = true;       // scaled linearly (photos) or by nearest pixel (QR codes)
  };

  // Adds or replaces the picture under `name`.
  void put(const std::string& name, std::shared_ptr<const Bitmap> image, bool smooth = true);
  void put(const std::string& name, Bitmap image, bool smooth = true) {
    put(name, std::make_shared<const Bitmap>(std::move(image)), smooth);
  }
  // Destroys the picture: widgets that still name it draw nothing.
  void remove(std::string_view name);
  const Entry* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, Entry, std::less<>> entries_;
  uint64_t nextGeneration_ = 1;
};

}  // namespace eng
