#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/net/tnetwork.h"

namespace farm {

// The attribution server's client: login, device (once per installation), ad revenue, clicks,
// raw ad-show data, A/B tags and a settings text, each a signed form POST. Answers are only
// logged. Main thread only.
class AdminService {
 public:
  // The endpoints, relative to the attribution base URL.
  static constexpr const char* API_ReportLogin = "api/login";
  static constexpr const char* API_ReportDevice = "api/device";
  static constexpr const char* API_INIT_CONFIG = "api/init_conf";
  static constexpr const char* API_SaveSetting = "api/save_setting";
  static constexpr const char* API_GetSetting = "api/get_setting";
  static constexpr const char* API_Worth = "api/ad_worth";
  static constexpr const char* API_ReportABTest = "api/ab_test_tag";
  static constexpr const char* API_Click = "api/ad_click";
  static constexpr const char* API_SHOW = "api/ad_show";

  static void ReportLogin(const std::string& user_id);
  // Sends until the server has taken it once for this installation: the flag is set when the
  // report succeeded (and never for user id "0"), so a failed first start sends it again
  // next time; within one run it is sent once.
  static void ReportDevice(const std::string& user_id);
  static void GetInitConfig(ResponseHandler action);
  static void SaveSetting(const std::string& user_id, const std::string& content);
  static void GetSetting(const std::string& user_id, ResponseHandler action);
  // Once per test per installation.
  static void ReportABTest(const std::string& test_name, const std::string& test_group);
  // `revenue` is the normalised decimal text; `type` an AdType value in decimal.
  static void ReportAdWorth(const std::string& ad_source, const std::string& network_id, const std::string& revenue,
                            const std::string& type);
  static void ReportAdClick(const std::string& ad_source, const std::string& network_id, const std::string& revenue,
                            const std::string& type);
  static void ReportAdShow(const std::string& adinfo);

  // --- the signed form, exposed for the tests and the benchmark ---
  // Adds "bundle_id", "timestamp", "version" and "nonce", each only when absent.
  static void CommonParams(TParams& params);
  // Adds "signature" then "app_key".
  static void Signature(TParams& params);
  // The text that is hashed: sorted names (UTF-16 code-unit order) with their escaped values,
  // the app key and the secret, lower-cased. It holds the secret: never log it.
  static std::string SignText(const TParams& params, std::string_view appKey, std::string_view secret);
  static std::string SignatureOf(const TParams& params, std::string_view appKey, std::string_view secret);
  // Ordinal order of the UTF-16 code units of two UTF-8 texts.
  static bool NameLess(std::string_view a, std::string_view b);
};

}  // namespace farm
