#include "server/game/faults.h"

namespace farm::server {

std::optional<int64_t> integerIn(const eng::Json& v, int64_t min, int64_t max) {
  if (!v.is_number_integer()) return std::nullopt;
  if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) return std::nullopt;
  int64_t n = v.get<int64_t>();
  if (n < min || n > max) return std::nullopt;
  return n;
}

eng::Result<Fault> parseFault(const eng::Json& j) {
  if (!j.is_object()) return eng::Error{"fault: must be a JSON object"};
  Fault f;
  for (const auto& [k, v] : j.items()) {
    const eng::Json& value = v;
    auto integer = [&value](auto& out, int64_t min, int64_t max) -> bool {
      auto n = integerIn(value, min, max);
      if (n) out = static_cast<std::remove_reference_t<decltype(out)>>(*n);
      return n.has_value();
    };
    bool ok = true;
    if (k == "path") ok = v.is_string() && !(f.path = v.get<std::string>()).empty();
    else if (k == "count") ok = integer(f.count, 0, INT32_MAX);
    else if (k == "delay_ms") ok = integer(f.delay_ms, 0, 600000);
    else if (k == "http_status") ok = integer(f.http_status, 100, 599);
    else if (k == "body") ok = v.is_string() && (f.body = v.get<std::string>(), true);
    else if (k == "code") ok = integer(f.code.emplace(), INT32_MIN, INT32_MAX);
    else if (k == "time_offset_s") ok = integer(f.time_offset_s, -kMaxClockShift, kMaxClockShift);
    else if (k == "drop") ok = v.is_boolean() && ((f.drop = v.get<bool>()), true);
    else if (k == "apply") ok = v.is_boolean() && ((f.apply = v.get<bool>()), true);
    else return eng::Error{"fault: unknown member \"" + k + "\""};
    if (!ok) return eng::Error{"fault: bad value for \"" + k + "\""};
  }
  if (f.path.empty()) return eng::Error{"fault: \"path\" is required"};
  return f;
}

void FaultTable::add(Fault f) {
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(f));
}

std::optional<Fault> FaultTable::take(const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->path != path && it->path != "*") continue;
    Fault f = *it;
    if (it->count > 0 && --it->count == 0) faults_.erase(it);
    return f;
  }
  return std::nullopt;
}

void FaultTable::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

eng::Json FaultTable::list() const {
  std::lock_guard lock(mutex_);
  eng::Json a = eng::Json::array();
  for (const Fault& f : faults_) {
    eng::Json j = {{"path", f.path}, {"count", f.count}};
    if (f.delay_ms) j["delay_ms"] = f.delay_ms;
    if (f.http_status) j["http_status"] = f.http_status;
    if (f.body) j["body"] = *f.body;
    if (f.code) j["code"] = *f.code;
    if (f.time_offset_s) j["time_offset_s"] = f.time_offset_s;
    if (f.drop) j["drop"] = true;
    if (f.apply) j["apply"] = true;
    a.push_back(j);
  }
  return a;
}

}  // namespace farm::server
