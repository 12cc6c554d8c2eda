#pragma once
#include "client/ui/ui.h"
#include "tests/support/game_test.h"

namespace farm::testing {

// The shared game with empty settings and the UI shell's components registered.
class UiTest : public GameTest {
 protected:
  UiTest() : GameTest(Options()) {}
  static GameOptions Options() {
    GameOptions o;
    o.components = farm::registerUiComponents;
    return o;
  }
};

}  // namespace farm::testing
