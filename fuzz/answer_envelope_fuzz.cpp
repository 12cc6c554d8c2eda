// The road every game answer takes before a handler sees it: the JSON check, the masked copy
// for the log, the parse, and the envelope's code, time, data and notifications. Any text: no
// crash, and a masked answer is still JSON and shows no login token; an answer refused as too
// deep is logged as a note only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/account/beans.h"
#include "client/core/records/json_tool.h"
#include "client/core/utils/utils.h"
#include "client/net/answer.h"
#include "client/net/log_mask.h"
#include "engine/base/log.h"

namespace {

// Whether the "authorization" member of the answer's data, when there is one and not null, is masked
// as "***(N chars)".
bool tokenMasked(const eng::Json& envelope) {
  if (!envelope.is_object()) return true;
  auto data = envelope.find("data");
  if (data == envelope.end() || !data->is_object()) return true;
  auto t = data->find("authorization");
  return t == data->end() || t->is_null() || (t->is_string() && t->get_ref<const std::string&>().starts_with("***("));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (eng::log::setSink([](eng::LogLevel, std::string_view) {}), true);
  (void)quiet;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)farm::Utils::IsJson(text);
  std::string masked = farm::MaskCredentialsText(text);
  // Read as the client reads answers: text nested deeper than answers go is refused on purpose.
  auto parsed = farm::ParseAnswer(text, "answer");
  if (!parsed) {
    // Then the log shows a note in its place, never the text, which may hold a token.
    auto deep = eng::parseJson(text, "any depth");
    if (deep && (deep->is_object() || deep->is_array()) && masked == text) std::abort();
    return 0;
  }
  auto copy = eng::parseJson(masked, "masked");
  if (!copy) std::abort();                  // the log copy of JSON is JSON
  if (!tokenMasked(*copy)) std::abort();    // and shows no token
  const eng::Json& envelope = *parsed;
  if (!envelope.is_object()) return 0;
  (void)farm::JsonTool::GetInt(envelope, "code", 1000);
  if (farm::JsonTool::ContainsKey(envelope, "time")) (void)farm::JsonTool::GetLong(envelope, "time", 0);
  auto it = envelope.find("notification");
  if (it != envelope.end() && it->is_array())
    for (const auto& entry : *it) {
      if (!entry.is_object()) continue;
      (void)farm::JsonTool::GetString(entry, "name", "");
      (void)farm::JsonTool::GetInt(entry, "value", 0);
      auto value = entry.find("value");
      if (value != entry.end() && value->is_object()) (void)farm::FromJson<farm::PigNotiBean>(*value);
    }
  if (auto d = envelope.find("data"); d != envelope.end()) (void)farm::FromJson<farm::LoginInfoBean>(*d);
  return 0;
}
