#pragma once
// The interface workload the peer engine runs too, built on an App for the native benchmark
// (bench/engine/app) and the browser's (bench/web): `rects` plain 40 × 40 rectangles (100 under
// a full-screen root canvas, the rest under one of those) and, when animated, 500 looping
// position tweens (in-out sine, restart, 1.0 to 1.6 s) and 200 repeating timers (0.25 to 0.70 s).
#include <vector>

#include "engine/app/app.h"

namespace benchpeer {

// A root canvas stretched over the whole screen, to hang a workload on.
eng::Node* fullScreenCanvas(eng::World& world);

class PeerWorkload {
 public:
  PeerWorkload(eng::App& app, int rects, bool animated);
  PeerWorkload(const PeerWorkload&) = delete;  // the timers count into this one
  PeerWorkload& operator=(const PeerWorkload&) = delete;

  int ticks() const { return ticks_; }

 private:
  int ticks_ = 0;
};

}  // namespace benchpeer
