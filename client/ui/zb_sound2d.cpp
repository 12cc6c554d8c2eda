/*
 * Plays the game's music and effects through the one manager component that is published in the
 * current context; the static calls look it up and turn into calls on it. Music has a single
 * looping source, one-shots get throwaway sources scaled from the music volume, and tracked
 * effects sit in a map by id so that they can be paused or stopped. A timer started in onCreate
 * clears away finished sources each second. The mute caches, mute listeners and the name-to-id
 * table belong to the context, so they are reachable without going through the manager.
 */
#include "client/ui/zb_sound2d.h"

#include <optional>

#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/local_data.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"

namespace farm {
namespace {

// The manager's process-wide state; it starts afresh with each game context.
struct Sound2DState {
  // Lets a repeated request for the same music be ignored. It is empty when the clip was started
  // without a known name.
  std::string s_lastPlayingBgMusicName;
  // The transparent comparator allows lookups by string_view without building a string.
  std::map<std::string, int, std::less<>> audioIDDic;
  std::vector<std::pair<int, std::function<void(bool)>>> OnMuteCallback;
  // Starts at 1 because add_OnMuteCallback returns 0 when nothing was registered.
  int nextToken = 1;
  // Empty until first asked for; from then on the stored preference is not read again in this
  // context.
  std::optional<bool> muteSoundEffect;
  std::optional<bool> muteBackground;
};

// Needs an installed context, so the static functions test Context::installed() or manager()
// before they get here.
Sound2DState& state() { return Context::current().singleton<Sound2DState>(); }
InstanceSlot<ZBSound2D>& instanceSlot() { return Context::current().singleton<InstanceSlot<ZBSound2D>>(); }
ZBSound2D* manager() { return Context::installed() ? instanceSlot().get() : nullptr; }

// Only a stored 1 counts as on; any other number reads as off.
bool readFlag(const char* key) { return LocalData::GetInt(key, 0) == 1; }

}  // namespace

ZBSound2D* ZBSound2D::Instance() { return manager(); }

// Takes the App service as present. onDestroy looks the service up itself because it has to cope
// with its absence.
eng::Audio& ZBSound2D::audio() const { return node()->world().service<eng::App>()->audio(); }

float ZBSound2D::now() const { return float(node()->world().service<eng::App>()->clock().realTime()); }

// A second manager returns at once and stays unpublished, which also makes its onDestroy do
// nothing.
void ZBSound2D::onCreate() {
  if (manager()) return;
  // Must precede CreateAudioListener, which finds this object through manager() and would
  // otherwise return without setting the master volume.
  published_ = instanceSlot().publish(this, watch());
  CreateAudioListener();
  eng::Audio& a = audio();
  m_bgAudioSource = a.createSource();
  a.setLoop(m_bgAudioSource, true);
  if (MuteBackground()) a.setMute(m_bgAudioSource, true);
  if (auto* s = node()->world().service<eng::Scheduler>())
    m_cleanup = s->every(eng::realSeconds(1), [this] { Cleanup(); }, eng::Owner(this));
}

void ZBSound2D::onDestroy() {
  // Only the published manager created sources, and only it may clear the shared names and ids.
  if (!published_.active()) return;
  m_cleanup.cancel();
  if (auto* app = node()->world().service<eng::App>()) {
    eng::Audio& a = app->audio();
    for (auto& [id, info] : m_allEffectDict) a.destroySource(info.Source);
    for (auto& [src, scale] : m_oneShots) a.destroySource(src);
    a.destroySource(m_bgAudioSource);
  }
  m_allEffectDict.clear();
  m_oneShots.clear();
  // The sources went with this manager; a later one starts its music and ids afresh.
  state().s_lastPlayingBgMusicName.clear();
  state().audioIDDic.clear();
}

// --- clips ---

eng::ClipId ZBSound2D::LoadClip(std::string_view name) {
  // Only successful loads are remembered, so a missing clip is looked for and logged again on each
  // request.
  for (auto& [n, id] : m_clips)
    if (n == name) return id;
  // The prefix is added and then cut off again for the loader: "dianan" becomes "Audio/dianan",
  // and loadClip receives "dianan".
  std::string path = std::string(audioClipPathPrefix) + std::string(name);
  // Resources under "Audio/" are the files of the audio folder.
  auto clip = audio().loadClip(std::string_view(path).substr(std::string_view(audioClipPathPrefix).size()));
  if (!clip) {
    eng::log::warning("ZBSound2D: not found audio clip " + std::string(name));
    return {};
  }
  m_clips.emplace_back(std::string(name), *clip);
  return *clip;
}

// Reverse lookup among the clips loaded here by name. Any other clip gives an empty string, which
// callers treat as having no name.
std::string ZBSound2D::ClipName(eng::ClipId clip) const {
  for (auto& [n, id] : m_clips)
    if (id == clip) return n;
  return {};
}

// --- music ---

void ZBSound2D::PlayBackgroundMusic(std::string_view name, float volume) {
  ZBSound2D* self = manager();
  // Asking for the current music again changes nothing, not even its volume, and does not resume
  // it after a pause.
  if (!self || name == state().s_lastPlayingBgMusicName) return;
  Debuger::Log("PlayBackgroundMusic " + std::string(audioClipPathPrefix) + std::string(name));
  eng::ClipId clip = self->LoadClip(name);
  // After a failed load the current music and its remembered name stay as they are.
  if (clip.isNull()) return;
  self->PlayMusic(clip, name, volume);
}

void ZBSound2D::PlayBackgroundMusic(eng::ClipId clip, float volume) {
  ZBSound2D* self = manager();
  if (!self || clip.isNull()) return;
  std::string name = self->ClipName(clip);
  // A clip without a name cannot be compared, so it starts from the beginning each time.
  if (!name.empty() && name == state().s_lastPlayingBgMusicName) return;
  self->PlayMusic(clip, name, volume);
}

void ZBSound2D::PlayMusic(eng::ClipId clip, std::string_view name, float volume) {
  state().s_lastPlayingBgMusicName = std::string(name);
  eng::Audio& a = audio();
  a.setClip(m_bgAudioSource, clip);
  a.setVolume(m_bgAudioSource, volume);
  a.play(m_bgAudioSource);
  // Comes after the new volume is set, because it reads that volume back to rescale the one-shots.
  ApplyBackgroundMute();
}

void ZBSound2D::PauseBackgroundMusic() {
  if (ZBSound2D* self = manager()) self->audio().pause(self->m_bgAudioSource);
}

void ZBSound2D::ResumeBackgroundMusic() {
  if (ZBSound2D* self = manager()) self->audio().resume(self->m_bgAudioSource);
}

// Brings the music source and the live one-shots in line with the mute switch. Volumes are
// recomputed from the kept scale: a one-shot of scale 0.5 plays at 0.25 under music at 0.5, and at
// 0.5 once the music is at 1.
void ZBSound2D::ApplyBackgroundMute() {
  eng::Audio& a = audio();
  bool mute = MuteBackground();
  a.setMute(m_bgAudioSource, mute);
  float base = a.volume(m_bgAudioSource);
  for (auto& [src, scale] : m_oneShots) {
    a.setMute(src, mute);
    a.setVolume(src, base * scale);
  }
}

// --- one-shot effects ---

void ZBSound2D::PlayEffectOneShot(std::string_view name, float volume) {
  ZBSound2D* self = manager();
  // Muted effects are not started at all, so unmuting does not bring them in halfway.
  if (!self || MuteSoundEffect() || Mute()) return;
  // A name registered by a tracked effect is not played as a one-shot. The entry goes when
  // StopEffect is called with the name, in StopAllEffect or with the manager; stopping by id
  // leaves it. The clip overload has no such test.
  if (RegisteredEffectId(name) > 0) return;
  eng::ClipId clip = self->LoadClip(name);
  if (!clip.isNull()) self->PlayOneShot(clip, volume);
}

void ZBSound2D::PlayEffectOneShot(eng::ClipId clip, float volume) {
  ZBSound2D* self = manager();
  if (!self || clip.isNull() || MuteSoundEffect() || Mute()) return;
  self->PlayOneShot(clip, volume);
}

// The engine's sources play one clip each, so every one-shot gets a short-lived source that
// copies the music source's volume (scaled) and mute.
void ZBSound2D::PlayOneShot(eng::ClipId clip, float volume) {
  SweepOneShots();
  eng::Audio& a = audio();
  eng::SourceId src = a.createSource();
  a.setClip(src, clip);
  a.setVolume(src, a.volume(m_bgAudioSource) * volume);
  a.setMute(src, MuteBackground());
  a.play(src);
  // Keeps the bare scale, not the product, so that ApplyBackgroundMute can apply a new music
  // volume to it.
  m_oneShots.emplace_back(src, volume);
}

// Destroys the source in the same step that drops its entry, so neither outlives the other. The
// separate pause test keeps a paused sound from being taken for a finished one.
void ZBSound2D::SweepOneShots() {
  eng::Audio& a = audio();
  std::erase_if(m_oneShots, [&](const std::pair<eng::SourceId, float>& s) {
    if (a.isPlaying(s.first) || a.isPaused(s.first)) return false;
    a.destroySource(s.first);
    return true;
  });
}

// --- tracked effects ---

int ZBSound2D::PlayEffect(std::string_view name, bool loop, float volume, float delay) {
  ZBSound2D* self = manager();
  if (!self || MuteSoundEffect() || Mute()) return -1;
  eng::ClipId clip = self->LoadClip(name);
  if (clip.isNull()) return -1;
  return self->PlayTracked(clip, name, loop, volume, delay);
}

int ZBSound2D::PlayEffect(eng::ClipId clip, bool loop, float volume, float delay) {
  ZBSound2D* self = manager();
  if (!self || clip.isNull() || MuteSoundEffect() || Mute()) return -1;
  return self->PlayTracked(clip, self->ClipName(clip), loop, volume, delay);
}

// The minimum age protects an effect just started whose source does not report playing yet: one
// started at 10.00 s cannot be reused at 10.05 s.
bool ZBSound2D::Free(const PlayingEffectInfo& info) const {
  const eng::Audio& a = audio();
  return !a.isPlaying(info.Source) && !info.IsPause && now() - info.StartTime > EFFECT_MIN_PLAY_TIME;
}

// Reuses the source of the first free record in id order, or creates one. The reused record leaves
// the map and returns under a new id, so calls with its old id find nothing.
int ZBSound2D::PlayTracked(eng::ClipId clip, std::string_view name, bool loop, float volume, float delay) {
  eng::Audio& a = audio();
  std::optional<PlayingEffectInfo> info;
  for (auto it = m_allEffectDict.begin(); it != m_allEffectDict.end(); ++it)
    if (Free(it->second)) {
      info = it->second;
      m_allEffectDict.erase(it);
      break;
    }
  if (!info) {
    info = PlayingEffectInfo{};
    info->Source = a.createSource();
    // The map size is read before insertion: with 0 or 1 records the new source joins the pool,
    // with 2 it is an extra that is destroyed once stopped. A reused record keeps the flag it had.
    info->IsInPool = m_allEffectDict.size() < size_t(EFFECT_SOURCE_POOL_SIZE);
  }
  info->StartTime = now();
  info->IsPause = false;
  // The first id is 1025, so ids stay clear of −1 for a failure and 0 for an unregistered name.
  int id = ++m_lastEffectId;
  info->KeyEffectId = id;
  a.setLoop(info->Source, loop);
  a.setClip(info->Source, clip);
  a.setVolume(info->Source, volume);
  a.play(info->Source, delay);
  m_allEffectDict[id] = *info;
  // A newer effect takes over the name, so stopping by name reaches only the latest one; earlier
  // ones still answer to their ids.
  if (!name.empty()) state().audioIDDic[std::string(name)] = id;
  return id;
}

void ZBSound2D::StopRecord(int id) {
  auto it = m_allEffectDict.find(id);
  if (it == m_allEffectDict.end()) return;
  eng::Audio& a = audio();
  PlayingEffectInfo& info = it->second;
  // Without this a pooled record stopped during a pause would never count as free again.
  info.IsPause = false;
  a.stop(info.Source);
  a.setClip(info.Source, {});
  // Pooled records stay in the map with their source, ready for PlayTracked to reuse.
  if (!info.IsInPool) {
    a.destroySource(info.Source);
    m_allEffectDict.erase(it);
  }
}

void ZBSound2D::StopEffect(int id) {
  ZBSound2D* self = manager();
  // Ignores the −1 that PlayEffect returns when nothing was played.
  if (self && id >= 0) self->StopRecord(id);
}

void ZBSound2D::StopEffect(std::string_view name) {
  ZBSound2D* self = manager();
  if (!self) return;
  auto& dic = state().audioIDDic;
  auto it = dic.find(name);
  if (it == dic.end() || it->second < 1) return;
  self->StopRecord(it->second);
  dic.erase(it);
}

void ZBSound2D::StopAllEffect() {
  ZBSound2D* self = manager();
  if (!self) return;
  state().audioIDDic.clear();
  std::vector<int> ids;
  // The ids are copied first because StopRecord may erase from the map, which would break a loop
  // running over it.
  for (auto& [id, info] : self->m_allEffectDict) ids.push_back(id);
  for (int id : ids) self->StopRecord(id);
}

// Unlike StopAllEffect, this leaves the name table alone, so names of stopped effects remain
// registered.
void ZBSound2D::StopAllEffectExcept(int keep) {
  ZBSound2D* self = manager();
  if (!self) return;
  std::vector<int> ids;
  for (auto& [id, info] : self->m_allEffectDict)
    if (id != keep) ids.push_back(id);
  for (int id : ids) self->StopRecord(id);
}

void ZBSound2D::PauseEffect(int id) {
  ZBSound2D* self = manager();
  if (!self) return;
  auto it = self->m_allEffectDict.find(id);
  if (it == self->m_allEffectDict.end()) return;
  self->audio().pause(it->second.Source);
  // Keeps Free from handing the silent source to another effect.
  it->second.IsPause = true;
}

void ZBSound2D::ResumeEffect(int id) {
  ZBSound2D* self = manager();
  if (!self) return;
  auto it = self->m_allEffectDict.find(id);
  if (it == self->m_allEffectDict.end()) return;
  self->audio().resume(it->second.Source);
  it->second.IsPause = false;
}

bool ZBSound2D::IsPlaying(int id) {
  ZBSound2D* self = manager();
  if (!self) return false;
  auto it = self->m_allEffectDict.find(id);
  return it != self->m_allEffectDict.end() && self->audio().isPlaying(it->second.Source);
}

// The pointer leads into the map and is valid until that record is erased by a stop, a reuse or
// the cleanup, so use it at once.
const ZBSound2D::PlayingEffectInfo* ZBSound2D::FindEffect(int id) {
  ZBSound2D* self = manager();
  if (!self) return nullptr;
  auto it = self->m_allEffectDict.find(id);
  return it == self->m_allEffectDict.end() ? nullptr : &it->second;
}

int ZBSound2D::RegisteredEffectId(std::string_view name) {
  if (!Context::installed()) return 0;
  auto& dic = state().audioIDDic;
  auto it = dic.find(name);
  return it == dic.end() ? 0 : it->second;
}

void ZBSound2D::Cleanup() {
  SweepOneShots();
  // The first two records are pooled and remain, so with fewer than three there is no extra source
  // to destroy.
  if (m_allEffectDict.size() < 3) return;
  eng::Audio& a = audio();
  std::erase_if(m_allEffectDict, [&](const std::pair<const int, PlayingEffectInfo>& e) {
    if (e.second.IsInPool || !Free(e.second)) return false;
    a.destroySource(e.second.Source);
    return true;
  });
}

// --- mute switches ---

bool ZBSound2D::Mute() { return Context::installed() && readFlag(PrefKey::IsSound2DMute); }

// Stores the value before telling the listeners, so one that calls Mute() sees the new state. It
// works without a manager because the audio comes from the context's app.
void ZBSound2D::SetMute(bool mute) {
  if (!Context::installed()) return;
  LocalData::SetInt(PrefKey::IsSound2DMute, mute ? 1 : 0);
  Context::current().app().audio().setMasterVolume(mute ? 0.f : 1.f);
  // A listener may remove itself while being told.
  auto listeners = state().OnMuteCallback;
  for (auto& [token, fn] : listeners)
    if (fn) fn(mute);
}

// Reads the preference once and then answers from the cache, so changes must go through
// SetMuteSoundEffect, which updates both.
bool ZBSound2D::MuteSoundEffect() {
  if (!Context::installed()) return false;
  auto& cached = state().muteSoundEffect;
  if (!cached) cached = readFlag(PrefKey::IsSound2DMuteSoundEffect);
  return *cached;
}

void ZBSound2D::SetMuteSoundEffect(bool mute) {
  if (!Context::installed()) return;
  state().muteSoundEffect = mute;
  LocalData::SetInt(PrefKey::IsSound2DMuteSoundEffect, mute ? 1 : 0);
}

bool ZBSound2D::MuteBackground() {
  if (!Context::installed()) return false;
  auto& cached = state().muteBackground;
  if (!cached) cached = readFlag(PrefKey::IsSound2DMuteBackground);
  return *cached;
}

void ZBSound2D::SetMuteBackground(bool mute) {
  if (!Context::installed()) return;
  state().muteBackground = mute;
  LocalData::SetInt(PrefKey::IsSound2DMuteBackground, mute ? 1 : 0);
  // Without a manager the value is still kept, and onCreate applies it to the music source later.
  if (ZBSound2D* self = manager()) self->ApplyBackgroundMute();
}

void ZBSound2D::RestoreMasterVolume() {
  if (!Context::installed()) return;
  Context::current().app().audio().setMasterVolume(Mute() ? 0.f : 1.f);
}

int ZBSound2D::add_OnMuteCallback(std::function<void(bool)> listener) {
  if (!Context::installed()) return 0;
  auto& s = state();
  int token = s.nextToken++;
  s.OnMuteCallback.emplace_back(token, std::move(listener));
  return token;
}

void ZBSound2D::remove_OnMuteCallback(int token) {
  if (!Context::installed()) return;
  std::erase_if(state().OnMuteCallback, [token](const auto& e) { return e.first == token; });
}

// --- listener ---

void ZBSound2D::RemoveAudioListener() {
  ZBSound2D* self = manager();
  // The flag makes a repeated removal do nothing. Here the listener is just this flag together
  // with the master volume.
  if (!self || !self->m_audioListener) return;
  self->m_audioListener = false;
  self->audio().setMasterVolume(0);
}

void ZBSound2D::CreateAudioListener() {
  ZBSound2D* self = manager();
  if (!self) return;
  self->m_audioListener = true;
  // Follows the player's switch, so bringing the listener back does not unmute a muted game.
  self->audio().setMasterVolume(Mute() ? 0.f : 1.f);
}

}  // namespace farm
