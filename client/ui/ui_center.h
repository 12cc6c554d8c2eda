#pragma once
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "client/ui/base_panel.h"
#include "engine/base/hook_slot.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace farm {

// The simple name of a class, without its namespaces: farm::MessagePanel → "MessagePanel".
std::string SimpleClassName(const std::type_info& type);

// The main scene's panel manager. When created it registers every direct child of its UIList
// containers that carries a BasePanel, under the child's node name (the first of a name wins),
// and activates exactly the panels whose init_hide is false. Panels are looked up by class:
// a panel node is named exactly like its class.
//
// Scene fields: "UIList" (container nodes).
class UICenter : public eng::Component {
 public:
  // The live manager, or nullptr.
  static UICenter* Instance();

  eng::Status load(eng::Fields& fields) override;
  void onCreate() override;

  // Shows the panel registered under T's name: HideAll() first for a singleton panel, then the
  // open count + 1, BeforeShow with no arguments, OnShow with the caller's. nullptr (and
  // nothing shown) when no panel is registered under the name or it is not a T.
  template <typename T, typename... A>
  static T* Show(A&&... args) {
    BasePanel* panel = ShowPanel(SimpleClassName(typeid(T)), MakePanelArgs(std::forward<A>(args)...));
    return dynamic_cast<T*>(panel);
  }
  template <typename T>
  static T* Get() {
    return dynamic_cast<T*>(GetPanel(SimpleClassName(typeid(T))));
  }
  template <typename T>
  void Hide() {
    HidePanel(SimpleClassName(typeid(T)));
  }

  // By node name (scene checks, the class-typed calls above).
  static BasePanel* ShowPanel(std::string_view name, const PanelArgs& args);
  static BasePanel* GetPanel(std::string_view name);
  void HidePanel(std::string_view name);

  // Hide() on every registered panel, visible or not, in registration order.
  static void HideAll();
  static void AddOpenPanl();
  // − 1, never below 0.
  static void ReduceOpenPanel();
  // Panels shown through Show whose hide completion has not run yet.
  static int openPanels();

  std::vector<eng::Ref<eng::Node>> UIList;
  // Every panel found under the containers, in container then child order, duplicates included.
  std::vector<eng::Ref<BasePanel>> UIPanels;
  // The registered panels by node name, in registration order.
  const std::vector<std::pair<std::string, eng::Ref<BasePanel>>>& Panels() const { return mPanels; }

 private:
  BasePanel* Find(std::string_view name) const;
  std::vector<std::pair<std::string, eng::Ref<BasePanel>>> mPanels;
  eng::HookHandle published_;
};

}  // namespace farm
