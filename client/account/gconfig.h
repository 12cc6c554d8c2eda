#pragma once
#include <optional>
#include <string>
#include <vector>

#include "client/account/beans.h"
#include "engine/json/json.h"

namespace farm {

// The game configuration of the "configs" answer; nothing of it is stored on the device.
// Lookups check their index and give nullptr (or 0) for what the answer did not carry.
class GConfig {
 public:
  static GConfig& Get();

  static void InitConfig(const eng::Json& config);

  static int AdLimit();
  static std::string RewardUnitID();
  static std::string InterUnitID();
  static std::string NativeUnitID();
  static std::string FullUnitID();
  static std::string BannerUnitID();

  // 0 for an index outside the array.
  static int GetLandCD(int index);
  static float GetLandGrow(int index);
  // Whether both plot timers exist for this index.
  static bool HasLand(int index);

  static const std::vector<WheelCashBean>& GetWheelCashConfig();
  static const WheelCashBean* GetWheelCashConfig(int index);
  // 1-based position in the wheel's items.
  static const WheelItemBean* GetWheelConfig(int order);
  // 1-based position in the lucky-draw prizes.
  static const WheelItemBean* GetOWConfigByOrder(int order);
  static const std::vector<RedeemLimitBean>* GetRedeemLimitConfig(int day);
  static const RedeemItemBean* GetItemByOrder(int order);
  static const RedeemLimitBean* GetLimitByOrder(int day, int order);
  static const InviteConfigBean* GetInviteConfig();

  // Reads the five placement ids; the ones read before a malformed path take their new values.
  static void SetAdConfig(const eng::Json& adUnit);

  std::vector<int> landCD;
  std::vector<float> landGrow;
  std::optional<WheelConfigBean> wheelConfig;
  std::optional<std::vector<WheelItemBean>> orderWheelConfig;
  std::optional<InviteConfigBean> inviteConfig;
  std::optional<RedeemConfigBean> redeemConfig;
  int daily_ad_limit = 0;
  std::string reward_unit_id;
  std::string inter_unit_id;
  std::string native_unit_id;
  std::string full_unit_id;
  std::string banner_unit_id;
};

}  // namespace farm
