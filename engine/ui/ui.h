#pragma once
#include "engine/scene/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/pointer.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/table_view.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_context.h"

namespace eng {

// Canvas, Image, Text, Button, Mask, ScrollRect, HorizontalLayoutGroup, VerticalLayoutGroup,
// LayoutElement, ContentSizeFitter, TableView.
void registerUiComponents(ComponentRegistry& registry);

}  // namespace eng
