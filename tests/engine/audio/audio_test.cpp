/*
 * Checks the audio engine's playback timing, volume rules and handle safety without a sound card.
 * Each test writes small silent WAV files to its own temporary folder, loads them by name as clips
 * and attaches them to sources. Time moves only through update(seconds), so the tests can step to
 * just before and just past the moment a sound should end, with no real waiting. The last test is
 * the exception: it opens SDL's dummy device and polls in real time until that is ready.
 */
#include "engine/audio/audio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/log.h"

namespace eng {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The defaults are 8000 frames a second, mono, 16 bits, so the one-second clip has 16000 bytes of
// samples.
struct WavFormat {
  uint32_t rate = 8000;
  uint16_t channels = 1;
  uint16_t bits = 16;
};

// Low byte first, as WAV requires, whatever the byte order of the machine.
void put16(std::string& out, uint16_t v) {
  out += char(v & 0xff);
  out += char(v >> 8);
}
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
}

// A PCM WAV of silence lasting `seconds`.
void writeWav(const fs::path& path, double seconds, WavFormat f = {}) {
  uint32_t blockAlign = f.channels * f.bits / 8;
  // The cast drops a partial frame before multiplying, so the data always ends on a whole frame.
  // For 0.5 s of 16-bit stereo at 22050, that is 11025 frames of 4 bytes, or 44100 bytes.
  uint32_t dataBytes = uint32_t(seconds * f.rate) * blockAlign;
  std::string out = "RIFF";
  // The RIFF size counts everything after this field: 4 bytes for "WAVE", 24 for the fmt chunk and
  // 8 for the data chunk's header make 36, plus the samples.
  put32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, f.channels);
  put32(out, f.rate);
  put32(out, f.rate * blockAlign);
  put16(out, uint16_t(blockAlign));
  put16(out, f.bits);
  out += "data";
  put32(out, dataBytes);
  // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80; 16-bit samples are signed and
  // silent at zero.
  out.append(dataBytes, f.bits == 8 ? char(0x80) : char(0));
  std::ofstream(path, std::ios::binary) << out;
}

class AudioTest : public ::testing::Test {
 protected:
  AudioTest() {
    // The random number and the test name keep test processes running side by side out of each
    // other's folders.
    dir = fs::temp_directory_path() /
          ("farm-audio-" + std::to_string(std::random_device{}()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    writeWav(dir / "one_second.wav", 1.0);
    audio = std::make_unique<Audio>(AudioOptions{.clipFolder = dir.string(), .silent = true});
  }
  ~AudioTest() override {
    // The engine goes first, so it is gone before its clip folder is deleted. The error_code form
    // of remove_all reports a failed delete there instead of throwing from a destructor.
    audio.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A source holding the one-second clip, not yet playing.
  SourceId sourceWithClip() {
    auto clip = audio->loadClip("one_second");
    EXPECT_TRUE(clip.ok()) << (clip.ok() ? "" : clip.error().message);
    SourceId s = audio->createSource();
    if (clip) audio->setClip(s, *clip);
    return s;
  }

  fs::path dir;
  std::unique_ptr<Audio> audio;
};

TEST_F(AudioTest, SilentFlagSelectsTheSilentBackend) { EXPECT_TRUE(audio->silent()); }

TEST_F(AudioTest, ClipDurationComesFromTheWavHeader) {
  struct Case {
    const char* name;
    double seconds;
    WavFormat format;
  };
  // Rate, channel count and sample width all differ between the cases, so a duration that ignored
  // one of them would come out wrong.
  for (Case c : {Case{"mono16", 1.0, {8000, 1, 16}}, Case{"stereo16", 0.5, {22050, 2, 16}},
                 Case{"mono8", 2.0, {11025, 1, 8}}, Case{"stereo8", 0.25, {44100, 2, 8}}}) {
    SCOPED_TRACE(c.name);
    writeWav(dir / (std::string(c.name) + ".wav"), c.seconds, c.format);
    auto clip = audio->loadClip(c.name);
    ASSERT_TRUE(clip.ok()) << clip.error().message;
    EXPECT_NEAR(audio->clipSeconds(*clip), c.seconds, 1e-3);
  }
}

TEST_F(AudioTest, MissingClipIsAnErrorNamingTheFileAndLogsNothing) {
  LogCapture logs;
  auto clip = audio->loadClip("no_such_clip");
  ASSERT_FALSE(clip.ok());
  EXPECT_THAT(clip.error().message, HasSubstr("no_such_clip.wav"));
  // The failure is reported through the result alone; logging it is left to the caller.
  EXPECT_EQ(logs.text(), "");

  // A file that exists but can't be parsed must fail just as quietly as a missing one.
  std::ofstream(dir / "garbage.wav") << "not a wav file";
  EXPECT_FALSE(audio->loadClip("garbage").ok());
  EXPECT_EQ(logs.text(), "");
}

TEST_F(AudioTest, LoadingTheSameNameTwiceGivesTheSameClip) {
  auto a = audio->loadClip("one_second");
  auto b = audio->loadClip("one_second");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
}

TEST_F(AudioTest, NewSourceIsQuietAndIdle) {
  SourceId s = audio->createSource();
  EXPECT_TRUE(audio->valid(s));
  EXPECT_FALSE(audio->isPlaying(s));
  EXPECT_TRUE(audio->clip(s).isNull());
  EXPECT_FLOAT_EQ(audio->volume(s), 1.0f);
  audio->play(s);  // no clip: nothing to play
  EXPECT_FALSE(audio->isPlaying(s));
}

TEST_F(AudioTest, OneShotStopsWhenItsDurationHasElapsed) {
  SourceId s = sourceWithClip();
  audio->play(s);
  EXPECT_TRUE(audio->isPlaying(s));
  audio->update(0.6);
  // The two steps add up to 0.99 s of a 1 s clip; the 0.02 below takes it to 1.01.
  audio->update(0.39);
  EXPECT_TRUE(audio->isPlaying(s)) << "just under the end";
  audio->update(0.02);
  EXPECT_FALSE(audio->isPlaying(s)) << "just past the end";
  EXPECT_FALSE(audio->isPaused(s));
}

TEST_F(AudioTest, LoopingSourceKeepsPlayingUntilTheLoopIsTurnedOff) {
  SourceId s = sourceWithClip();
  audio->setLoop(s, true);
  audio->play(s);
  for (int i = 0; i < 35; ++i) audio->update(0.1);  // 3.5 clip lengths
  EXPECT_TRUE(audio->isPlaying(s));
  audio->setLoop(s, false);  // finishes the current pass, 0.5 s left
  // The position was 0.5 s into the fourth pass, so this reaches 0.95 and the next step 1.05. With
  // the loop off, the source ends there instead of wrapping.
  audio->update(0.45);
  EXPECT_TRUE(audio->isPlaying(s));
  audio->update(0.1);
  EXPECT_FALSE(audio->isPlaying(s));
}

TEST_F(AudioTest, StopEndsAtOnceAndPlayRestartsFromTheBeginning) {
  SourceId s = sourceWithClip();
  audio->play(s);
  audio->update(0.5);
  audio->stop(s);
  EXPECT_FALSE(audio->isPlaying(s));
  audio->update(0.1);
  EXPECT_FALSE(audio->isPlaying(s));

  audio->play(s);
  audio->update(0.6);
  audio->play(s);  // restart while playing
  // With the old position kept this would be 1.2 s and over. After the restart it is 0.6, and the
  // 0.5 below ends it at 1.1.
  audio->update(0.6);
  EXPECT_TRUE(audio->isPlaying(s)) << "restart must not keep the old position";
  audio->update(0.5);
  EXPECT_FALSE(audio->isPlaying(s));
}

TEST_F(AudioTest, DelayedSourceCountsAsPlayingAndStartsAfterTheDelay) {
  SourceId s = sourceWithClip();
  audio->play(s, 0.5);
  EXPECT_TRUE(audio->isPlaying(s));
  audio->update(0.4);
  EXPECT_TRUE(audio->isPlaying(s));
  audio->update(1.05);  // 0.95 s into the clip
  EXPECT_TRUE(audio->isPlaying(s));
  audio->update(0.1);
  EXPECT_FALSE(audio->isPlaying(s));
}

TEST_F(AudioTest, OneLongStepCoversTheDelayAndTheClip) {
  SourceId s = sourceWithClip();
  audio->play(s, 0.5);
  // Of the 1.49 s, 0.5 goes to the delay and 0.99 to the clip. Dropping the remainder at the start
  // of the clip would make it end late.
  audio->update(1.49);
  EXPECT_TRUE(audio->isPlaying(s)) << "the time past the delay counts toward the clip";
  audio->update(0.02);
  EXPECT_FALSE(audio->isPlaying(s));
}

TEST_F(AudioTest, StopCancelsAPendingDelay) {
  SourceId s = sourceWithClip();
  audio->play(s, 0.5);
  audio->stop(s);
  // Longer than the delay, so a start that was still pending would show here.
  audio->update(0.6);
  EXPECT_FALSE(audio->isPlaying(s));
}

TEST_F(AudioTest, PauseHoldsThePositionAndResumeContinuesFromIt) {
  SourceId s = sourceWithClip();
  audio->play(s);
  audio->update(0.5);
  audio->pause(s);
  EXPECT_FALSE(audio->isPlaying(s));
  EXPECT_TRUE(audio->isPaused(s));
  // Ten clip lengths pass without moving the position. After resume, 0.45 s more gives 0.95 and a
  // further 0.1 ends the clip.
  audio->update(10);
  EXPECT_TRUE(audio->isPaused(s));

  audio->resume(s);
  EXPECT_TRUE(audio->isPlaying(s));
  EXPECT_FALSE(audio->isPaused(s));
  audio->update(0.45);
  EXPECT_TRUE(audio->isPlaying(s));
  audio->update(0.1);
  EXPECT_FALSE(audio->isPlaying(s));
}

TEST_F(AudioTest, PauseDuringADelayHoldsTheTimeLeft) {
  SourceId s = sourceWithClip();
  audio->play(s, 1.0);
  audio->update(0.5);
  audio->pause(s);
  audio->update(5);
  audio->resume(s);
  audio->update(1.45);  // 0.5 of delay left, then 0.95 into the clip
  EXPECT_TRUE(audio->isPlaying(s));
  audio->update(0.1);
  EXPECT_FALSE(audio->isPlaying(s));
}

TEST_F(AudioTest, PauseAndResumeOnAStoppedSourceDoNothing) {
  SourceId s = sourceWithClip();
  // Pausing an idle source must not mark it as paused, or the resume below could start a sound
  // nobody played.
  audio->pause(s);
  EXPECT_FALSE(audio->isPaused(s));
  audio->resume(s);
  EXPECT_FALSE(audio->isPlaying(s));

  audio->play(s);
  audio->pause(s);
  audio->stop(s);
  EXPECT_FALSE(audio->isPaused(s)) << "stop clears the pause";
}

TEST_F(AudioTest, MasterVolumeScalesEverySourceAndMuteSilencesOne) {
  SourceId a = audio->createSource();
  SourceId b = audio->createSource();
  audio->setVolume(a, 0.5f);
  audio->setMasterVolume(0.5f);
  // The effective volume is the source's own times the master: 0.5 × 0.5 = 0.25 for a, and the
  // default 1 × 0.5 for b.
  EXPECT_FLOAT_EQ(audio->effectiveVolume(a), 0.25f);
  EXPECT_FLOAT_EQ(audio->effectiveVolume(b), 0.5f);

  audio->setMasterVolume(0);
  EXPECT_FLOAT_EQ(audio->effectiveVolume(a), 0);
  audio->setMasterVolume(1);
  // The source's own volume survived the master's zero, so raising the master brings it back.
  EXPECT_FLOAT_EQ(audio->effectiveVolume(a), 0.5f);

  audio->setMute(a, true);
  EXPECT_FLOAT_EQ(audio->effectiveVolume(a), 0);
  EXPECT_FLOAT_EQ(audio->volume(a), 0.5f) << "mute keeps the volume";
  audio->setMute(a, false);
  EXPECT_FLOAT_EQ(audio->effectiveVolume(a), 0.5f);
}

TEST_F(AudioTest, VolumesAreClampedToZeroToOne) {
  SourceId s = audio->createSource();
  audio->setVolume(s, 3);
  EXPECT_FLOAT_EQ(audio->volume(s), 1);
  audio->setVolume(s, -1);
  EXPECT_FLOAT_EQ(audio->volume(s), 0);
  audio->setMasterVolume(7);
  EXPECT_FLOAT_EQ(audio->masterVolume(), 1);
  audio->setMasterVolume(-2);
  EXPECT_FLOAT_EQ(audio->masterVolume(), 0);
}

TEST_F(AudioTest, ChangingOrClearingTheClipStopsTheSource) {
  writeWav(dir / "other.wav", 1.0);
  SourceId s = sourceWithClip();
  audio->play(s);
  // Nothing has advanced the time, so only the clip change can have stopped the source.
  audio->setClip(s, *audio->loadClip("other"));
  EXPECT_FALSE(audio->isPlaying(s));

  audio->play(s);
  audio->setClip(s, ClipId{});
  EXPECT_FALSE(audio->isPlaying(s));
  EXPECT_TRUE(audio->clip(s).isNull());
  audio->play(s);
  EXPECT_FALSE(audio->isPlaying(s));
}

TEST_F(AudioTest, DestroyedSourceStaysDeadAfterItsSlotIsReused) {
  SourceId old = sourceWithClip();
  audio->play(old);
  audio->destroySource(old);
  SourceId fresh = audio->createSource();
  // The test proves nothing unless the slot is really reused. With equal indexes, the old handle
  // must be told apart by something other than its index.
  EXPECT_EQ(fresh.index, old.index) << "the fixture should exercise slot reuse";
  EXPECT_FALSE(audio->valid(old));
  EXPECT_TRUE(audio->valid(fresh));

  audio->play(old);  // calls on a dead handle do nothing
  audio->setVolume(old, 0.1f);
  EXPECT_FALSE(audio->isPlaying(old));
  EXPECT_FALSE(audio->isPlaying(fresh));
  EXPECT_FLOAT_EQ(audio->volume(fresh), 1.0f);
  // Destroying a dead handle again must not take down the new source in the same slot.
  audio->destroySource(old);
  EXPECT_TRUE(audio->valid(fresh));
}

// The device opens beside the caller: what is made and played meanwhile keeps its timing, a
// loop still playing is on the device once it opens, and clips loaded before work after.
TEST_F(AudioTest, WhatIsMadeWhileTheDeviceOpensCarriesOnOnceItIsOpen) {
  // Must be set before the engine is created, because the driver is chosen while the device opens.
  setenv("SDL_AUDIODRIVER", "dummy", 1);  // a device that opens without a sound card
  audio = std::make_unique<Audio>(AudioOptions{.clipFolder = dir.string()});
  SourceId music = sourceWithClip();
  audio->setLoop(music, true);
  audio->play(music);
  SourceId shot = sourceWithClip();
  audio->play(shot);
  audio->update(0.5);
  EXPECT_TRUE(audio->isPlaying(shot));
  // Waits up to 200 × 10 ms, about two seconds. update(0) gives the engine its turn without
  // advancing any clip, so the one-shot stays at 0.5 s.
  for (int i = 0; i < 200 && audio->silent(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    audio->update(0);
  }
  // Cleared before the possible skip, so the setting doesn't leak into later tests of the process.
  unsetenv("SDL_AUDIODRIVER");
  if (audio->silent()) GTEST_SKIP() << "no dummy audio driver";
  EXPECT_TRUE(audio->isPlaying(music));
  EXPECT_DOUBLE_EQ(audio->clipSeconds(audio->clip(music)), 1.0);
  audio->update(0.6);  // the one-shot ends on time; the loop goes on
  EXPECT_FALSE(audio->isPlaying(shot));
  EXPECT_TRUE(audio->isPlaying(music));
  SourceId late = sourceWithClip();
  audio->play(late);
  EXPECT_TRUE(audio->isPlaying(late));
}

}  // namespace
}  // namespace eng
