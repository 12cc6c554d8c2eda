#pragma once
#include "client/core/debuger.h"
#include "tests/support/game_test.h"

namespace farm::testing {

// The shared game with empty settings and the logger switched on, also after restart().
class CoreTest : public GameTest {
 protected:
  CoreTest() { Debuger::SetEnableLog(true); }
  void restart() {
    GameTest::restart();
    Debuger::SetEnableLog(true);
  }
};

}  // namespace farm::testing
