/*
 * Registers the UI component types with the given registry, each under its class name as a string;
 * a new component type needs its own line here to be included.
 */
#include "engine/ui/ui.h"

namespace eng {

void registerUiComponents(ComponentRegistry& registry) {
  registry.add<Canvas>("Canvas");
  registry.add<Image>("Image");
  registry.add<Text>("Text");
  registry.add<Button>("Button");
  registry.add<Mask>("Mask");
  registry.add<ScrollRect>("ScrollRect");
  registry.add<HorizontalLayoutGroup>("HorizontalLayoutGroup");
  registry.add<VerticalLayoutGroup>("VerticalLayoutGroup");
  registry.add<LayoutElement>("LayoutElement");
  registry.add<ContentSizeFitter>("ContentSizeFitter");
  registry.add<TableView>("TableView");
}

}  // namespace eng
