/*
 * Plays WAV clips through SDL_mixer while keeping its own clock for every source, so playback
 * state advances the same way with or without a device. Except on the web, the device opens on a
 * background thread; until update() notices that it is ready, sources have no channel and clips no
 * chunk. attachDevice then supplies both. Clips and sources are owned here and reached from
 * outside by slot ids. update() has to run regularly, as it ends delays, loops and one-shots.
 */
#include "engine/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/base/log.h"

namespace eng {

namespace {

// SDL_mixer and the decoders it brings (a dozen libraries, some 7 ms of every start) are loaded
// by the thread that opens the device, once one is wanted: a silent or headless run never maps
// them. Every call below is made only once the device opened, so after the load. The page links
// the library in.
#define FARM_MIXER_CALLS(X)                                                                                   \
  X(OpenAudio) X(CloseAudio) X(AllocateChannels) X(LoadWAV_RW) X(FreeChunk) X(QuerySpec) X(PlayChannelTimed) \
  X(HaltChannel) X(Pause) X(Resume) X(Playing) X(Volume)

// Holds one pointer per mixer function in the list above, each with the exact type of the function
// it stands for. The pointers may be called only when error is empty.
struct Mixer {
#define FARM_MIXER_POINTER(name) decltype(&Mix_##name) name = nullptr;
  FARM_MIXER_CALLS(FARM_MIXER_POINTER)
#undef FARM_MIXER_POINTER
  std::string error;  // why it could not be loaded; empty once loaded

  Mix_Chunk* loadWav(const std::string& path) const { return LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1); }
};

// The first caller does the loading and any others wait for it. A failure is kept in error and not
// retried, and the library is never unloaded.
const Mixer& mixer() {
  static Mixer m;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
#ifdef __EMSCRIPTEN__
#define FARM_MIXER_LINKED(name) m.name = &Mix_##name;
    FARM_MIXER_CALLS(FARM_MIXER_LINKED)
#undef FARM_MIXER_LINKED
#else
    void* lib = ::dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      // dlerror clears its message when read, so the result is kept instead of calling it twice.
      const char* why = ::dlerror();
      m.error = why ? why : "libSDL2_mixer-2.0.so.0 not found";
      return;
    }
#define FARM_MIXER_FOUND(name)                                                                     \
  m.name = reinterpret_cast<decltype(&Mix_##name)>(::dlsym(lib, "Mix_" #name));                    \
  if (!m.name && m.error.empty()) m.error = "libSDL2_mixer-2.0.so.0 has no Mix_" #name;
    FARM_MIXER_CALLS(FARM_MIXER_FOUND)
#undef FARM_MIXER_FOUND
#endif
  });
  return m;
}
#undef FARM_MIXER_CALLS

}  // namespace

// Owns its chunk, so it must be destroyed while the mixer is still open.
struct AudioClip {
  std::string name;
  std::string path;
  double seconds = 0;
  Mix_Chunk* chunk = nullptr;  // null on the silent backend
  ~AudioClip() {
    if (chunk) mixer().FreeChunk(chunk);
  }
};

// paused is kept apart from state, so a source paused while Waiting or Playing goes on from the
// same state when resumed.
struct AudioSource {
  enum class State { Stopped, Waiting, Playing };
  ClipId clip;
  bool loop = false;
  bool mute = false;
  bool paused = false;
  float volume = 1;
  State state = State::Stopped;
  double delayLeft = 0;
  double position = 0;  // seconds into the clip
  int channel = -1;     // -1 on the silent backend
};

namespace {

// Stereo 16-bit sound at 44100 Hz takes 176400 bytes a second, so 88200 bytes last 0.5 seconds. A
// format that yields no bytes per second gives 0.
double bytesToSeconds(uint32_t bytes, int frequency, int channels, SDL_AudioFormat format) {
  double perSecond = double(frequency) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
  return perSecond > 0 ? bytes / perSecond : 0;
}

}  // namespace

Audio::Audio(AudioOptions options) : options_(std::move(options)) {
  if (options_.silent) return;
#ifdef __EMSCRIPTEN__
  // The page has no threads to open it on; the browser's device opens at once anyway.
  openDevice();
  if (openOk_) attachDevice();
#else
  opener_ = std::thread([this] { openDevice(); });
#endif
}

// Runs on the opener thread where there is one, and leaves clips and sources alone. Failures after
// SDL's audio start undo that start and leave openOk_ false, so the destructor does not undo it
// again.
void Audio::openDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log::info(std::string("audio: no device (") + SDL_GetError() + "), playing silently");
  } else if (!mixer().error.empty()) {
    log::info("audio: no mixer (" + mixer().error + "), playing silently");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  } else if (mixer().OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    log::info(std::string("audio: cannot open the device (") + Mix_GetError() + "), playing silently");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  } else {
    // Drops the mixer's default channels, so that its count agrees with channelCount_ as sources
    // claim channels one by one.
    mixer().AllocateChannels(0);
    openOk_ = true;
  }
  SDL_TLSCleanup();  // SDL's error text for this thread, which SDL_Quit would not free
  // Must stay last: whoever reads true with acquire also sees the final openOk_.
  openDone_.store(true, std::memory_order_release);
}

// Returns at once while the device is still opening. After the join the thread is no longer
// joinable, so attaching happens only once.
void Audio::finishOpening() {
  if (!opener_.joinable() || !openDone_.load(std::memory_order_acquire)) return;
  opener_.join();
  if (openOk_) attachDevice();
}

// What was made while the device opened gets its chunk and channel now.
void Audio::attachDevice() {
  silent_ = false;
  for (const auto& clip : clips_) {
    clip->chunk = mixer().loadWav(clip->path);
    if (!clip->chunk) log::info("audio: cannot load clip " + clip->path + ": " + Mix_GetError());
  }
  // Numbers are handed out first so that the mixer is resized once, before any volume or playback
  // call uses them.
  for (const auto& s : sources_)
    if (s) s->channel = channelCount_++;
  if (channelCount_ > 0) mixer().AllocateChannels(channelCount_);
  for (const auto& s : sources_) {
    if (!s) continue;
    applyVolume(*s);
    // Music runs for minutes: it is heard from now; a one-shot under way is let go.
    if (s->state != AudioSource::State::Playing || !s->loop) continue;
    // A paused loop is started and then paused at once, so that a later resume has something on
    // the channel to continue. Waiting sources need nothing here, because update() starts them
    // when their delay ends.
    startChannel(*s);
    if (s->paused) mixer().Pause(s->channel);
  }
}

Audio::~Audio() {
  // Waits for an opening still under way, since that thread uses this object. The device may have
  // opened without being attached, which is why closing depends on openOk_ and halting on silent_.
  if (opener_.joinable()) opener_.join();
  if (!silent_) mixer().HaltChannel(-1);
  sources_.clear();
  clips_.clear();  // chunks go before the device closes
  if (openOk_) {
    mixer().CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

// A name already loaded returns its existing id. A failed load is not remembered, so the next
// request tries the file again.
Result<ClipId> Audio::loadClip(std::string_view name) {
  std::string key(name);
  if (auto it = clipsByName_.find(key); it != clipsByName_.end()) return it->second;

  std::string path = options_.clipFolder + "/" + key + ".wav";
  auto clip = std::make_unique<AudioClip>();
  clip->name = key;
  clip->path = path;
  // Without a device the file is decoded only to learn its length, and the samples are freed. The
  // stored path lets attachDevice load the chunk later.
  if (silent_) {
    SDL_AudioSpec format;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &format, &buffer, &length)) {
      return Error{"cannot load clip " + path + ": " + SDL_GetError()};
    }
    clip->seconds = bytesToSeconds(length, format.freq, format.channels, format.format);
    SDL_FreeWAV(buffer);
  } else {
    clip->chunk = mixer().loadWav(path);
    if (!clip->chunk) return Error{"cannot load clip " + path + ": " + Mix_GetError()};
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    // The mixer converts a chunk to the device's format on loading, so its byte length is measured
    // against that format, not the file's.
    mixer().QuerySpec(&frequency, &format, &channels);
    clip->seconds = bytesToSeconds(clip->chunk->alen, frequency, channels, format);
  }

  // The slot keeps a plain pointer while clips_ owns the object; growing the vector moves the
  // owners, not the clip.
  ClipId id = clipSlots_.insert(clip.get());
  clips_.push_back(std::move(clip));
  clipsByName_.emplace(std::move(key), id);
  return id;
}

double Audio::clipSeconds(ClipId clip) const {
  const AudioClip* c = find(clip);
  return c ? c->seconds : 0;
}

// Reuses a channel given back by a destroyed source before asking the mixer for another one.
SourceId Audio::createSource() {
  auto source = std::make_unique<AudioSource>();
  if (!silent_) {
    if (freeChannels_.empty()) {
      freeChannels_.push_back(channelCount_++);
      mixer().AllocateChannels(channelCount_);
    }
    source->channel = freeChannels_.back();
    freeChannels_.pop_back();
  }
  SourceId id = sourceSlots_.insert(source.get());
  // Sources sit at their slot index, so destroyed ones leave null entries that every loop over
  // sources_ has to skip.
  if (sources_.size() <= id.index) sources_.resize(id.index + 1);
  sources_[id.index] = std::move(source);
  // A reused channel still has the volume of its former owner until this call.
  applyVolume(*sources_[id.index]);
  return id;
}

// The channel is halted before it returns to the free list, so the next owner does not inherit a
// sound.
void Audio::destroySource(SourceId id) {
  AudioSource* s = find(id);
  if (!s) return;
  if (s->channel >= 0) {
    mixer().HaltChannel(s->channel);
    freeChannels_.push_back(s->channel);
  }
  sourceSlots_.erase(id);
  sources_[id.index].reset();
}

bool Audio::valid(SourceId source) const { return find(source) != nullptr; }

// Setting the same clip leaves playback alone. A different one stops the source, and an unknown id
// leaves it with no clip, which makes play() do nothing.
void Audio::setClip(SourceId id, ClipId clip) {
  AudioSource* s = find(id);
  if (!s || s->clip == clip) return;
  stop(id);
  s->clip = find(clip) ? clip : ClipId{};
}

ClipId Audio::clip(SourceId id) const {
  AudioSource* s = find(id);
  return s ? s->clip : ClipId{};
}

void Audio::setLoop(SourceId id, bool loop) {
  // Only the flag changes. A channel already running keeps the loop mode it started with, and
  // update() settles the difference when the clip reaches its end.
  if (AudioSource* s = find(id)) s->loop = loop;
}

void Audio::setVolume(SourceId id, float volume) {
  AudioSource* s = find(id);
  if (!s) return;
  s->volume = std::clamp(volume, 0.0f, 1.0f);
  applyVolume(*s);
}

float Audio::volume(SourceId id) const {
  AudioSource* s = find(id);
  return s ? s->volume : 0;
}

// Muting only lowers the volume to 0; the position keeps advancing, so unmuting joins the sound
// where it has got to.
void Audio::setMute(SourceId id, bool mute) {
  AudioSource* s = find(id);
  if (!s) return;
  s->mute = mute;
  applyVolume(*s);
}

float Audio::effectiveVolume(SourceId id) const {
  AudioSource* s = find(id);
  if (!s || s->mute) return 0;
  return s->volume * master_;
}

void Audio::play(SourceId id, double delaySeconds) {
  AudioSource* s = find(id);
  if (!s || !find(s->clip)) return;
  // Restarts from the beginning and clears any pause or earlier delay.
  stop(id);
  if (delaySeconds > 0) {
    s->state = AudioSource::State::Waiting;
    s->delayLeft = delaySeconds;
  } else {
    s->state = AudioSource::State::Playing;
    startChannel(*s);
  }
}

void Audio::stop(SourceId id) {
  AudioSource* s = find(id);
  if (!s) return;
  if (s->channel >= 0) mixer().HaltChannel(s->channel);
  s->state = AudioSource::State::Stopped;
  s->paused = false;
  s->delayLeft = 0;
  s->position = 0;
}

void Audio::pause(SourceId id) {
  AudioSource* s = find(id);
  if (!s || s->state == AudioSource::State::Stopped || s->paused) return;
  s->paused = true;
  // A Waiting source has nothing on its channel yet; its delay freezes because update() skips
  // paused sources.
  if (s->channel >= 0 && s->state == AudioSource::State::Playing) mixer().Pause(s->channel);
}

void Audio::resume(SourceId id) {
  AudioSource* s = find(id);
  if (!s || !s->paused) return;
  s->paused = false;
  if (s->channel >= 0 && s->state == AudioSource::State::Playing) mixer().Resume(s->channel);
}

// A source still waiting out its delay counts as playing.
bool Audio::isPlaying(SourceId id) const {
  AudioSource* s = find(id);
  return s && s->state != AudioSource::State::Stopped && !s->paused;
}

bool Audio::isPaused(SourceId id) const {
  AudioSource* s = find(id);
  return s && s->paused;
}

void Audio::setMasterVolume(float volume) {
  master_ = std::clamp(volume, 0.0f, 1.0f);
  for (const auto& s : sources_) {
    if (s) applyVolume(*s);
  }
}

void Audio::update(double realDt) {
  finishOpening();
  if (realDt < 0) realDt = 0;
  for (const auto& ptr : sources_) {
    if (!ptr || ptr->paused || ptr->state == AudioSource::State::Stopped) continue;
    AudioSource& s = *ptr;
    double advance = realDt;
    if (s.state == AudioSource::State::Waiting) {
      // With 0.1 seconds left and a step of 0.25, delayLeft becomes -0.15 and the clip is credited
      // with 0.15 seconds in this same update.
      s.delayLeft -= realDt;
      if (s.delayLeft > 0) continue;
      advance = -s.delayLeft;  // the part of this step after the delay ran out
      s.delayLeft = 0;
      s.state = AudioSource::State::Playing;
      s.position = 0;
      startChannel(s);
    }
    const AudioClip* clip = find(s.clip);
    double length = clip ? clip->seconds : 0;
    s.position += advance;
    if (s.position < length) continue;
    // A clip of no length cannot loop, as fmod by zero is not a number; it stops instead.
    // Otherwise a 2-second loop at 2.3 goes on from 0.3, however many rounds a long step covered.
    if (s.loop && length > 0) {
      s.position = std::fmod(s.position, length);
      // The loop flag may have been turned on after the channel started as a one-shot.
      if (s.channel >= 0 && !mixer().Playing(s.channel)) startChannel(s);
    } else {
      // This clock decides when a one-shot ends, so whatever the channel still has to play is cut
      // off.
      if (s.channel >= 0) mixer().HaltChannel(s.channel);
      s.state = AudioSource::State::Stopped;
      s.position = 0;
    }
  }
}

AudioSource* Audio::find(SourceId id) const { return sourceSlots_.get(id); }

const AudioClip* Audio::find(ClipId id) const { return clipSlots_.get(id); }

// Does nothing without a channel or a chunk, and the source's state still runs on the clock. In
// the call, -1 loops forever and 0 plays once, while the last -1 sets no time limit.
void Audio::startChannel(AudioSource& s) {
  const AudioClip* clip = find(s.clip);
  if (s.channel < 0 || !clip || !clip->chunk) return;
  mixer().PlayChannelTimed(s.channel, clip->chunk, s.loop ? -1 : 0, -1);
  applyVolume(s);
}

void Audio::applyVolume(const AudioSource& s) {
  if (s.channel < 0) return;
  float heard = s.mute ? 0 : s.volume * master_;
  // The mixer's scale ends at 128, so a source at 0.5 under a master of 0.5 is set to 32.
  mixer().Volume(s.channel, static_cast<int>(std::lround(heard * MIX_MAX_VOLUME)));
}

}  // namespace eng
