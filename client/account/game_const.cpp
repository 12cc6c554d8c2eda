#include "client/account/game_const.h"

#include "client/bridge/zb_utils.h"
#include "client/core/context.h"
#include "client/core/debuger.h"
#include "client/core/local_data.h"
#include "client/core/utils/utils.h"
#include "engine/app/app.h"
#include "engine/scene/node.h"

namespace farm {
namespace {

const Settings& settings() { return Context::current().settings(); }

// Turns a missing key into "", so callers cannot tell it from an empty value.
std::string meta(const char* key) { return AndroidMultipleChannelManager::GetParams(key).value_or(""); }


}  // namespace

bool GameConst::IsTest() { return !settings().release; }
bool GameConst::IsDebug() { return !settings().release; }
int GameConst::packageNum() { return settings().variant; }
std::string GameConst::serverUrlTest() { return settings().server_url_test; }
std::string GameConst::serverUrlRelease() { return settings().server_url_release; }

// A host address on the Context takes precedence over both settings URLs, whatever the build type.
std::string GameConst::ServerUrl() {
  const std::string& host = Context::current().serverUrl;
  if (!host.empty()) return host;
  return IsTest() ? serverUrlTest() : serverUrlRelease();
}

std::string GameConst::AppName() { return meta("APP_NAME"); }
std::string GameConst::TermsUrl() { return meta("TERMS"); }
std::string GameConst::PrivacyUrl() { return meta("PRIVACY"); }
std::string GameConst::Email() { return meta("EMAIL"); }
std::string GameConst::BuglyID() { return meta("BUGLY"); }

std::string GameConst::AdminUrl() {
  const std::string& host = Context::current().adminUrl;
  return host.empty() ? settings().current().admin_url : host;
}
std::string GameConst::AdminKey() { return settings().current().admin_key; }
std::string GameConst::AdminSecret() { return settings().current().admin_secret; }

std::string Platform::UDID() {
  Context& ctx = Context::current();
  if (auto device = ZBUtils::Device()) return device->deviceId;
  // Off Android there is no engine device id; the desktop keeps one made-up id in the
  // preferences so that the server sees the same device on every start.
  std::string id = LocalData::GetString(PrefKey::UserUDID);
  // Every request carries it: a stored value that is not the decimal id made below (a damaged
  // or edited file, a line break, megabytes) is replaced rather than sent.
  bool decimal = !id.empty() && id.size() <= 20 && id.find_first_not_of("0123456789") == std::string::npos;
  if (decimal) return id;
  if (!id.empty()) Debuger::LogWarning("UserUDID: the stored device id is not a decimal id, a new one is made");
  int64_t now = Utils::GetTimeStamp(true);
  id = std::to_string(int64_t(ctx.app().random().nextInt(1, 10000)) + now);
  LocalData::SetString(PrefKey::UserUDID, id);
  return id;
}

std::string Platform::BoundleID() { return settings().current().bundle_id; }

// Off Android the fixed text is returned without calling UDID, so no id is made or stored here.
std::string Platform::AppflyersID() { return Context::current().onAndroid ? UDID() : "Editor"; }

bool AndroidMultipleChannelManager::Current() { return ZBUtils::Side() != nullptr; }

// On Android the settings are not consulted, even when the key is missing there.
std::optional<std::string> AndroidMultipleChannelManager::GetParams(const std::string& key) {
  if (Current()) return ZBUtils::MetaData(key);
  Context& ctx = Context::current();
  // The desktop host has no activity; its build's meta-data lives in the settings file.
  const auto& m = ctx.settings().meta;
  auto it = m.find(key);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

std::string AndroidMultipleChannelManager::GetChannelParams(const std::string& key) {
  if (!Current()) return "ocean";
  auto v = GetParams(key);
  return v ? *v : "ocean";
}

// In "app_store1_x" the underscores are at 3 and 10, so six characters from position 4 give
// "store1". With a single underscore, the rest of the text is taken.
std::string AndroidMultipleChannelManager::ChannelNameOf(const std::optional<std::string>& value) {
  if (!value) return "ocean";
  size_t first = value->find('_');
  if (first == std::string::npos) return "ocean";
  size_t next = value->find('_', first + 1);
  return value->substr(first + 1, next == std::string::npos ? std::string::npos : next - first - 1);
}

std::string AndroidMultipleChannelManager::GetChannelName() {
  if (!Current()) return "ocean";
  return ChannelNameOf(GetParams(CHANNEL_KEY));
}

// The pointer refers into mulRes and is valid only until that vector changes. If several records
// share the number, the first one wins.
const MulPackageRes* MulPackageScript::Pick() const {
  if (mulRes.empty()) return nullptr;
  for (auto& r : mulRes)
    if (r.packageNum == GameConst::packageNum()) return &r;
  return &mulRes.front();
}

std::string MulPackageScript::GetAdminUrl() const {
  const MulPackageRes* r = Pick();
  return r ? r->adminUrl : "";
}

// A record whose number has no entry in the settings uses the current variant's values. Only a
// null record gives null, which the callers turn into "".
static const VariantSettings* variantOf(const MulPackageRes* r) {
  if (!r) return nullptr;
  const auto& v = Context::current().settings().variants;
  auto it = v.find(r->packageNum);
  return it == v.end() ? &Context::current().settings().current() : &it->second;
}

std::string MulPackageScript::GetAdminKey() const {
  const VariantSettings* v = variantOf(Pick());
  return v ? v->admin_key : "";
}

std::string MulPackageScript::GetAdminSecret() const {
  const VariantSettings* v = variantOf(Pick());
  return v ? v->admin_secret : "";
}

void MulPackageAttr::onCreate() {
  eng::Node* n = node();
  int num = GameConst::packageNum();
  // Children are looked up by name, not position. With three children and variant 2, "1" and "3"
  // are switched off and "2" on; a child with another kind of name keeps its state.
  for (size_t i = 1; i <= n->childCount(); ++i)
    if (eng::Node* c = n->find(std::to_string(i))) c->setActive(int(i) == num);
}

}  // namespace farm
