/*
 * Plays named animations as timing alone: an entry is a name, a duration and a callback that fires
 * once game time has passed the duration. Durations come from a component's inline map or from a
 * library that reads a JSON file on first request and remembers both results and failures. Setting
 * or queueing builds an entry, and the per-frame update advances the front one and passes leftover
 * time down the queue. A generation counter tells the update that a callback has replaced the
 * track.
 */
#include "engine/anim/skeleton.h"

#include "engine/base/log.h"
#include "engine/files/files.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"

namespace eng {

Result<SkeletonData> parseSkeleton(const Json& doc, std::string_view source) {
  auto fail = [&](const std::string& what) { return Error{std::string(source) + ": " + what}; };
  if (!doc.is_object()) return fail("expected an object");
  auto it = doc.find("animations");
  if (it == doc.end() || !it->is_object()) return fail("missing object 'animations'");
  SkeletonData data;
  for (auto& [name, v] : it->items()) {
    if (!v.is_number() || v.get<double>() < 0)
      return fail("animation '" + name + "': expected a duration in seconds");
    data.animations.emplace(name, v.get<double>());
  }
  return data;
}

SkeletonLibrary::SkeletonLibrary(std::filesystem::path root) : root_(std::move(root)) {}

void SkeletonLibrary::add(std::string name, SkeletonData data) {
  // Forgets an earlier load failure so that find() sees the new data. An existing entry is
  // assigned in place, so pointers already handed out stay valid but show the new contents.
  failed_.erase(name);
  loaded_.insert_or_assign(std::move(name), std::move(data));
}

const SkeletonData* SkeletonLibrary::find(std::string_view name) {
  if (auto it = loaded_.find(name); it != loaded_.end()) return &it->second;
  // With an empty root the library serves only what add() supplied. A name that failed once is not
  // read again, which keeps a per-frame lookup from hitting the disk and the log each time.
  if (failed_.count(name) || root_.empty() || name.empty()) return nullptr;
  std::string path = (root_ / "anim" / (std::string(name) + ".json")).string();
  auto fail = [&](const std::string& message) {
    log::error(message);
    failed_.emplace(std::string(name), true);
    return nullptr;
  };
  auto text = files::readAll(path);
  if (!text) return fail(path + ": " + text.error().message);
  auto doc = parseJson(*text, path);
  if (!doc) return fail(doc.error().message);
  auto data = parseSkeleton(*doc, path);
  if (!data) return fail(data.error().message);
  return &loaded_.emplace(std::string(name), std::move(*data)).first->second;
}

Status SkeletonAnimation::load(Fields& fields) {
  if (const Json* a = fields.raw("animations")) {
    // The inline map is wrapped to look like a whole skeleton file, so one parser checks both
    // forms.
    auto data = parseSkeleton(Json{{"animations", *a}}, "field 'animations'");
    if (!data)
      fields.fail(data.error().message);
    else
      inline_ = std::move(data->animations);
    fields.get("skeleton", skeleton_);
  } else {
    fields.asset("skeleton", "animation", skeleton_);
  }
  fields.get("startAnimation", startAnimation_);
  fields.get("loop", startLoop_);
  return {};
}

void SkeletonAnimation::onCreate() {
  if (!startAnimation_.empty()) setAnimation(startAnimation_, startLoop_);
}

// Zero is also a valid duration, so known is what separates a missing name from an empty
// animation. Without a node there is no world to ask, and only the inline map counts.
double SkeletonAnimation::lookup(std::string_view name, bool& known) const {
  known = true;
  if (auto it = inline_.find(name); it != inline_.end()) return it->second;
  if (auto* lib = node() ? world().service<SkeletonLibrary>() : nullptr)
    if (const SkeletonData* d = lib->find(skeleton_))
      if (auto it = d->animations.find(name); it != d->animations.end()) return it->second;
  known = false;
  return 0;
}

bool SkeletonAnimation::hasAnimation(std::string_view name) const {
  bool known;
  lookup(name, known);
  return known;
}

SkeletonAnimation::Entry SkeletonAnimation::makeEntry(std::string_view name, bool loop, Callback onComplete) const {
  Entry e;
  e.name = std::string(name);
  e.loop = loop;
  // The duration is fixed here; later changes to the skeleton or the inline map do not reach
  // entries already on the track.
  e.duration = toTicks(lookup(name, e.known));
  e.onComplete = std::move(onComplete);
  if (!e.known)
    log::error((node() ? node()->path() : std::string("?")) + ": skeleton '" + skeleton_ + "' has no animation '" +
               e.name + "'");
  return e;
}

const std::string& SkeletonAnimation::currentAnimation() const {
  static const std::string none;
  return track_.empty() ? none : track_.front().name;
}

void SkeletonAnimation::setAnimation(std::string_view name, bool loop, Callback onComplete) {
  // Built before the track is cleared, because name may view a string inside it, as in
  // setAnimation(currentAnimation(), true).
  Entry e = makeEntry(name, loop, std::move(onComplete));
  track_.clear();
  track_.push_back(std::move(e));
  ++generation_;
}

void SkeletonAnimation::addAnimation(std::string_view name, bool loop, Callback onComplete) {
  if (track_.empty()) return setAnimation(name, loop, std::move(onComplete));
  track_.push_back(makeEntry(name, loop, std::move(onComplete)));
}

void SkeletonAnimation::clearTracks() {
  track_.clear();
  ++generation_;
}

bool SkeletonAnimation::fireComplete(Entry& e) {
  if (!e.onComplete) return true;
  Callback fn = e.onComplete;  // the callback may replace the entry
  LifeWatch self = watch();
  const uint64_t gen = generation_;
  fn();
  // Life is tested first, since members cannot be read after destruction. Queueing from the
  // callback leaves the generation unchanged, so the update carries on and can move to the new
  // entry.
  return self.alive() && !destroyed() && generation_ == gen;
}

void SkeletonAnimation::onUpdate(float dt) {
  if (track_.empty()) return;
  const Clock* clock = world().service<Clock>();
  Ticks left = clock ? clock->deltaTicks(TimeKind::Game) : toTicks(dt);
  setupPose_ = false;
  // Each round handles the current entry; an entry that ends hands the rest of the frame on.
  while (!track_.empty()) {
    Entry& e = track_.front();
    // Entries without a usable duration complete once, even looping ones, and end this update. A
    // chain of them therefore takes one update each instead of spinning inside a single frame.
    if (!e.known || e.duration <= 0) {
      if (!e.completed) {
        e.completed = true;
        if (!fireComplete(e)) return;
      }
      if (track_.size() > 1) track_.pop_front();  // the next one starts counting next frame
      return;
    }
    // An entry held since an earlier frame skips the timing, so the whole delta goes to whatever
    // was queued behind it.
    if (!e.completed) {
      e.time += left;
      left = 0;
      if (e.time < e.duration) return;
      // With duration 10, time 9 and a delta of 25, time reaches 34 and left is 24. A looping
      // entry wraps to 4 and fires once although three loop ends passed; a queued successor gets
      // all 24 ticks.
      left = e.time - e.duration;
      if (e.loop) {
        e.time = left % e.duration;
      } else {
        e.time = e.duration;
        e.completed = true;
      }
      if (!fireComplete(e)) return;
    }
    if (track_.size() == 1) return;
    track_.pop_front();
    if (!track_.front().known || track_.front().duration <= 0) return;  // completes next frame
  }
}

}  // namespace eng
