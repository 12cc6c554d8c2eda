#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/base/handle.h"
#include "engine/base/result.h"

namespace eng {

struct AudioClip;
struct AudioSource;
using ClipId = Handle<AudioClip>;
using SourceId = Handle<AudioSource>;

struct AudioOptions {
  std::string clipFolder = "data/audio";  // clips are "<clipFolder>/<name>.wav"
  bool silent = false;  // no device: the same state machine, nothing is heard
};

// Sound playback for the main thread. Falls back to the silent backend when no audio device
// opens. All timing (delays, the end of a clip) runs on the real time passed to update(), so
// the silent backend behaves exactly like the real one. One device-backed Audio per process.
//
// The device opens on a thread of its own (it can take a tenth of a second, longer when it
// fails), so making an Audio does not hold up the first frame. Until the update() that finds
// it open, the Audio runs as the silent backend: sounds asked for meanwhile keep their timing
// but are not heard, except a looping source still playing then, which starts on the device.
class Audio {
 public:
  explicit Audio(AudioOptions options = {});
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // True while the device is still opening, and for good when none opened.
  bool silent() const { return silent_; }

  // Loaded once and kept until the Audio goes. A missing or unreadable file is an error
  // naming the file; nothing is logged here.
  Result<ClipId> loadClip(std::string_view name);
  double clipSeconds(ClipId clip) const;  // 0 for a null clip

  // A new source has no clip, does not loop, has volume 1 and is not playing.
  SourceId createSource();
  void destroySource(SourceId source);
  bool valid(SourceId source) const;

  // Changing the clip stops the source. A null clip clears it.
  void setClip(SourceId source, ClipId clip);
  ClipId clip(SourceId source) const;
  void setLoop(SourceId source, bool loop);
  void setVolume(SourceId source, float volume);  // clamped to 0..1
  float volume(SourceId source) const;
  void setMute(SourceId source, bool mute);
  // What is heard: volume x master, or 0 when muted.
  float effectiveVolume(SourceId source) const;

  // Starts the clip from the beginning, restarting it if it was playing. With a delay the
  // source counts as playing while it waits. Without a clip nothing happens.
  void play(SourceId source, double delaySeconds = 0);
  void stop(SourceId source);
  // Pause keeps the position (or the time left of a delay); resume continues from there.
  void pause(SourceId source);
  void resume(SourceId source);
  bool isPlaying(SourceId source) const;  // false while paused
  bool isPaused(SourceId source) const;

  void setMasterVolume(float volume);  // clamped to 0..1
  float masterVolume() const { return master_; }

  // Advances delays and playback by `realDt` seconds of real time. Call once per frame.
  void update(double realDt);

 private:
  AudioSource* find(SourceId id) const;
  const AudioClip* find(ClipId id) const;
  void startChannel(AudioSource& s);
  void applyVolume(const AudioSource& s);
  void openDevice();    // on the opening thread
  void attachDevice();  // on the main thread, once the device has opened
  void finishOpening();

  AudioOptions options_;
  bool silent_ = true;
  float master_ = 1;
  SlotMap<AudioClip> clipSlots_;
  std::vector<std::unique_ptr<AudioClip>> clips_;
  std::unordered_map<std::string, ClipId> clipsByName_;
  SlotMap<AudioSource> sourceSlots_;
  std::vector<std::unique_ptr<AudioSource>> sources_;  // indexed by slot
  std::vector<int> freeChannels_;
  int channelCount_ = 0;
  std::thread opener_;
  std::atomic<bool> openDone_{false};
  bool openOk_ = false;  // written by the opener before openDone_
};

}  // namespace eng
