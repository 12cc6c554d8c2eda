#pragma once
// The window's mouse as the game's pointer, for every host that reads SDL events.
#include <SDL.h>

#include "engine/render/renderer.h"
#include "engine/ui/pointer.h"

namespace host {

// Hands a mouse button, motion, wheel, window-leave or F2 event to the pointer, its position
// mapped from the window's points to the renderer's canvas. True when the event was one of
// those (a finger arrives as the mouse too, through SDL's touch-to-mouse events).
bool feedPointer(const SDL_Event& e, SDL_Window* window, eng::Renderer& renderer, eng::PointerDispatcher& pointer);

}  // namespace host
