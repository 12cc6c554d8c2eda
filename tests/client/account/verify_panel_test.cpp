// The slider verification in the real main scene: the hole from the login's seed, the knob
// driven through the pointer dispatch, the attempts, the 30-second time-out and the logout.
#include "client/account/verify_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "client/account/login_panel.h"
#include "client/account/player.h"
#include "client/app/game_controller.h"
#include "client/core/context.h"
#include "client/core/local_data.h"
#include "client/ui/ui_center.h"
#include "common/verify/verify_target.h"
#include "engine/scene/node.h"
#include "engine/ui/text.h"
#include "tests/client/link/link_fixture.h"

namespace farm {
namespace {

// Opens the panel in the running scene and works it as a player would. Slider() and the helpers
// built on it reach through the open panel, so Open() has to come first.
class Verify : public testing::LinkSceneTest {
 protected:
  // A fixed seed gives the same hole in every test. The stored token marks the player as logged in
  // and lets LoggedOut() notice when it is wiped.
  Verify() {
    Player::Get().SetVerifyNum(123456789);
    LocalData::SetString(PrefKey::UserAuth, "token-kept-until-logout");
    frames(2);
  }
  VerifyPanel* Open() {
    VerifyPanel* panel = UICenter::Show<VerifyPanel>();
    EXPECT_NE(panel, nullptr);
    frames(1);
    return panel;
  }
  SliderExt* Slider() { return UICenter::Get<VerifyPanel>()->sliderExt.get(); }
  SliderBtn* Knob() { return Slider()->slider_btn.get(); }
  eng::Vec2 KnobCentre() {
    eng::Rect r = Knob()->node()->worldRect();
    return {r.x + r.w / 2, r.y + r.h / 2};
  }
  // Press the knob, slide it `dx` canvas units in small steps, release.
  void Slide(float dx) {
    // Takes ten frames: one for the press, eight for the steps, one for the release. Each step is
    // measured from the starting point, so rounding does not add up, and the release happens at
    // the last pointer position so that it moves nothing itself.
    auto& ptr = app().pointer();
    eng::Vec2 from = KnobCentre();
    ptr.beginFrame();
    ptr.move(from);
    ptr.press(from);
    frames(1);
    for (int k = 1; k <= 8; ++k) {
      ptr.beginFrame();
      ptr.move({from.x + dx * k / 8, from.y});
      frames(1);
    }
    ptr.beginFrame();
    ptr.release(ptr.position());
    frames(1);
  }
  // The slide that puts the piece `miss` units right of the hole.
  float ToHole(float miss = 0) { return Slider()->targetPos.x - Slider()->startPos.x + miss; }
  float PieceX() { return Slider()->piece->localPosition().x; }
  // Needs both signs, since an open login panel alone would not show that the token was wiped.
  bool LoggedOut() { return panelOpen("LoginPanel") && LocalData::GetString(PrefKey::UserAuth).empty(); }
};

TEST_F(Verify, TheHoleComesFromTheSeedAndThePieceShowsWhatTheHoleCovers) {
  Open();
  auto [x, y] = VerifyHolePosition(123456789, Context::current().settings().verify);
  SliderExt* s = Slider();
  EXPECT_EQ(s->targetPos.x, float(x));
  EXPECT_EQ(s->targetPos.y, float(y));
  EXPECT_EQ(s->piece_target->localPosition().x, float(x));
  EXPECT_EQ(s->piece_target->localPosition().y, float(y));
  // The picture inside the piece is shifted by the negated hole position, so the part of the
  // background under the hole lines up with the piece.
  EXPECT_EQ(s->piece_img_bg->localPosition().x, -float(x));
  EXPECT_EQ(s->piece_img_bg->localPosition().y, -float(y));
  // The start is random, so only its range can be checked. Its height is the hole's plus the
  // background's own offset, which puts the piece level with the hole.
  EXPECT_GE(s->startPos.x, -320);
  EXPECT_LE(s->startPos.x, -200);
  EXPECT_EQ(s->startPos.y, float(y) + s->verifyBg->localPosition().y);
  EXPECT_EQ(Knob()->node()->localPosition().x, SliderBtn::kMinX);
}

TEST_F(Verify, AReleaseWithinTenUnitsPassesReportsTheHoleAndHidesWithoutALogoutEvenAt29Point8Seconds) {
  VerifyPanel* panel = Open();
  // 29.8 s less twelve frames is 29.6 s; with the slide's ten frames the release comes just under
  // 29.8 s, still before the time-out.
  run(29.8 - 12.0 / 60);  // the slide itself takes ten frames
  Slide(ToHole(-9.5f));
  EXPECT_NEAR(PieceX(), Slider()->targetPos.x - 9.5f, 0.01);
  EXPECT_EQ(toastText(), "验证成功!");
  EXPECT_EQ(panel->verifyLeftTimes, 3);
  run(0.6);
  EXPECT_FALSE(panelOpen("VerifyPanel"));
  // Carries the clock past 30 s, where a timer still running would log the player out.
  run(2);
  EXPECT_FALSE(LoggedOut()) << "the time-out stopped at the pass";
  EXPECT_EQ(LocalData::GetString(PrefKey::UserAuth), "token-kept-until-logout");
}

TEST_F(Verify, TenUnitsFromTheHolePassAndTenAndAHalfMiss) {
  struct Case {
    float off;
    bool pass;
  } cases[] = {{10, true}, {-10, true}, {10.5f, false}, {-10.5f, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.off);
    VerifyPanel* panel = Open();
    eng::Vec2 hole = Slider()->targetPos;
    // Called directly so that the offsets are exact. The limit is inclusive: 10 units on either
    // side passes, 10.5 costs one of the three attempts. Hiding the panel after each case matters,
    // because the next opening starts with three attempts again.
    panel->OnSliderEnd({hole.x + c.off, hole.y}, hole);
    EXPECT_EQ(panel->verifyLeftTimes, c.pass ? 3 : 2);
    UICenter::HideAll();
    frames(1);
  }
}

TEST_F(Verify, ThreeMissesCountDownThenLogOutAfterSevenTenths) {
  VerifyPanel* panel = Open();
  // The misses fall on both sides of the hole. Texts are compared exactly, and the two that count
  // attempts use a plain comma where the final one uses a full-width comma.
  Slide(ToHole(10.5f));
  EXPECT_EQ(toastText(), "验证失败,您还有2次机会");
  EXPECT_EQ(panel->verifyLeftTimes, 2);
  run(0.6);
  EXPECT_EQ(Knob()->node()->localPosition().x, SliderBtn::kMinX) << "the knob went back after 0.5 s";
  run(1.2);  // the toast goes
  Slide(ToHole(-40));
  EXPECT_EQ(toastText(), "验证失败,您还有1次机会");
  run(1.8);
  Slide(ToHole(60));
  EXPECT_EQ(toastText(), "验证失败，请重新登录");
  EXPECT_EQ(panel->verifyLeftTimes, 0);
  // The logout follows the third miss by 0.7 s: not yet at 0.6 s, done at 0.8 s.
  run(0.6);
  EXPECT_FALSE(LoggedOut());
  run(0.2);
  EXPECT_TRUE(LoggedOut());
  EXPECT_FALSE(panelOpen("VerifyPanel"));
}

TEST_F(Verify, AnUntouchedPanelLogsOutAfterThirtySecondsAndShowsTheTimeLeft) {
  VerifyPanel* panel = Open();
  auto* time = panel->text_time->getComponent<eng::Text>();
  EXPECT_EQ(time->text(), "剩余30秒");
  // About 19.93 s remain at this point and the label reads 20, so a started second counts as
  // whole. The next run stops just short of 30 s and the one after it crosses the limit.
  run(10.05);
  EXPECT_EQ(time->text(), "剩余20秒");
  run(19.9);
  EXPECT_FALSE(LoggedOut());
  run(0.1);
  EXPECT_EQ(toastText(), "验证失败，请重新登录");
  // The time-out shows the same toast as a third miss and, as there, the logout comes 0.7 s later.
  run(0.75);
  EXPECT_TRUE(LoggedOut());
}

TEST_F(Verify, AReleaseWithoutMovingCostsNothingAndThePieceStopsAt350) {
  VerifyPanel* panel = Open();
  Slide(0);
  EXPECT_EQ(panel->verifyLeftTimes, 3);
  run(0.2);
  EXPECT_FALSE(Knob()->isDown) << "back to normal after 0.1 s";
  // The piece's start is drawn from the clock-seeded generator: pinned here, the rightmost start
  // and the leftmost one, whose 660 units of knob travel end short of the clamp (yet past every
  // hole).
  struct Case {
    float start, pieceAtTheEnd;
  } cases[] = {{-200, SliderExt::kPieceMaxX}, {-320, 340}};
  // The knob travels 660 units. From -200 the piece would reach 460 and is clamped to 350; from
  // -320 it reaches 340 and is not clamped. The start is overwritten after opening, since opening
  // draws a new one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    UICenter::HideAll();
    frames(1);
    panel = Open();
    Slider()->startPos.x = c.start;
    // Hold the knob at the far end: the knob at 250, the piece clamped.
    auto& ptr = app().pointer();
    eng::Vec2 from = KnobCentre();
    ptr.beginFrame();
    ptr.move(from);
    ptr.press(from);
    frames(1);
    ptr.beginFrame();
    // 2000 units lie far beyond the track, so the knob's own limit decides where it stops.
    ptr.move({from.x + 2000, from.y});
    frames(2);
    EXPECT_EQ(Knob()->node()->localPosition().x, SliderBtn::kMaxX);
    EXPECT_EQ(PieceX(), c.pieceAtTheEnd);
    EXPECT_FLOAT_EQ(Knob()->img_bar->sizeDelta().x, SliderBtn::kMaxX - SliderBtn::kMinX);
    ptr.beginFrame();
    ptr.release(ptr.position());
    frames(1);
    EXPECT_EQ(panel->verifyLeftTimes, 2) << "the hole is never at the piece's end";
  }
}

TEST_F(Verify, TheMainControllerOpensItOnceAfterTenMinutesOfPlayForFewAdWatchers) {
  GameController* gc = GameController::Instance();
  ASSERT_NE(gc, nullptr);
  struct Case {
    int64_t played;
    int ads;
    bool opens;
  } cases[] = {{600, 0, false}, {601, 5, false}, {601, 4, true}};
  // Opening needs more than 600 s of play and fewer than five ads since login. showVerify is
  // cleared for each case, because once set it blocks every later opening.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.played) + " s, " + std::to_string(c.ads) + " ads");
    UICenter::HideAll();
    frames(1);
    gc->showVerify = false;
    // UserLoginTime() plus the old stamp is the current server time, so taking off the play time
    // makes the login exactly that long ago. If 100 s have passed since stamp 4900, the time is
    // 5000, and 601 s of play gives stamp 4399. The process clock is set back to match, because
    // both clocks must show the play time.
    gc->loginTimeStamp = gc->UserLoginTime() + gc->loginTimeStamp - c.played;
    gc->loginRealTime = app().clock().realTime() - double(c.played);
    gc->loginADCount = Player::Get().DailyAdCount() - c.ads;
    gc->CheckVerify();
    frames(1);
    EXPECT_EQ(panelOpen("VerifyPanel"), c.opens);
    EXPECT_EQ(gc->showVerify, c.opens);
  }
  // A jump of the server's clock alone is not play.
  UICenter::HideAll();
  frames(1);
  gc->showVerify = false;
  gc->loginTimeStamp -= 3600;
  gc->loginRealTime = app().clock().realTime() - 30;
  gc->CheckVerify();
  // Opening after a video is partly chance but certain by the sixth call, so ten calls without a
  // panel prove that the time condition held it back.
  for (int i = 0; i < 10; ++i) gc->TryShowRealVerify();
  frames(1);
  EXPECT_FALSE(panelOpen("VerifyPanel"));
  gc->showVerify = true;
  // Once opened it never opens again in this process, whatever prompts it.
  UICenter::HideAll();
  frames(1);
  gc->CheckVerify();
  for (int i = 0; i < 10; ++i) gc->TryShowRealVerify();
  frames(1);
  EXPECT_FALSE(panelOpen("VerifyPanel"));
}

TEST_F(Verify, AfterAVideoItOpensByChanceAfterSevenMinutesAndSurelyOnTheSixthCall) {
  GameController* gc = GameController::Instance();
  ASSERT_NE(gc, nullptr);
  gc->loginTimeStamp = gc->UserLoginTime() + gc->loginTimeStamp - 420;
  gc->loginRealTime = app().clock().realTime() - 420;
  for (int i = 0; i < 10; ++i) gc->TryShowRealVerify();
  frames(1);
  EXPECT_FALSE(panelOpen("VerifyPanel")) << "not within 420 s";
  // Both clocks move to 421 s, one past the limit. The loop ends at the first opening; five
  // failures at most can come before the sure sixth call.
  gc->loginTimeStamp -= 1;
  gc->loginRealTime -= 1;
  for (int i = 0; i < 6 && !gc->showVerify; ++i) gc->TryShowRealVerify();
  frames(1);
  EXPECT_TRUE(panelOpen("VerifyPanel"));
  EXPECT_LE(gc->showFailCount, 5);
}

TEST_F(Verify, F2OpensIt) {
  app().pointer().beginFrame();
  // F2 works here because the constructor stored a token, which counts as being logged in.
  app().pointer().keyDown(eng::Key::F2);
  frames(1);
  frames(1);
  EXPECT_TRUE(panelOpen("VerifyPanel"));
}

// F2 is for a logged-in player and leaves a running puzzle alone: repeated presses used to restart
// its 30 seconds for ever, and over the login panel it hid the only way back in.
TEST_F(Verify, F2NeitherRestartsARunningPuzzleNorOpensOneLoggedOut) {
  auto pressF2 = [&] {
    app().pointer().beginFrame();
    app().pointer().keyDown(eng::Key::F2);
    frames(2);
  };
  auto secondsLeft = [] {
    eng::Json d;
    UICenter::Get<VerifyPanel>()->describe(d);
    return d.value("secondsLeft", -1);
  };
  LocalData::SetString(PrefKey::UserAuth, "");
  pressF2();
  EXPECT_FALSE(panelOpen("VerifyPanel")) << "no player to verify";

  LocalData::SetString(PrefKey::UserAuth, "token-kept-until-logout");
  pressF2();
  ASSERT_TRUE(panelOpen("VerifyPanel"));
  run(10);
  int left = secondsLeft();
  EXPECT_LT(left, 30);
  // The press itself takes only two frames, so the whole-second figure stays the same unless the
  // puzzle starts again at 30.
  pressF2();
  EXPECT_EQ(secondsLeft(), left) << "a second press does not restart the clock";
}

}  // namespace
}  // namespace farm
