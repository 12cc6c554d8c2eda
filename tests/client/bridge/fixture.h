#pragma once
#include "client/bridge/zb_utils.h"
#include "tests/support/game_test.h"

namespace farm::testing {

// The shared game with empty settings; onAndroid() adds the Android side stand-in as the bridge's
// peer.
class BridgeTest : public GameTest {
 protected:
  // The Android side is there, but the game runs as the desktop build.
  android::StandIn& sideButDesktop() {
    android::StandIn& side = onAndroid();
    ZBUtils::Connect(context(), &side, false);
    return side;
  }
  float masterVolume() { return app().audio().masterVolume(); }
};

}  // namespace farm::testing
