/*
 * Holds the body of ToJson and instantiates it, together with FromJson, for the listed records, so
 * other sources can link to them.
 */
#include "client/account/beans.h"

#include "client/core/debuger.h"
#include "engine/base/log.h"

namespace farm {

template <typename T>
eng::Json ToJson(const T& record) {
  return JsonInterface::ToJson(record);
}

// The header only declares ToJson, so a record written elsewhere needs its line below or linking
// fails. FromJson has its body there and works for unlisted records too.
#define FARM_BEAN(T)                                        \
  template T FromJson<T>(const eng::Json& json);            \
  template eng::Json ToJson<T>(const T& record);

FARM_BEAN(BalanceBean)
FARM_BEAN(LandInfoBean)
FARM_BEAN(WaterInfoBean)
FARM_BEAN(LandGameBean)
FARM_BEAN(BubbleBean)
FARM_BEAN(OnlineBean)
FARM_BEAN(OrderNeedBean)
FARM_BEAN(OrderBean)
FARM_BEAN(WheelBean)
FARM_BEAN(PigBean)
FARM_BEAN(PigNotiBean)
FARM_BEAN(GameCountBean)
FARM_BEAN(SignInfoBean)
FARM_BEAN(RedeemInfoBean)
FARM_BEAN(WxInfoBean)
FARM_BEAN(WxBindInfoBean)
FARM_BEAN(LoginInfoBean)
FARM_BEAN(WheelItemBean)
FARM_BEAN(WheelCashBean)
FARM_BEAN(WheelConfigBean)
FARM_BEAN(RedeemItemBean)
FARM_BEAN(RedeemLimitBean)
FARM_BEAN(RedeemConfigBean)
FARM_BEAN(InviteTaskBean)
FARM_BEAN(InviteConfigBean)

}  // namespace farm
