#pragma once
#include "engine/base/math.h"
#include "engine/render/sprites.h"

namespace eng {

class World;

// Asks the sprite store to draw ahead, on its worker, every vector picture the world holds at
// the pixel size it will be drawn at, shown or not: a panel's art is ready before the panel
// first shows. `scale` and `offset` map the design canvas to output pixels as the renderer
// does. Pictures drawn at their own size need nothing (their bake is read when first drawn). A
// sprite every image draws at one size is handed over at that size alone (SpriteStore::drawAt).
// Returns the bytes asked for.
size_t prepareWorldArt(const World& world, SpriteStore& sprites, float scale, Vec2 offset);

}  // namespace eng
