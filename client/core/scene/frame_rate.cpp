/*
 * Shows the average frame rate in a text label. onCreate prepares the label; onUpdate then counts
 * frames and real time, and works out a new rate each time the measuring window has passed.
 */
#include "client/core/scene/frame_rate.h"

#include "client/core/context.h"
#include "client/core/text/qstring.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/registry.h"
#include "engine/ui/text.h"

namespace farm {

void FrameRate::Register(eng::ComponentRegistry& registry) { registry.add<FrameRate>("FrameRate"); }

eng::Status FrameRate::load(eng::Fields& fields) {
  fields.get("fpsMeasuringDelta", fpsMeasuringDelta);
  return {};
}

void FrameRate::onCreate() {
  eng::Node* n = node();
  label_ = n->getComponent<eng::Text>();
  if (!label_) label_ = n->addComponent<eng::Text>();
  label_->setFontSize(40);
  label_->setColor(eng::Color{1, 0.5f, 0, 1});
  label_->setRichText(false);
  n->setAnchors({0, 1}, {0, 1});
  n->setPivot({0, 1});
  n->setSizeDelta({200, 200});
  n->setAnchoredPosition({100, -1200});
  label_->setText("FPS: " + QString::Format("{0:f2}", fps_));
}

void FrameRate::onUpdate(float /*dt*/) {
  ++frames_;
  elapsed_ += Context::current().app().clock().realDelta();
  if (elapsed_ > fpsMeasuringDelta) {
    // The window's average: 120 frames in 2.5 seconds give 48.00. Until the first window ends the
    // label shows 0.00.
    fps_ = static_cast<float>(frames_ / elapsed_);
    frames_ = 0;
    elapsed_ = 0;
  }
  if (label_ && !label_->destroyed()) label_->setText("FPS: " + QString::Format("{0:f2}", fps_));
}

const std::string& FrameRate::shown() const {
  // Static, so the returned reference stays valid when there is no label.
  static const std::string empty;
  return label_ ? label_->text() : empty;
}

}  // namespace farm
