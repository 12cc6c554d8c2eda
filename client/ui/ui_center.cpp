/*
 * Keeps the main scene's panels in a list by node name and shows or hides them through it.
 * onCreate builds the list once; ShowPanel and HidePanel then look panels up and run their hooks.
 * The count of open panels is kept in the context, apart from the manager.
 */
#include "client/ui/ui_center.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "client/core/context.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"

namespace farm {
namespace {

// A type of its own, because the context looks its singletons up by type.
struct OpenPanelCount {
  int value = 0;
};

int& openCount() { return Context::current().singleton<OpenPanelCount>().value; }
InstanceSlot<UICenter>& instanceSlot() { return Context::current().singleton<InstanceSlot<UICenter>>(); }

}  // namespace

std::string SimpleClassName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Keep template arguments out of the search for the last scope.
  size_t end = name.find('<');
  // For farm::Box<eng::Node> the search runs back from the '<' and finds the scope after farm,
  // giving Box<eng::Node>. Without a '<', end is npos and the whole name is searched.
  size_t scope = name.rfind("::", end);
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

UICenter* UICenter::Instance() { return Context::installed() ? instanceSlot().get() : nullptr; }

eng::Status UICenter::load(eng::Fields& fields) {
  fields.refs("UIList", UIList);
  return {};
}

void UICenter::onCreate() {
  published_ = instanceSlot().publish(this, watch());
  UIPanels.clear();
  for (auto& container : UIList) {
    eng::Node* c = container.get();
    if (!c) continue;
    for (size_t i = 0; i < c->childCount(); ++i)
      if (auto* panel = c->child(i)->getComponent<BasePanel>()) UIPanels.emplace_back(panel);
  }
  mPanels.clear();
  for (auto& ref : UIPanels) {
    BasePanel* panel = ref.get();
    // A later panel of the same name is skipped before setActive, so its node stays as the scene
    // left it.
    if (!panel || Find(panel->node()->name())) continue;
    panel->node()->setActive(!panel->init_hide);
    mPanels.emplace_back(panel->node()->name(), ref);
  }
}

BasePanel* UICenter::Find(std::string_view name) const {
  for (auto& [key, panel] : mPanels)
    if (key == name) return panel.get();
  return nullptr;
}

BasePanel* UICenter::GetPanel(std::string_view name) {
  UICenter* ui = Instance();
  return ui ? ui->Find(name) : nullptr;
}

BasePanel* UICenter::ShowPanel(std::string_view name, const PanelArgs& args) {
  BasePanel* panel = GetPanel(name);
  if (!panel) return nullptr;
  // A hook may destroy the panel, so the reference is tested again before OnShow and for the
  // result.
  eng::Ref<BasePanel> alive(panel);
  // HideAll also calls Hide on this very panel, so it has to come before the show steps.
  if (panel->singleton) HideAll();
  AddOpenPanl();
  panel->BeforeShow({});
  if (alive) panel->OnShow(args);
  return alive.get();
}

void UICenter::HidePanel(std::string_view name) {
  if (BasePanel* panel = Find(name)) panel->Hide();
}

void UICenter::HideAll() {
  UICenter* ui = Instance();
  if (!ui) return;
  // A hide hook may open or close other panels; walk a copy.
  auto panels = ui->mPanels;
  // The copied references are read one by one, so a panel destroyed by an earlier hide is skipped.
  for (auto& [key, panel] : panels)
    if (BasePanel* p = panel.get()) p->Hide();
}

void UICenter::AddOpenPanl() {
  if (Context::installed()) ++openCount();
}

void UICenter::ReduceOpenPanel() {
  if (!Context::installed()) return;
  int& n = openCount();
  // Panels that onCreate activates were never counted, so a reduction can come without an
  // addition.
  if (n > 0) --n;
}

int UICenter::openPanels() { return Context::installed() ? openCount() : 0; }

}  // namespace farm
