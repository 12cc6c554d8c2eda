// The JSON readers of the server's records over any text: each record reads what it can and
// writes back what it read, and the strict reader takes it or names the fault, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/account/beans.h"
#include "engine/base/log.h"

namespace {

template <typename T>
void roundTrip(const eng::Json& json) {
  T first = farm::FromJson<T>(json);
  eng::Json written = farm::ToJson(first);
  (void)farm::FromJson<T>(written);
  (void)eng::dumpJson(written);
  // The strict reader of the answers: the record or an error, never a crash.
  if (auto strict = farm::ReadBean<T>(json)) (void)farm::ToJson(*strict);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (eng::log::setSink([](eng::LogLevel, std::string_view) {}), true);
  (void)quiet;
  auto json = eng::parseJson(std::string_view(reinterpret_cast<const char*>(data), size), "answer");
  if (!json) return 0;
  // An answer's data, and the same members one level down as the envelope nests them.
  for (const eng::Json* j : {&*json, json->is_object() && json->contains("data") ? &(*json)["data"] : nullptr}) {
    if (!j) continue;
    roundTrip<farm::LoginInfoBean>(*j);
    roundTrip<farm::WheelConfigBean>(*j);
    roundTrip<farm::RedeemConfigBean>(*j);
    roundTrip<farm::InviteConfigBean>(*j);
    roundTrip<farm::OrderBean>(*j);
    roundTrip<farm::LandGameBean>(*j);
    roundTrip<farm::PigNotiBean>(*j);
    roundTrip<farm::GameCountBean>(*j);
    roundTrip<farm::WxBindInfoBean>(*j);
  }
  return 0;
}
