#pragma once
// The real main scene in a headless game, with the login panel out of the way, so that the
// link board is dealt and played as after login: pointer samples go through the same dispatch
// as the mouse.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "client/account/player.h"
#include "client/link/eliminate_attr.h"
#include "client/link/eliminate_controller.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "tests/support/game_test.h"

namespace farm::testing {

class LinkSceneTest : public GameTest {
 protected:
  explicit LinkSceneTest(ServerScope servers = ServerScope::None) : GameTest(MainScene(servers)) {
    if (eng::Node* login = app().world().findByName("LoginPanel")) login->setActive(false);
    board = app().world().findFirst<EliminateController>();
  }

  // Deals as after login; `guideDone` first marks the link guide as completed.
  void Deal(bool guideDone = false) {
    if (guideDone) {
      TextMap<int> guide;
      guide.entries.emplace_back("5", 1);
      Player::Get().SetGuideInfo(guide);
    }
    board->Init(false);
    run(1.05);  // past the deal's own dead-board check
  }

  EliminateAttr* Cell(int x, int y) const { return board->Item(x, y); }
  VegType Type(int x, int y) const { return Cell(x, y) ? Cell(x, y)->type : VegType(0); }
  eng::Vec2 Centre(int x, int y) const {
    eng::Vec3 p = board->GetPosByXY(x, y);
    return {p.x, p.y};
  }
  // A finger on the first cell, sliding through the others in small steps, lifted on the last.
  void Drag(const std::vector<std::pair<int, int>>& path, bool lift = true) {
    auto& ptr = app().pointer();
    eng::Vec2 at = Centre(path[0].first, path[0].second);
    ptr.beginFrame();
    ptr.move(at);
    ptr.press(at);
    frames(1);
    for (size_t i = 1; i < path.size(); ++i) SlideTo(path[i].first, path[i].second);
    if (lift) Lift();
  }
  // The held finger slides on to a cell.
  void SlideTo(int x, int y) {
    auto& ptr = app().pointer();
    eng::Vec2 at = ptr.position(), to = Centre(x, y);
    for (int k = 1; k <= 6; ++k) {
      ptr.beginFrame();
      ptr.move(at + (to - at) * (k / 6.f));
      frames(1);
    }
  }
  void Lift() {
    auto& ptr = app().pointer();
    ptr.beginFrame();
    ptr.release(ptr.position());
    frames(1);
  }
  // Types for the whole board, top row first, so that the next check sees that board.
  void SetTypes(const std::vector<std::string>& rows) {
    for (int r = 0; r < 4; ++r)
      for (int x = 0; x < 5; ++x) Cell(x, 3 - r)->Init(VegType(rows[size_t(r)][size_t(x)] - '0'), x, 3 - r, false);
  }
  // Every entry holds one live cell of its own coordinates, and no cell is in two entries.
  void ExpectWholeBoard(const char* when) {
    std::set<const EliminateAttr*> seen;
    for (int x = 0; x < 5; ++x)
      for (int y = 0; y < 4; ++y) {
        EliminateAttr* c = Cell(x, y);
        ASSERT_NE(c, nullptr) << when << ": empty at " << x << "," << y;
        EXPECT_TRUE(seen.insert(c).second) << when << ": a cell in two entries";
        EXPECT_EQ(c->x, x) << when;
        EXPECT_EQ(c->y, y) << when;
        EXPECT_TRUE(c->node()->activeInHierarchy()) << when;
        EXPECT_EQ(c->node()->name(), std::to_string(x) + "-" + std::to_string(y)) << when;
      }
  }
  std::string Percent() { return board->text_progress->text(); }
  // A tap on the fertilise button, through the pointer.
  void TapFertilise() { tap(board->btn_sf->node()); }

  EliminateController* board = nullptr;

};

}  // namespace farm::testing
