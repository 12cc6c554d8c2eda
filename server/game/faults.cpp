/*
 * Turns JSON fault descriptions into range-checked values and keeps a table from which the server
 * takes at most one fault per request. Planned faults are searched first, in the order they were
 * added; the seeded random sequence is consulted when none matches. One mutex covers the list, the
 * rate and the sequence state, so concurrent requests cannot use up the same count twice.
 */
#include "server/game/faults.h"

namespace farm::server {

std::optional<int64_t> integerIn(const eng::Json& v, int64_t min, int64_t max) {
  if (!v.is_number_integer()) return std::nullopt;
  // Must come before the signed read: 2^63 held as unsigned would turn negative there and could
  // pass a range that allows negatives.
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
    // Stores the number after its range check, so the narrowing cast loses nothing: the int
    // members below get limits within 32 bits.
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

eng::Result<RandomFaults> parseRandomFaults(const eng::Json& j) {
  if (!j.is_object() || !j.contains("rate") || !j["rate"].is_number())
    return eng::Error{"fault_rate: {\"rate\": 0..1, \"seed\": N} expected"};
  RandomFaults r;
  r.rate = j["rate"].get<double>();
  // Written as a negation so that NaN, which fails both comparisons, is refused as well.
  if (!(r.rate >= 0 && r.rate <= 1)) return eng::Error{"fault_rate: \"rate\" must lie in 0..1"};
  if (j.contains("seed")) {
    auto seed = integerIn(j["seed"], 0, INT64_MAX);
    if (!seed) return eng::Error{"fault_rate: \"seed\" must be a non-negative integer"};
    r.seed = uint64_t(*seed);
  }
  for (const auto& [k, v] : j.items())
    if (k != "rate" && k != "seed") return eng::Error{"fault_rate: unknown member \"" + k + "\""};
  return r;
}

namespace {
// splitmix64: small, seedable and the same on every platform.
uint64_t nextDraw(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

Fault randomFault(const std::string& path, uint64_t& state) {
  Fault f;
  f.path = path;
  // Delays take two of the seven outcomes, the others one each. A second draw picks the detail:
  // 500 to 503 for a status, 50 to 1999 ms for a delay.
  switch (nextDraw(state) % 7) {
    case 0: f.http_status = 500 + int(nextDraw(state) % 4); break;
    case 1: f.drop = true; break;
    case 2:
    case 3: f.delay_ms = 50 + int(nextDraw(state) % 1950); break;
    case 4: f.code = 1100; break;  // the login token counts as expired
    case 5: f.code = 1; break;     // maintenance
    default:                       // the change is committed, and the client never hears of it
      f.drop = true;
      f.apply = true;
      break;
  }
  return f;
}
}  // namespace

void FaultTable::setRandom(RandomFaults r) {
  std::lock_guard lock(mutex_);
  rate_ = r.rate;
  state_ = r.seed;
}

void FaultTable::add(Fault f) {
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(f));
}

std::optional<Fault> FaultTable::take(const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->path != path && it->path != "*") continue;
    // Copied before the erase destroys the entry. A count of 1 drops to 0 and is removed; a count
    // of 0 skips the decrement and stays until clear().
    Fault f = *it;
    if (it->count > 0 && --it->count == 0) faults_.erase(it);
    return f;
  }
  // The top 53 bits scaled by 2^-53 give a value in [0, 1), so rate 1 hits on each draw and rate 0
  // draws nothing. A request served by a planned fault does not advance the sequence.
  if (rate_ > 0 && double(nextDraw(state_) >> 11) * 0x1.0p-53 < rate_) return randomFault(path, state_);
  return std::nullopt;
}

void FaultTable::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  rate_ = 0;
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
