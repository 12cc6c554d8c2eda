#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/json/json.h"

namespace farm::server {

// The furthest the server clock may be moved from the real one, by the control endpoint or by
// a fault's `time_offset_s`: a hundred years, far from the 64-bit limit of the time sums.
constexpr int64_t kMaxClockShift = int64_t(100) * 366 * 24 * 3600;

// A planned misbehaviour for the next `count` requests of `path` ("*" = any path; count 0 =
// until reset). Every number is range-checked when parsed. `delay_ms` and `time_offset_s` alter a normal answer; `http_status`, `body`,
// `code` and `drop` replace it, and the request is not carried out unless `apply` is set.
struct Fault {
  std::string path;
  int count = 1;
  int delay_ms = 0;
  int http_status = 0;
  std::optional<std::string> body;
  std::optional<int> code;
  int64_t time_offset_s = 0;
  bool drop = false;
  bool apply = false;

  bool replacesAnswer() const { return http_status != 0 || body || code || drop; }
};

eng::Result<Fault> parseFault(const eng::Json& j);

// The integer in `v` when it lies in [min, max]; unsigned values beyond the signed range count
// as out of range rather than wrapping.
std::optional<int64_t> integerIn(const eng::Json& v, int64_t min, int64_t max);

// Faults drawn at random: each request that no planned fault takes meets one with probability
// `rate`, drawn from a seeded sequence: an error status, a dropped connection, a delay (the
// request is still carried out), an expired login, maintenance, or a request carried out whose
// answer is then lost (the connection dropped).
struct RandomFaults {
  double rate = 0;
  uint64_t seed = 0;
};

eng::Result<RandomFaults> parseRandomFaults(const eng::Json& j);

class FaultTable {
 public:
  void add(Fault f);
  void setRandom(RandomFaults r);
  // The first fault planned for `path`, counting one use of it.
  std::optional<Fault> take(const std::string& path);
  void clear();
  eng::Json list() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
  double rate_ = 0;
  uint64_t state_ = 0;
};

}  // namespace farm::server
