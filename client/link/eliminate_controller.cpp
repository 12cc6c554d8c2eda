/*
 * Runs a grid of vegetable cells that the player links by dragging, and turns chains of three or
 * more into points, sounds, praise and fertiliser. The cells report the drag; a release with a
 * long enough chain empties their grid entries at once and leaves the rest to timers: RecoverItems
 * drops and refills, the lock opens, then CheckDie deals again if no chain is left. `items` is the
 * grid that Item, InGrid and Snapshot all read, so it changes before a cell starts its animation.
 * Init must come after onCreate, which seeds the generator used for dealing. Requests, videos and
 * dialogs may answer late, so their callbacks check a LifeWatch before touching the controller.
 */
#include "client/link/eliminate_controller.h"

#include <algorithm>
#include <cmath>

#include "client/account/common_service.h"
#include "client/account/player.h"
#include "client/ads/ad_center.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/scene/game_factory.h"
#include "client/core/event_center.h"
#include "client/core/local_data.h"
#include "client/link/eliminate_attr.h"
#include "client/link/link_service.h"
#include "client/net/api.h"
#include "client/play/guide_controller.h"
#include "client/play/land_event_panel.h"
#include "client/play/land_growth.h"
#include "client/play/red_bag_panel.h"
#include "client/ui/ui_center.h"
#include "client/ui/toast.h"
#include "client/ui/ui_tool.h"
#include "client/ui/zb_sound2d.h"
#include "engine/anim/skeleton.h"
#include "engine/app/app.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace farm {
namespace {

eng::App& app() { return Context::current().app(); }

constexpr int W = EliminateConfig::Width;
constexpr int H = EliminateConfig::Height;

}  // namespace

eng::Status EliminateController::load(eng::Fields& f) {
  f.refs("positions", positions);
  f.ref("itemParent", itemParent);
  f.ref("guide", guide);
  f.ref("spine_bar", spine_bar);
  f.ref("spine_tips", spine_tips);
  return {};
}

// Binds the bar and hides the guide and both spines, but deals nothing: the grid stays empty until
// Init is called.
void EliminateController::onCreate() {
  if (positions.size() != size_t(W * H))
    Debuger::LogError("EliminateController: " + std::to_string(positions.size()) + " anchors, expected 20");
  // The board draws its own numbers from a generator seeded by the game's, so a seeded run deals
  // the same boards whatever else draws in between.
  random_.reseed(int32_t(app().random().nextU32()));
  btn_sf = eng::Ref<eng::Button>(TransformExt::FindButton(node(), "bar/btn_sf"));
  text_progress = eng::Ref<eng::Text>(TransformExt::FindText(node(), "bar/text_process"));
  progress_bar = eng::Ref<eng::Image>(TransformExt::FindImage(node(), "bar/bar_main"));
  TransformExt::BindClick(node(), "bar/btn_sf", [this] { OnClickSf(); }, watch());
  if (eng::Node* parent = itemParent.get()) {
    // The link line draws under the cells: its holder stays the parent's first child.
    eng::Node* lines = parent->createChild("lines");
    lines->setAsFirstSibling();
    lines->setAnchors({0, 0}, {1, 1});
    lines->setSizeDelta({0, 0});
    lines_ = eng::Ref<eng::Node>(lines);
  }
  UITool::SetActive(guide.get(), false);
  UITool::SetActive(spine_bar.get(), false);
  UITool::SetActive(spine_tips.get(), false);
}

// The praise sequence animates the tips node, so it is stopped together with the controller.
void EliminateController::onDestroy() { praise_.kill(); }

void EliminateController::onUpdate(float) {
  if (!isHandDown) return;
  // A release that never reached the pressed cell (the pointer left the window) still ends
  // the drag, so the board never stays greyed out.
  if (!app().pointer().held()) {
    // HandUp clears isHandDown, so this happens once per drag, and a chain of three or more still
    // counts as a clear.
    HandUp();
    return;
  }
  // Redrawn every frame of a drag, so that the segments follow cells that are still moving.
  RefreshLines();
}

// ---------------------------------------------------------------- dealing

void EliminateController::Init(bool reset) {
  // The envelope counters start over with each deal, including the one CheckDie asks for.
  envelope.Reset(random_);
  // Must come before the grid is emptied: it restores only cells that are still InGrid.
  EndDragQuietly();
  double wait = 0;
  if (isInit) {
    // The old cells leave the grid at once: nothing may select or check them while they go.
    for (int x = 0; x < W; ++x)
      for (int y = 0; y < H; ++y)
        if (EliminateAttr* cell = Item(x, y)) {
          items[size_t(x)][size_t(y)] = {};
          cell->OnEliminate();
        }
    // Gives the old cells time to play their clearing; a first deal has none and waits 0 s.
    wait = kDealWait;
  }
  isInit = true;
  isDealing_ = true;
  // A second Init before the first deal has run replaces that deal instead of adding another.
  dealTimer_.cancel();
  dealTimer_ = app().scheduler().after(eng::realSeconds(wait), [this, reset] { Deal(reset); }, this);
  // Counted from now, not from the deal: the deal comes after 0.5 s at the latest, so this check
  // at 1.0 s finds the new cells in place.
  app().scheduler().after(eng::realSeconds(kDealCheckDelay), [this] { CheckDie(); }, this);
}

// Fills the emptied grid. A reset deal lets new cells fall in and keeps the score in memory; the
// other kind reads the saved score and puts the cells straight onto their anchors.
void EliminateController::Deal(bool reset) {
  isDealing_ = false;
  if (reset) {
    // With the grid empty nothing can fall, and each of the 5 columns reports 4 missing cells, so
    // all 20 come in from above.
    RecoverItems();
  } else {
    currentScore = LocalData::GetInt(PrefKey::EliminateScore, 0);
    bool guideOpen = Player::Get().GetGuide(5);
    const auto& layout = EliminateConfig::GetDefaultConfig();
    for (int x = 0; x < W; ++x)
      for (int y = 0; y < H; ++y) {
        // The refill timer of an earlier clear is not cancelled by Init and may have filled
        // entries already; those cells are kept.
        if (Item(x, y)) continue;
        EliminateAttr* cell = TakeCell();
        if (!cell) return;
        // While GetGuide(5) is true the fixed layout is dealt, otherwise each cell is drawn at
        // random.
        VegType type = guideOpen ? layout[size_t(x)][size_t(y)] : EliminateConfig::GetRandomVeg(random_);
        cell->Init(type, x, y, false);
        eng::Vec3 at = GetPosByXY(x, y);
        cell->node()->setWorldPosition(at);
        // Setting the world position also takes over the anchor's depth, so the local depth is put
        // back to 0.
        cell->node()->setLocalPositionZ(0);
        Place(cell, x, y);
      }
  }
  if (Player::Get().GetGuide(5)) ShowGuide();
  SetProgressUI();
}

// Finds the factory on first use and keeps the reference; while the reference is empty, each call
// searches again.
GameFactory* EliminateController::Factory() {
  if (!factory_.get()) factory_ = eng::Ref<GameFactory>(world().findFirst<GameFactory>());
  return factory_.get();
}

// Takes a pooled node and readies it for the caller, who still has to Init, position and Place it.
// Returns nullptr when the pool gives nothing usable, and both callers then stop filling.
EliminateAttr* EliminateController::TakeCell() {
  GameFactory* factory = Factory();
  eng::Node* n = factory ? factory->Get(PoolId::VegItem, true) : nullptr;
  EliminateAttr* cell = n ? n->getComponent<EliminateAttr>() : nullptr;
  if (!cell) {
    Debuger::LogError("EliminateController: the VegItem pool gives no link cell");
    // A node without the cell component goes back to the pool, since nobody else holds it.
    if (n && factory) factory->Reclaim(PoolId::VegItem, n);
    return nullptr;
  }
  if (eng::Node* parent = itemParent.get()) n->setParent(parent);
  n->setLocalScale(1);
  // Set before the caller runs Init, so the cell knows its controller from the start.
  cell->controller = this;
  return cell;
}

void EliminateController::Place(EliminateAttr* cell, int x, int y) { items[size_t(x)][size_t(y)] = eng::Ref<EliminateAttr>(cell); }

void EliminateController::Reclaim(EliminateAttr* cell) {
  if (GameFactory* factory = Factory()) factory->Reclaim(PoolId::VegItem, cell->node());
}

// The guide controller moves the hand between the top row's first and third anchors.
void EliminateController::ShowGuide() {
  eng::Node* hand = guide.get();
  GuideController* guides = GuideController::Instance();
  // With fewer than 20 anchors GetPosByXY could answer with the origin, and the hand would point
  // at the wrong place.
  if (!hand || !guides || !hand->parent() || positions.size() < size_t(W * H)) return;
  auto local = [&](int x, int y) {
    eng::Vec3 p = GetPosByXY(x, y);
    // The anchors are known in world space, but the hand is moved within its own parent.
    return hand->parent()->worldToLocal({p.x, p.y});
  };
  guides->TryTriggerGuide5(hand, local(0, 3), local(2, 3));
}

// Called on every press, but a hidden hand ends it at once, so only a press while the guide shows
// completes it.
void EliminateController::CompleteGuide() {
  eng::Node* hand = guide.get();
  if (!hand || !hand->activeSelf()) return;
  if (GuideController* guides = GuideController::Instance()) {
    guides->CompleteGuide5(hand);
    return;
  }
  // Without a guide controller the hand is hidden and the step recorded here, or the guide would
  // stay open.
  hand->setActive(false);
  CommonService::ApplyGuide(5);
}

// Anchors are stored row by row from the bottom: (2, 3) is entry 2 + 5 × 3 = 17. A missing anchor
// gives the origin.
eng::Vec3 EliminateController::GetPosByXY(int x, int y) const {
  size_t i = size_t(x + W * y);
  if (i >= positions.size()) return {};
  eng::Node* anchor = positions[i].get();
  return anchor ? anchor->worldPosition() : eng::Vec3{};
}

// ---------------------------------------------------------------- the drag

EliminateAttr* EliminateController::Item(int x, int y) const {
  if (!LinkBoard::Inside(x, y)) return nullptr;
  return items[size_t(x)][size_t(y)].get();
}

bool EliminateController::InGrid(const EliminateAttr* cell) const {
  // Looks up the cell's own x and y and compares the occupant, so a cleared cell fails even after
  // a new one has taken its place. This relies on SetXy being called whenever a cell changes its
  // entry.
  return cell && Item(cell->x, cell->y) == cell;
}

// A copy for the board rules: changing it leaves the grid alone. An empty entry stays 0, so a type
// in play must not have the value 0.
LinkBoard EliminateController::Snapshot() const {
  LinkBoard board;
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y)
      if (EliminateAttr* cell = Item(x, y)) board.Set(x, y, int(cell->type));
  return board;
}

// Starts a drag by greying out the cells of other types and remembering them for the release. The
// pressed cell is not selected here; that takes a call of AddInSelect.
void EliminateController::HandDown(VegType type) {
  disableList.clear();
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y)
      if (EliminateAttr* cell = Item(x, y); cell && cell->type != type) {
        cell->Set2Shadow();
        disableList.push_back(cell);
      }
  selectList.clear();
  isHandDown = true;
  CompleteGuide();
}

void EliminateController::AddInSelect(EliminateAttr* cell) {
  ZBSound2D::PlayEffectOneShot(AudioID::eff_link_press, 1);
  selectList.push_back(cell);
  // Numbered after the push, so the first cell of the chain is 1, not 0.
  cell->inListIndex = int(selectList.size());
  RefreshLines();
}

void EliminateController::RemoveLastOne() {
  if (selectList.empty()) return;
  EliminateAttr* last = selectList.back();
  selectList.pop_back();
  last->Set2Normal();
  last->Shake();
  RefreshLines();
}

// Tests distance only: after (2, 1), the cell (3, 2) passes and (4, 1) does not. The last cell
// itself passes too, and types are not compared.
bool EliminateController::IsEnableDic(const EliminateAttr* cell) const {
  if (selectList.empty()) return true;
  const EliminateAttr* last = selectList.back();
  return std::abs(cell->x - last->x) <= 1 && std::abs(cell->y - last->y) <= 1;
}

bool EliminateController::IsLastSecondSelect(const EliminateAttr* cell) const {
  // In a chain of 4 the cell numbered 3 matches, as 4 == 3 + 1. Reaching it again means the player
  // is going back, which RemoveLastOne carries out.
  return int(selectList.size()) == cell->inListIndex + 1;
}

// Ends a drag without a clear or score. It returns early when no drag has left a trace, so Init
// may call it freely.
void EliminateController::EndDragQuietly() {
  if (!isHandDown && selectList.empty() && disableList.empty()) return;
  isHandDown = false;
  // A cell that has left the grid is skipped, so that its clearing is not overridden by the normal
  // look.
  for (EliminateAttr* cell : disableList)
    if (InGrid(cell)) cell->Set2Normal();
  for (EliminateAttr* cell : selectList)
    if (InGrid(cell)) cell->Set2Normal();
  disableList.clear();
  selectList.clear();
  RefreshLines();
}

// Ends the drag. Fewer than three cells only restore the board; otherwise the chain is cleared,
// the follow-up timers start, and score, host and envelope are told.
void EliminateController::HandUp() {
  isHandDown = false;
  int n = int(selectList.size());
  if (n < 3) {
    // Two linked cells look like a chain: say why nothing cleared (one cell is just a tap).
    if (n == 2) Toast::Message("至少连起3个相同的蔬菜才能消除", 1.2f);
    EndDragQuietly();
    return;
  }
  for (EliminateAttr* cell : selectList) {
    // Emptied first, so that the cell already counts as out of the grid while OnEliminate runs.
    items[size_t(cell->x)][size_t(cell->y)] = {};
    cell->OnEliminate();
  }
  for (EliminateAttr* cell : disableList)
    if (InGrid(cell)) cell->Set2Normal();
  selectList.clear();
  disableList.clear();
  RefreshLines();

  PlayEliminateAudio(n);
  // Blocks new presses for 0.4 s. The refill runs at 0.35 s, so the grid is filled again before
  // the next drag can start.
  isEliminateing = true;
  auto& timers = app().scheduler();
  timers.after(eng::realSeconds(kRecoverDelay), [this] { RecoverItems(); }, this);
  timers.after(eng::realSeconds(kCheckDelay), [this] { CheckDie(); }, this);
  // A timer left from an earlier clear would otherwise lift this clear's lock too soon.
  unlockTimer_.cancel();
  unlockTimer_ = timers.after(eng::realSeconds(kEliminateLock), [this] { isEliminateing = false; }, this);

  EliminateScore(n);
  Context::current().hooks<LinkHost>().call(&LinkHost::addOnlineRBTimes);
  if (envelope.CountClear(n)) OpenLinkEnvelope();
}

// Draws one segment between each pair of successive cells. Segments are reused: the holder gains
// children when a chain needs more, and spare ones are hidden.
void EliminateController::RefreshLines() {
  eng::Node* holder = lines_.get();
  if (!holder) return;
  // A chain of 4 needs 3 segments; none or one cell needs 0, and the test keeps the unsigned
  // subtraction from wrapping on an empty list.
  size_t need = selectList.size() > 1 ? selectList.size() - 1 : 0;
  while (holder->childCount() < need) {
    eng::Node* seg = holder->createChild("line");
    auto* img = seg->addComponent<eng::Image>();
    img->setSprite("link_line");
    img->setType(eng::ImageType::Sliced);
    img->setRaycastTarget(false);
  }
  for (size_t i = 0; i < holder->childCount(); ++i) {
    eng::Node* seg = holder->child(i);
    if (i >= need) {
      if (seg->activeSelf()) seg->setActive(false);
      continue;
    }
    eng::Vec3 a = selectList[i]->node()->worldPosition(), b = selectList[i + 1]->node()->worldPosition();
    float dx = b.x - a.x, dy = b.y - a.y;
    seg->setActive(true);
    // The extra 28 equals the thickness, so each segment reaches 14 past both cell centres and the
    // corners of the chain close.
    seg->setSize({std::sqrt(dx * dx + dy * dy) + 28, 28});
    seg->setWorldPosition({(a.x + b.x) / 2, (a.y + b.y) / 2, a.z});
    // atan2 gives radians, the node takes degrees: a step with dx equal to dy turns the segment by
    // 45.
    seg->setEulerZ(std::atan2(dy, dx) * 180.f / 3.14159265f);
  }
}

// ---------------------------------------------------------------- dead board, gravity, refill

void EliminateController::CheckDie() {
  // The timer may belong to an earlier clear while a newer one is still running; the newer one has
  // its own check.
  if (isEliminateing || isDealing_) return;
  LinkBoard board = Snapshot();
  if (board.AnyEmpty() || board.HasChain()) return;
  Debuger::Log(">>>>> link board has no chain: dealing again");
  // This deal is random too and schedules another check, so dealing repeats until a board has a
  // chain.
  Init(true);
}

// Works out the fall on a snapshot, repeats it on the real cells, then fills what stays empty at
// the top of each column.
void EliminateController::RecoverItems() {
  LinkBoard board = Snapshot();
  std::vector<LinkBoard::Move> moves;
  std::array<int, W> refill{};
  board.Fall(moves, refill);
  // Moves come bottom first and must stay so. With row 1 empty in a column, they are 2 to 1, then
  // 3 to 2; the other way round, the cell from row 3 would overwrite the one still in row 2.
  for (const LinkBoard::Move& m : moves) {
    EliminateAttr* cell = Item(m.x, m.fromY);
    items[size_t(m.x)][size_t(m.fromY)] = {};
    Place(cell, m.x, m.toY);
    cell->Move2TargetPostion(GetPosByXY(m.x, m.toY));
    // Keeps the cell's own coordinates in step with the grid, which InGrid and the neighbour test
    // depend on.
    cell->SetXy(m.x, m.toY);
    cell->Rename();
  }
  for (int x = 0; x < W; ++x)
    if (refill[size_t(x)] > 0) ReplenishItems(x, refill[size_t(x)]);
}

// Adds n cells to the top of column x, stacked above the board so that they fall in together.
void EliminateController::ReplenishItems(int x, int n) {
  eng::Vec3 top = GetPosByXY(x, 3);
  // The distance between two rows, taken from the anchors of rows 3 and 2.
  float s = top.y - GetPosByXY(x, 2).y;
  for (int i = 0; i < n; ++i) {
    // For n = 2 this fills rows 2 and 3, lowest first.
    int y = H - n + i;
    if (Item(x, y)) continue;
    EliminateAttr* cell = TakeCell();
    if (!cell) return;
    cell->Init(EliminateConfig::GetRandomVeg(random_), x, y, false);
    // Cell i starts i + 1 rows above the top row, so each falls n rows: for n = 2, from rows 4 and
    // 5 to rows 2 and 3.
    cell->node()->setWorldPosition({top.x, top.y + s * float(i + 1), top.z});
    Place(cell, x, y);
    cell->Move2TargetPostion(GetPosByXY(x, y));
  }
}

// ---------------------------------------------------------------- scoring and the bar

void EliminateController::EliminateScore(int n) {
  currentScore += ChainScore(n);
  SetProgressUI();
  // Saved after each clear, which is where the next non-reset deal reads it from.
  LocalData::SetInt(PrefKey::EliminateScore, currentScore);
}

void EliminateController::SetProgressUI() {
  // The target depends on the count of fertilisations, so the same score can show another
  // percentage after one is granted.
  int need = EliminateConfig::GetSfConfig(Player::Get().GameCount().game_manure_count);
  int p = ProgressPercent(currentScore, need);
  if (eng::Text* t = text_progress.get()) t->setText(std::to_string(std::min(p, 100)) + "%");
  // The casts avoid integer division: 45 points of 60 fill 0.75 of the bar, not 0.
  if (eng::Image* bar = progress_bar.get()) bar->setFillAmount(float(currentScore) / float(need));
  if (eng::Button* b = btn_sf.get())
    if (auto* spine = b->node()->getComponent<eng::SkeletonAnimation>()) {
      spine->setToSetupPose();
      spine->setAnimation(p >= 100 ? "2" : "1", true);
    }
  UITool::SetActive(spine_bar.get(), p >= 100);
}

void EliminateController::PlayEliminateAudio(int n) {
  Praise praise = PraiseFor(n);
  ZBSound2D::PlayEffectOneShot(praise.clip, 1);
  eng::Node* tips = spine_tips.get();
  if (!tips) return;
  tips->setActive(true);
  ZBSound2D::PlayEffectOneShot(praise.word, 1);
  if (auto* spine = tips->getComponent<eng::SkeletonAnimation>()) {
    spine->setToSetupPose();
    // Drops the previous praise, which would otherwise play out before the new one added here.
    spine->clearTracks();
    // Played once; its end hides the tips again.
    spine->addAnimation(praise.animation, false, [this] { UITool::SetActive(spine_tips.get(), false); });
  }
  ShowPraise(praise.animation);
}

// The praise word's picture: the word pops up over the board while its animation runs.
void EliminateController::ShowPraise(std::string_view animation) {
  eng::Node* tips = spine_tips.get();
  // The keys are compared with animation names, so their spelling must match those even where the
  // shown word differs. An unlisted name falls back to "Good!".
  static constexpr std::pair<std::string_view, const char*> words[] = {
      {"Good", "Good!"}, {"Great", "Great!"}, {"Accellent", "Excellent!"}, {"amazing", "Amazing!"}, {"Unbelievable", "Unbelievable!"}};
  const char* text = "Good!";
  for (auto& [name, word] : words)
    if (name == animation) text = word;
  if (eng::Text* label = TransformExt::FindText(tips, "word")) label->setText(text);
  auto& tw = app().tweens();
  // Two clears can follow closely: the old sequence must not pull at the same node, and the scale
  // and alpha it left behind are set back.
  praise_.kill();
  tips->setLocalScale(0.3f);
  tips->setGroupAlpha(1);
  // Runs for 0.18 + 0.1 + 0.4 + 0.25 = 0.93 s in all.
  praise_ = tw.sequence(this);
  praise_.append(tw.scale(tips, 1.1f, 0.18).ease(eng::Ease::OutBack))
      .append(tw.scale(tips, 1.0f, 0.1))
      .appendInterval(0.4)
      .append(tw.fade(tips, 0, 0.25))
      .unscaled();
}

// Fertiliser speeds up growing crops: with every plot ripe (or none planted) the server would
// still count a fertilisation and the bar's points would go for nothing, so it is refused first.
bool EliminateController::RefuseWithNothingGrowing() {
  API* api = API::Get();
  // Without an API there is no server time to judge ripeness by, so nothing is refused.
  if (!api || AnyCropGrowing(Player::Get(), api->GetServerTimeMs())) return false;
  Toast::Message("作物都已成熟，先收获再施肥吧", 1.2f);
  return true;
}

// Checks the daily limit, then the crops, and only then the bar: below 100 percent a video earns
// the fertiliser through LandSF, a full bar goes through the dialog to GameManure.
void EliminateController::OnClickSf() {
  if (Player::Get().DailyManureLife() <= 0) {
    Toast::Message("今日施肥次数已达上限", 1.2f);
    return;
  }
  if (RefuseWithNothingGrowing()) return;
  int p = ProgressPercent(currentScore, EliminateConfig::GetSfConfig(Player::Get().GameCount().game_manure_count));
  if (p < 100) {
    eng::LifeWatch alive = watch();
    AdCenter::PlayRewardVideo(AdType::LandSf, [this, alive] {
      if (alive.alive()) LandSF();
    }, "");
    return;
  }
  // A full bar asks first: the fertilise dialog offers only its free button.
  eng::LifeWatch alive = watch();
  if (auto* dialog = UICenter::Show<LandEventPanel>())
    dialog->Init(LandEvent::SHIFEI, [this, alive] {
      if (alive.alive()) GameManure();
    }, "");
}

void EliminateController::GameManure() {
  // The crops may have ripened while the dialog was open.
  if (RefuseWithNothingGrowing()) return;
  // The bar is spent before sending so that it cannot be spent twice while the request is in
  // flight; a failed request gives the points back, on top of any scored meanwhile.
  int spent = currentScore;
  currentScore = 0;
  LocalData::SetInt(PrefKey::EliminateScore, 0);
  eng::LifeWatch alive = watch();
  LinkService::GameManure(
      [this, alive] {
        if (!alive.alive()) return;
        FlySF();
        // LinkService has already stored the new count, so the bar is drawn against its next
        // target.
        SetProgressUI();
      },
      // Refused, or still unknown once the same request has been resent (the server answers a
      // repeat with its first answer, so a fertiliser already given comes back as a success).
      [this, alive, spent] {
        if (!alive.alive()) return;
        // Added, not assigned: with 120 spent and 15 scored during the request, the bar returns to
        // 135.
        currentScore += spent;
        LocalData::SetInt(PrefKey::EliminateScore, currentScore);
        SetProgressUI();
      });
}

// After a completed video: fertiliser for the farm; the bar keeps its points.
void EliminateController::LandSF() {
  if (RefuseWithNothingGrowing()) return;
  eng::LifeWatch alive = watch();
  LinkService::LandSF([this, alive] {
    if (alive.alive()) FlySF();
  });
}

void EliminateController::FlySF() {
  // Only announces the fertiliser; whatever is shown for it is up to the listeners of the event.
  EventCenter::Get(GameElement::Default).Dispatch(EventID::Fertilised);
}

void EliminateController::OpenLinkEnvelope() {
  RedBagPanel* offer = UICenter::Show<RedBagPanel>();
  if (!offer) {
    // Nothing can be claimed without the panel, so the counters restart here.
    envelope.ResetAfterEnvelope(random_);
    return;
  }
  eng::LifeWatch alive = watch();
  // The counters start again once the envelope is paid, when its claim fails (or they would
  // stay at the target and every later long chain would open it again), or at once when it is
  // closed.
  auto restart = [this, alive] {
    if (alive.alive()) envelope.ResetAfterEnvelope(random_);
  };
  // Only the restart depends on the controller: the chips are shown even if it has gone meanwhile.
  auto paid = [restart](int chips) {
    restart();
    RedBagRewardPanel::ShowChips(chips, nullptr);
  };
  offer->Init(
      RedBagType::Link, false, [paid, restart] { LinkService::LineRedBag(paid, restart); }, restart,
      [paid, restart] {
        LinkService::LineRedBagNoAd(
            [paid](int chips) {
              paid(chips);
              AdCenter::TryShowInter(false);
            },
            restart);
      });
}

void registerLinkComponents(eng::ComponentRegistry& registry) {
  registry.add<EliminateController>("EliminateController");
  registry.add<EliminateAttr>("EliminateAttr");
}

}  // namespace farm
