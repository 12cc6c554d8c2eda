#pragma once
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/base/result.h"
#include "engine/json/json.h"
#include "engine/scene/component.h"
#include "engine/time/clock.h"

namespace eng {

// A skeleton's named animations and their durations in seconds.
struct SkeletonData {
  std::map<std::string, double, std::less<>> animations;
};

// {"animations": {"animation": 1.0, "1": 0.8}}; `source` names the file in errors.
Result<SkeletonData> parseSkeleton(const Json& doc, std::string_view source);

// Skeleton assets by name, read once from <root>/anim/<name>.json. The host provides one to
// the World (world.provide(&library)).
class SkeletonLibrary {
 public:
  explicit SkeletonLibrary(std::filesystem::path root = {});
  // nullptr when the file is missing or malformed (logged once per name).
  const SkeletonData* find(std::string_view name);
  void add(std::string name, SkeletonData data);

 private:
  std::filesystem::path root_;
  std::map<std::string, SkeletonData, std::less<>> loaded_;
  std::map<std::string, bool, std::less<>> failed_;
};

// A skeletal-animation player stand-in with one track (track 0). Scene fields:
//   "skeleton": asset name (anim/<name>.json), "animations": {name: seconds} (inline, wins
//   over the asset), "startAnimation": name, "loop": bool (for the start animation).
// It advances on game time in onUpdate, so it pauses while inactive.
//
// Completion: a non-looping entry completes once when its time reaches its duration, and then
// holds its last frame until replaced or cleared; the next queued entry starts with the time
// left over. A looping entry completes at the end of every loop (once per frame at most).
// An unknown name logs an error and completes on the next update, so flows waiting on it go on.
// Callbacks may set, queue, clear or destroy; a set or clear inside a callback takes over
// from the next frame. Callbacks die with the component.
class SkeletonAnimation : public Component {
 public:
  using Callback = std::function<void()>;

  Status load(Fields& fields) override;
  void onCreate() override;
  void onUpdate(float dt) override;

  // Replaces what plays and drops the queue (their callbacks never run).
  void setAnimation(std::string_view name, bool loop, Callback onComplete = {});
  // Plays after the current entry (a looping one: at the end of its current loop); with nothing
  // playing it starts at once.
  void addAnimation(std::string_view name, bool loop, Callback onComplete = {});
  void clearTracks();
  // Shows the set-up pose until the next update moves an animation.
  void setToSetupPose() { setupPose_ = true; }

  const std::string& currentAnimation() const;  // "" when nothing plays
  bool currentLoops() const { return !track_.empty() && track_.front().loop; }
  // Seconds into the current entry (into the current loop for a looping one).
  double time() const { return track_.empty() ? 0 : toSeconds(track_.front().time); }
  double duration() const { return track_.empty() ? 0 : toSeconds(track_.front().duration); }
  bool atSetupPose() const { return setupPose_; }
  size_t queued() const { return track_.empty() ? 0 : track_.size() - 1; }

  const std::string& skeleton() const { return skeleton_; }
  void setSkeleton(std::string name) { skeleton_ = std::move(name); }
  // Durations that win over the skeleton asset's.
  void setAnimations(std::map<std::string, double, std::less<>> durations) { inline_ = std::move(durations); }
  bool hasAnimation(std::string_view name) const;

 private:
  struct Entry {
    std::string name;
    bool loop = false;
    bool known = true;
    bool completed = false;  // a finished non-looping entry holding its last frame
    Ticks duration = 0;
    Ticks time = 0;
    Callback onComplete;
  };
  Entry makeEntry(std::string_view name, bool loop, Callback onComplete) const;
  double lookup(std::string_view name, bool& known) const;
  // Runs a completion; false when the callback destroyed this component or replaced the track.
  bool fireComplete(Entry& e);

  std::string skeleton_;
  std::map<std::string, double, std::less<>> inline_;
  std::string startAnimation_;
  bool startLoop_ = false;
  std::deque<Entry> track_;  // front: the current entry; then the queue
  uint64_t generation_ = 0;  // bumped by set and clear
  bool setupPose_ = false;
};

}  // namespace eng
