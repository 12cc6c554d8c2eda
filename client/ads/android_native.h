#pragma once

namespace farm {

// The ad-show listener registered with the Android side's ad utility class: its OnAdShow
// reports the raw ad information to the attribution server, OnInit does nothing. The Android
// side may call it on any thread; the calls are handed to the main thread first.
class AndroidNative {
 public:
  // On Android only; once the main scene is up. Registering again replaces the listener.
  static void InitListener();
  static void OnInit() {}
};

}  // namespace farm
