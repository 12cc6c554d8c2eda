/*
 * Checks sound playback through the static calls of ZBSound2D: tracked effects and their sources,
 * one-shots, background music, and the volume and mute switches. The fixture creates one manager;
 * tests start sounds, move time on with run(), and then compare the manager's lists with the state
 * of the audio sources. PlayEffect returns the id that the later calls take, or -1 when nothing
 * was started. The mute switches are kept in LocalData rather than in the manager alone, so they
 * still apply after it has been destroyed and made again.
 */
#include <string>
#include <vector>

#include "client/core/debuger.h"
#include "client/core/local_data.h"
#include "client/ui/zb_sound2d.h"
#include "engine/base/log.h"
#include "fixture.h"

namespace farm::testing {
namespace {

class SoundTest : public UiTest {
 protected:
  SoundTest() { world().createRoot("Systems")->addComponent<ZBSound2D>(); }
  ZBSound2D& sound() { return *ZBSound2D::Instance(); }
  eng::Audio& audio() { return app().audio(); }
};

TEST_F(SoundTest, EveryClipOfTheGameIsFound) {
  const char* clips[] = {
      AudioID::eff_btn_click,   AudioID::eff_link_press,  AudioID::eff_eliminate_1, AudioID::eff_eliminate_2,
      AudioID::eff_link_good,   AudioID::eff_link_great,  AudioID::eff_link_accellent, AudioID::eff_link_amazing,
      AudioID::eff_link_unble,  AudioID::eff_chengshu,    AudioID::eff_hognbao,     AudioID::eff_chengzhang,
      AudioID::eff_lingjiang,   AudioID::eff_gou,         AudioID::eff_shifei,      AudioID::eff_sf,
      AudioID::eff_sping,       AudioID::eff_spinend,     AudioID::bg_bgm,          AudioID::eff_kaiken,
      AudioID::eff_cuishu,      AudioID::eff_sign,        AudioID::eff_redeem,      AudioID::eff_drawing,
      AudioID::eff_drawend};
  eng::LogCapture log;
  // Ids start at 1025 and rise by one per effect. The expected value moves on after a failure too,
  // so the clip named in the message is the one to look at first.
  int expected = 1025;
  for (const char* clip : clips) EXPECT_EQ(ZBSound2D::PlayEffect(clip, false, 1, 0), expected++) << clip;
  EXPECT_FALSE(log.contains("not found")) << log.text();
}

TEST_F(SoundTest, MissingClipPlaysNothingAndWarns) {
  eng::LogCapture log;
  EXPECT_EQ(ZBSound2D::PlayEffect("no_such_clip", false, 1, 0), -1);
  ZBSound2D::PlayEffectOneShot("no_such_clip", 1);
  EXPECT_TRUE(log.contains("ZBSound2D: not found audio clip no_such_clip"));
  // A name without a clip must leave no entry behind in either list, not even an idle one.
  EXPECT_TRUE(sound().Effects().empty());
  EXPECT_TRUE(sound().OneShots().empty());
}

TEST_F(SoundTest, FirstTwoTrackedEffectsKeepTheirSourcesAndCleanupDropsTheThird) {
  int a = ZBSound2D::PlayEffect(AudioID::eff_kaiken, false, 1, 0);
  int b = ZBSound2D::PlayEffect(AudioID::eff_cuishu, false, 1, 0);
  int c = ZBSound2D::PlayEffect(AudioID::eff_kaiken, false, 1, 0);
  // The first two sources are kept for reuse and marked IsInPool; the third is extra and lives
  // only as long as its sound.
  EXPECT_TRUE(ZBSound2D::FindEffect(a)->IsInPool);
  EXPECT_TRUE(ZBSound2D::FindEffect(b)->IsInPool);
  EXPECT_FALSE(ZBSound2D::FindEffect(c)->IsInPool);
  // Saved now because the entry will be gone after the cleanup, while the check that the source
  // itself was released still needs its id.
  eng::SourceId third = ZBSound2D::FindEffect(c)->Source;
  run(0.7);  // the clips (0.75 s and 0.6 s) still sound at the first cleanup's eve
  EXPECT_EQ(sound().Effects().size(), 3u);
  run(0.35);  // the cleanup at 1 s finds all three ended
  EXPECT_EQ(ZBSound2D::FindEffect(c), nullptr);
  EXPECT_FALSE(audio().valid(third));
  // The first two clips have ended as well, but being kept they stay tracked under their old ids.
  EXPECT_NE(ZBSound2D::FindEffect(a), nullptr);
  EXPECT_NE(ZBSound2D::FindEffect(b), nullptr);
  run(2);
  EXPECT_EQ(sound().Effects().size(), 2u) << "kept sources are never destroyed";
}

TEST_F(SoundTest, SourceIsReusedOnlyWhenStartedMoreThanATenthAgo) {
  int first = ZBSound2D::PlayEffect(AudioID::eff_kaiken, false, 1, 0);
  eng::SourceId kept = ZBSound2D::FindEffect(first)->Source;
  ZBSound2D::StopEffect(first);
  ASSERT_NE(ZBSound2D::FindEffect(first), nullptr) << "a kept source stays tracked, idle";
  EXPECT_FALSE(ZBSound2D::IsPlaying(first));

  // The idle source started less than 0.1 s ago, so a second one is created although the first is
  // silent.
  int second = ZBSound2D::PlayEffect(AudioID::eff_kaiken, false, 1, 0);
  EXPECT_FALSE(ZBSound2D::FindEffect(second)->Source == kept) << "the idle one started just now";
  EXPECT_EQ(sound().Effects().size(), 2u);

  run(0.2);
  // By now the first source is 0.2 s old and idle, while the second is still sounding, so the new
  // effect takes over the first.
  int third = ZBSound2D::PlayEffect(AudioID::eff_cuishu, false, 1, 0);
  EXPECT_EQ(ZBSound2D::FindEffect(third)->Source, kept);
  // Reuse moves the entry to the new id. A caller who still holds the old id finds nothing and so
  // cannot stop the new sound by mistake.
  EXPECT_EQ(ZBSound2D::FindEffect(first), nullptr) << "moved to its new id";
  EXPECT_EQ(third, second + 1);
}

TEST_F(SoundTest, OneShotOfANameWaitsUntilItsTrackedEffectIsUnregistered) {
  struct Case {
    const char* how;
    // Lambdas without captures convert to this plain pointer. Both rows ignore the id, since
    // neither way of unregistering needs one.
    void (*unregister)(int id);
  };
  const Case cases[] = {
      {"by name", [](int) { ZBSound2D::StopEffect(std::string_view(AudioID::eff_sping)); }},
      {"all", [](int) { ZBSound2D::StopAllEffect(); }},
  };
  for (const Case& c : cases) {
    int id = ZBSound2D::PlayEffect(AudioID::eff_sping, false, 1, 0);
    // Dropped, not queued: after the name is unregistered the list holds one entry, from the last
    // call, and nothing from the two earlier ones.
    ZBSound2D::PlayEffectOneShot(AudioID::eff_sping, 1);
    ZBSound2D::StopEffect(id);  // by id: the name stays registered
    ZBSound2D::PlayEffectOneShot(AudioID::eff_sping, 1);
    EXPECT_TRUE(sound().OneShots().empty()) << c.how;
    c.unregister(id);
    // An id of 0 means that the name has no registered effect.
    EXPECT_EQ(ZBSound2D::RegisteredEffectId(AudioID::eff_sping), 0) << c.how;
    ZBSound2D::PlayEffectOneShot(AudioID::eff_sping, 1);
    EXPECT_EQ(sound().OneShots().size(), 1u) << c.how;
    // Gives the one-shot time to end and leave the list, because the next row expects an empty
    // list again.
    run(3);
  }
}

TEST_F(SoundTest, StopAllEffectExceptKeepsOneAndTheNames) {
  int spin = ZBSound2D::PlayEffect(AudioID::eff_sping, false, 1, 0);
  ZBSound2D::PlayEffect(AudioID::eff_kaiken, false, 1, 0);
  ZBSound2D::PlayEffect(AudioID::eff_cuishu, false, 1, 0);
  // Three effects are tracked here. spin goes on, the second is a kept source and turns idle, and
  // the third is dropped, which leaves two entries.
  ZBSound2D::StopAllEffectExcept(spin);
  EXPECT_TRUE(ZBSound2D::IsPlaying(spin));
  EXPECT_EQ(sound().Effects().size(), 2u) << "the kept one stays idle, the third went";
  // Unlike StopAllEffect, this call leaves the names registered, even that of the effect whose
  // source has gone.
  EXPECT_GT(ZBSound2D::RegisteredEffectId(AudioID::eff_cuishu), 0);
}

TEST_F(SoundTest, PausedEffectIsNotPlayingAndNotReclaimed) {
  // These two fill the kept places, so the effect under test is one that a cleanup would remove
  // once it had ended.
  ZBSound2D::PlayEffect(AudioID::eff_kaiken, false, 1, 0);
  ZBSound2D::PlayEffect(AudioID::eff_kaiken, false, 1, 0);
  int third = ZBSound2D::PlayEffect(AudioID::eff_sping, false, 1, 0);
  ZBSound2D::PauseEffect(third);
  EXPECT_FALSE(ZBSound2D::IsPlaying(third));
  EXPECT_TRUE(ZBSound2D::FindEffect(third)->IsPause);
  // Long enough for cleanups to run; a paused source is not playing, yet it must not be taken for
  // a finished one.
  run(2.5);
  ASSERT_NE(ZBSound2D::FindEffect(third), nullptr);
  ZBSound2D::ResumeEffect(third);
  EXPECT_TRUE(ZBSound2D::IsPlaying(third));
  // An id that was never given out counts as not playing.
  EXPECT_FALSE(ZBSound2D::IsPlaying(12345));
}

TEST_F(SoundTest, MasterMuteSilencesEverything) {
  std::vector<bool> told;
  int token = ZBSound2D::add_OnMuteCallback([&](bool m) { told.push_back(m); });
  ZBSound2D::PlayBackgroundMusic(AudioID::bg_bgm, 0.6f);
  ZBSound2D::SetMute(true);
  EXPECT_EQ(LocalData::GetInt(PrefKey::IsSound2DMute, 0), 1);
  EXPECT_FLOAT_EQ(audio().masterVolume(), 0);
  EXPECT_FLOAT_EQ(audio().effectiveVolume(sound().MusicSource()), 0);
  EXPECT_EQ(ZBSound2D::PlayEffect(AudioID::eff_kaiken, false, 1, 0), -1);
  ZBSound2D::PlayEffectOneShot(AudioID::eff_btn_click, 0.5f);
  EXPECT_TRUE(sound().OneShots().empty());
  // Removed before the mute is lifted, so the list holds the first change alone.
  ZBSound2D::remove_OnMuteCallback(token);
  ZBSound2D::SetMute(false);
  EXPECT_EQ(told, (std::vector<bool>{true}));
  // Muting acts on the master volume, so the music's own 0.6 is still there when the master
  // returns to 1.
  EXPECT_FLOAT_EQ(audio().effectiveVolume(sound().MusicSource()), 0.6f);
}

TEST_F(SoundTest, MasterVolumeAfterARewardedVideoFollowsTheMuteSwitch) {
  for (bool muted : {true, false}) {
    ZBSound2D::SetMute(muted);
    // The master is at 0 in both passes, so only the switch can decide between a restored 0 and a
    // restored 1.
    audio().setMasterVolume(0);  // the video starts
    ZBSound2D::RestoreMasterVolume();  // the video closes
    EXPECT_FLOAT_EQ(audio().masterVolume(), muted ? 0.f : 1.f) << muted;
  }
}

TEST_F(SoundTest, MusicIsNotRestartedForTheSameTrackAndFollowsItsMute) {
  // Logging must be on, as the test looks for the line that PlayBackgroundMusic writes.
  Debuger::SetEnableLog(true);
  eng::LogCapture log;
  ZBSound2D::PlayBackgroundMusic(AudioID::bg_bgm, 0.6f);
  EXPECT_TRUE(log.contains("PlayBackgroundMusic Audio/BGM"));
  eng::SourceId music = sound().MusicSource();
  EXPECT_TRUE(audio().isPlaying(music));
  EXPECT_FLOAT_EQ(audio().volume(music), 0.6f);
  ZBSound2D::PauseBackgroundMusic();
  ZBSound2D::PlayBackgroundMusic(AudioID::bg_bgm, 0.6f);
  EXPECT_TRUE(audio().isPaused(music)) << "asking again for the playing track changes nothing";
  ZBSound2D::ResumeBackgroundMusic();

  ZBSound2D::PlayEffectOneShot(AudioID::eff_btn_click, 0.5f);
  eng::SourceId click = sound().OneShots().at(0).first;
  // The click's own 0.5 times the music's 0.6 gives 0.3. This coupling is also why muting the
  // background silences the click below.
  EXPECT_FLOAT_EQ(audio().effectiveVolume(click), 0.3f) << "one-shots are scaled by the music volume";
  ZBSound2D::SetMuteBackground(true);
  EXPECT_EQ(LocalData::GetInt(PrefKey::IsSound2DMuteBackground, 0), 1);
  EXPECT_FLOAT_EQ(audio().effectiveVolume(music), 0);
  EXPECT_FLOAT_EQ(audio().effectiveVolume(click), 0);
}

TEST_F(SoundTest, EffectsMuteStopsEffectsButNotMusic) {
  ZBSound2D::SetMuteSoundEffect(true);
  EXPECT_EQ(ZBSound2D::PlayEffect(AudioID::eff_kaiken, false, 1, 0), -1);
  ZBSound2D::PlayBackgroundMusic(AudioID::bg_bgm, 0.6f);
  EXPECT_TRUE(audio().isPlaying(sound().MusicSource()));
}

TEST_F(SoundTest, FirstManagerWinsAndCallsDoNothingWithoutOne) {
  ZBSound2D* first = ZBSound2D::Instance();
  eng::Node* second = world().createRoot("Other");
  second->addComponent<ZBSound2D>();
  EXPECT_EQ(ZBSound2D::Instance(), first);
  // Destroying the later manager must not clear the instance that belongs to the first.
  world().destroy(second);
  EXPECT_EQ(ZBSound2D::Instance(), first);
  world().destroy(first->node());
  EXPECT_EQ(ZBSound2D::Instance(), nullptr);
  EXPECT_EQ(ZBSound2D::PlayEffect(AudioID::eff_kaiken, false, 1, 0), -1);
  EXPECT_FALSE(ZBSound2D::IsPlaying(1025));
  // With no manager left these calls have nothing to report; the test passes if they return.
  ZBSound2D::PlayBackgroundMusic(AudioID::bg_bgm, 0.6f);
  ZBSound2D::StopAllEffect();
}

TEST_F(SoundTest, MuteSwitchesAreReadBackFromTheStore) {
  // Written straight to the store, past SetMute, to show that Mute() reads the stored value each
  // time instead of a copy.
  LocalData::SetInt(PrefKey::IsSound2DMute, 1);
  EXPECT_TRUE(ZBSound2D::Mute());
  LocalData::SetInt(PrefKey::IsSound2DMute, 2);
  EXPECT_FALSE(ZBSound2D::Mute()) << "only 1 means muted";
  // A manager made while muted starts silent.
  ZBSound2D::SetMute(true);
  world().destroy(world().findByName("Systems"));
  // Raised by hand so that the 0 found below can only have been set by the new manager.
  audio().setMasterVolume(1);
  world().createRoot("Again")->addComponent<ZBSound2D>();
  EXPECT_FLOAT_EQ(audio().masterVolume(), 0);
}

}  // namespace
}  // namespace farm::testing
