/*
 * Translates one SDL event into a call on the pointer; the result tells the caller whether it
 * counts as input, which the window loop uses to time its answers.
 */
#include "hosts/farm/sdl_pointer.h"

#include <algorithm>

namespace host {

bool feedPointer(const SDL_Event& e, SDL_Window* window, eng::Renderer& renderer, eng::PointerDispatcher& pointer) {
  auto canvas = [&](int x, int y) {
    // The window's points need not be its pixels (a high-density display, the page's CSS).
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    eng::Vec2 out = renderer.outputSize();
    // In a window 540 points wide with an output of 1080 pixels, x = 270 becomes pixel 540. The
    // `max` keeps a zero-sized window from dividing by zero.
    return renderer.toCanvas({x * out.x / std::max(1, ww), y * out.y / std::max(1, wh)});
  };
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      // Other buttons reach no press, yet the event still returns true.
      if (e.button.button == SDL_BUTTON_LEFT) pointer.press(canvas(e.button.x, e.button.y));
      return true;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) pointer.release(canvas(e.button.x, e.button.y));
      return true;
    case SDL_MOUSEMOTION: pointer.move(canvas(e.motion.x, e.motion.y)); return true;
    case SDL_MOUSEWHEEL: pointer.wheel({float(e.wheel.x), float(e.wheel.y)}); return true;
    case SDL_WINDOWEVENT:
      if (e.window.event != SDL_WINDOWEVENT_LEAVE) return false;
      pointer.leave();
      return true;
    case SDL_KEYDOWN:
      if (e.key.keysym.sym != SDLK_F2) return false;
      pointer.keyDown(eng::Key::F2);
      return true;
    default: return false;
  }
}

}  // namespace host
