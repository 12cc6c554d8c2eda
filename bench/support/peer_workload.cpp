/*
 * Builds a tree of image nodes two levels deep, then optionally sets tweens and timers on it.
 * Positions, durations and intervals follow from the index alone, so equal arguments give an equal
 * load.
 */
#include "bench/support/peer_workload.h"

#include "engine/ui/graphic.h"
#include "engine/ui/image.h"

namespace benchpeer {

eng::Node* fullScreenCanvas(eng::World& world) {
  eng::Node* root = world.createRoot("Canvas");
  root->setAnchors({0, 0}, {1, 1});
  root->setSizeDelta({0, 0});
  root->addComponent<eng::Canvas>();
  return root;
}

PeerWorkload::PeerWorkload(eng::App& app, int rects, bool animated) {
  eng::Node* root = fullScreenCanvas(app.world());
  std::vector<eng::Node*> nodes;
  nodes.reserve(size_t(rects));
  for (int i = 0; i < rects; ++i) {
    // The first 100 become the parents: rect 100 hangs under rect 0, rect 1999 under rect 99.
    eng::Node* parent = i < 100 ? root : nodes[size_t(i % 100)];
    eng::Node* r = parent->createChild("rect");
    r->setAnchors({0, 1}, {0, 1});
    r->setPivot({0, 1});
    r->setSizeDelta({40, 40});
    r->setAnchoredPosition({float((i * 7) % 1000), -float((i * 13) % 1800)});
    r->addComponent<eng::Image>()->setSprite("white");
    nodes.push_back(r);
  }
  if (!animated) return;
  // Reaches index 499 * 4 = 1996, so animating needs at least 1997 rects.
  for (int i = 0; i < 500; ++i)
    app.tweens()
        .moveLocal(nodes[size_t(i * 4)], {500, -900}, 1.0 + (i % 7) * 0.1)
        .from(eng::Vec2{0, 0})
        .ease(eng::Ease::InOutSine)
        .loops(-1, eng::LoopType::Restart);
  for (int i = 0; i < 200; ++i)
    app.scheduler().every(eng::realSeconds(0.25 + (i % 10) * 0.05), [this] { ++ticks_; }, root);
}

}  // namespace benchpeer
