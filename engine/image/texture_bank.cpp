/*
 * Keeps pictures in a map by name and stamps each put with a fresh number, so that a replacement
 * can be told from its predecessor.
 */
#include "engine/image/texture_bank.h"

namespace eng {

void TextureBank::put(const std::string& name, std::shared_ptr<const Bitmap> image, bool smooth) {
  Entry& e = entries_[name];
  e.image = std::move(image);
  e.generation = nextGeneration_++;
  e.smooth = smooth;
}

void TextureBank::remove(std::string_view name) {
  if (auto it = entries_.find(name); it != entries_.end()) entries_.erase(it);
}

const TextureBank::Entry* TextureBank::find(std::string_view name) const {
  auto it = entries_.find(name);
  // An entry holding a null image counts as absent.
  return it == entries_.end() || !it->second.image ? nullptr : &it->second;
}

}  // namespace eng
