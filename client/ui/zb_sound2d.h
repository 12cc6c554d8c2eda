#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/hook_slot.h"
#include "engine/audio/audio.h"
#include "engine/scene/component.h"
#include "engine/time/scheduler.h"

namespace farm {

// The clip names of every sound; the files are "Audio/" + name.
namespace AudioID {
constexpr const char* eff_btn_click = "dianan";
constexpr const char* eff_link_press = "anya";
constexpr const char* eff_eliminate_1 = "xiaochu1";
constexpr const char* eff_eliminate_2 = "xiaochu2";
constexpr const char* eff_link_good = "good";
constexpr const char* eff_link_great = "great";
constexpr const char* eff_link_accellent = "accellent";
constexpr const char* eff_link_amazing = "amazing";
constexpr const char* eff_link_unble = "unbelievable";
constexpr const char* eff_chengshu = "chengshu";
constexpr const char* eff_hognbao = "hongbao";
constexpr const char* eff_chengzhang = "chengzhang";
constexpr const char* eff_lingjiang = "lingjiang";
constexpr const char* eff_gou = "gou";
constexpr const char* eff_shifei = "shifeiyuyin";
constexpr const char* eff_sf = "shifei";
constexpr const char* eff_sping = "zhuanpan1";
constexpr const char* eff_spinend = "zhuanpan2";
constexpr const char* bg_bgm = "BGM";
constexpr const char* eff_kaiken = "kaiken";
constexpr const char* eff_cuishu = "cuishu";
constexpr const char* eff_sign = "qiandao";
constexpr const char* eff_redeem = "tixian";
constexpr const char* eff_drawing = "choujiang1";
constexpr const char* eff_drawend = "choujiang2";
}  // namespace AudioID

// The game's sound manager: one component of the main scene, used through static calls that do
// nothing while no manager exists. One looping music source (which also carries the one-shot
// effects, so the music's volume and mute apply to them), tracked effects with ids that can be
// stopped, two of whose sources are kept for reuse, and three mute switches in the preferences.
class ZBSound2D : public eng::Component {
 public:
  static constexpr int EFFECT_SOURCE_POOL_SIZE = 2;
  static constexpr float EFFECT_MIN_PLAY_TIME = 0.1f;
  static constexpr const char* audioClipPathPrefix = "Audio/";

  struct PlayingEffectInfo {
    eng::SourceId Source;
    float StartTime = 0;  // real seconds since start
    bool IsInPool = false;
    int KeyEffectId = 0;
    bool IsPause = false;
  };

  // The live manager (the first one created), or nullptr.
  static ZBSound2D* Instance();

  void onCreate() override;
  void onDestroy() override;

  static void PlayBackgroundMusic(std::string_view name, float volume);
  static void PlayBackgroundMusic(eng::ClipId clip, float volume);
  static void PauseBackgroundMusic();
  static void ResumeBackgroundMusic();

  static void PlayEffectOneShot(std::string_view name, float volume);
  static void PlayEffectOneShot(eng::ClipId clip, float volume);

  // A tracked effect: its id, or −1 when nothing was played.
  static int PlayEffect(std::string_view name, bool loop, float volume, float delay);
  static int PlayEffect(eng::ClipId clip, bool loop, float volume, float delay);

  static void StopEffect(int id);
  static void StopEffect(std::string_view name);
  static void StopAllEffect();
  static void StopAllEffectExcept(int id);
  static void PauseEffect(int id);
  static void ResumeEffect(int id);
  static bool IsPlaying(int id);
  static const PlayingEffectInfo* FindEffect(int id);

  // Master mute, read from the store on every use. Setting it stores the value, sets the
  // master volume to 0 or 1 and tells the mute listeners.
  static bool Mute();
  static void SetMute(bool mute);
  static bool MuteSoundEffect();
  static void SetMuteSoundEffect(bool mute);
  static bool MuteBackground();
  static void SetMuteBackground(bool mute);

  // The master volume the player's switch asks for: 0 when muted, else 1. The bridge calls it
  // when a rewarded video closes, so a muted game stays silent afterwards.
  static void RestoreMasterVolume();

  // Master-mute listeners; the result of add_ removes it again.
  static int add_OnMuteCallback(std::function<void(bool)> listener);
  static void remove_OnMuteCallback(int token);

  static void RemoveAudioListener();
  static void CreateAudioListener();

  // The id registered under a name by the last tracked effect started with it (0: none).
  static int RegisteredEffectId(std::string_view name);
  // Tracked effects, by id.
  const std::map<int, PlayingEffectInfo>& Effects() const { return m_allEffectDict; }
  eng::SourceId MusicSource() const { return m_bgAudioSource; }
  // One-shot sources still sounding, with their volume scale.
  const std::vector<std::pair<eng::SourceId, float>>& OneShots() const { return m_oneShots; }

 private:
  eng::Audio& audio() const;
  float now() const;
  // "Audio/" + name, or a null clip after logging the miss.
  eng::ClipId LoadClip(std::string_view name);
  std::string ClipName(eng::ClipId clip) const;
  void PlayMusic(eng::ClipId clip, std::string_view name, float volume);
  void PlayOneShot(eng::ClipId clip, float volume);
  int PlayTracked(eng::ClipId clip, std::string_view name, bool loop, float volume, float delay);
  bool Free(const PlayingEffectInfo& info) const;
  void StopRecord(int id);
  void Cleanup();
  void SweepOneShots();
  void ApplyBackgroundMute();

  bool m_audioListener = false;
  eng::SourceId m_bgAudioSource;
  int m_lastEffectId = 1024;
  std::map<int, PlayingEffectInfo> m_allEffectDict;
  // Sources of one-shot effects still sounding; they follow the music source's volume and mute.
  std::vector<std::pair<eng::SourceId, float>> m_oneShots;
  std::vector<std::pair<std::string, eng::ClipId>> m_clips;
  eng::Timer m_cleanup;
  eng::HookHandle published_;
};

}  // namespace farm
