/*
 * Keeps the table of conversions that JSON mapping turns to when a member's kind differs from its
 * field's type, and the text parsers behind the strict reader. CurrentImporters adds the first-use
 * conversions on its first call for a context, while the launch list and the unregister calls go
 * through rawImporters, which skips that step. AddImporter overwrites, so order matters: a launch
 * list registered before the first lookup loses the pairs both define, and one registered after it
 * wins them. Each context has its own table; without one, a process-wide fallback is shared.
 */
#include "client/core/records/json_interface.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

#include "client/core/context.h"
#include "client/core/text/qstring.h"

namespace farm {
namespace json_detail {

// A table value is a std::function<F(const eng::Json&)> with its type erased, stored under
// typeid(F). JsonInterface::Import casts it back by that same F, so an entry under another type's
// key would be called through the wrong type.
struct Importers {
  std::map<std::pair<JsonKind, std::type_index>, std::shared_ptr<const void>> table;
  std::set<std::type_index> exporters;
  // Stays set when ClearImporters empties the table, so the first-use conversions do not come back
  // to a set that already had them.
  bool baseRegistered = false;
};

namespace {

int64_t asInt64(const eng::Json& v) {
  return v.is_number_unsigned() ? static_cast<int64_t>(v.get<uint64_t>()) : v.get<int64_t>();
}

template <typename F>
void put(Importers& set, JsonKind from, std::function<F(const eng::Json&)> fn) {
  AddImporter(set, from, typeid(F), std::make_shared<const std::function<F(const eng::Json&)>>(std::move(fn)));
}

// Whole-text parses; text that does not parse gives 0 (or false).
bool parseInt64(const std::string& s, int64_t& out) {
  if (s.empty()) return false;
  const char* b = s.c_str();
  char* e = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
  // reject a good number.
  errno = 0;
  long long n = std::strtoll(b, &e, 10);
  // No progress (e == b) or leftover text fails, so "12x" is refused; " 12" passes because strtoll
  // skips leading spaces.
  if (e == b || *e != '\0' || errno == ERANGE) return false;
  out = n;
  return true;
}
double parseDouble(const std::string& s) {
  if (s.empty()) return 0;
  const char* b = s.c_str();
  char* e = nullptr;
  double d = std::strtod(b, &e);
  return (e == b || *e != '\0') ? 0 : d;
}

void registerBase(Importers& set) {
  using J = const eng::Json&;
  put<int64_t>(set, JsonKind::Int, [](J v) { return asInt64(v); });
  // 4294967301 (2^32 + 5) becomes 5.
  put<int32_t>(set, JsonKind::Long, [](J v) { return static_cast<int32_t>(static_cast<uint32_t>(asInt64(v))); });
  put<std::string>(set, JsonKind::Int, [](J v) { return std::to_string(asInt64(v)); });
  put<std::string>(set, JsonKind::Long, [](J v) {
    return v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
  });
  put<std::string>(set, JsonKind::Double, [](J v) { return QString::DoubleText(v.get<double>()); });
  put<std::string>(set, JsonKind::Bool, [](J v) { return std::string(v.get<bool>() ? "True" : "False"); });
  put<float>(set, JsonKind::Double, [](J v) { return static_cast<float>(v.get<double>()); });
  put<float>(set, JsonKind::Int, [](J v) { return static_cast<float>(asInt64(v)); });
  put<float>(set, JsonKind::Long, [](J v) { return static_cast<float>(asInt64(v)); });
  put<int32_t>(set, JsonKind::String, [](J v) {
    int64_t n = 0;
    // Parsing in 64 bits first lets "3000000000" be seen as too large for int32_t, giving 0
    // instead of a wrapped value.
    if (!parseInt64(v.get<std::string>(), n) || n < std::numeric_limits<int32_t>::min() ||
        n > std::numeric_limits<int32_t>::max())
      return int32_t(0);
    return static_cast<int32_t>(n);
  });
  put<int64_t>(set, JsonKind::String, [](J v) {
    int64_t n = 0;
    return parseInt64(v.get<std::string>(), n) ? n : int64_t(0);
  });
  put<double>(set, JsonKind::String, [](J v) { return parseDouble(v.get<std::string>()); });
  put<float>(set, JsonKind::String, [](J v) { return static_cast<float>(parseDouble(v.get<std::string>())); });
  put<bool>(set, JsonKind::String, [](J v) {
    std::string s = v.get<std::string>();
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s == "true";
  });
}

struct ImportersSlot {
  Importers set;
};

}  // namespace

Importers& CurrentImporters() {
  if (Context::installed()) {
    Importers& set = Context::current().singleton<ImportersSlot>().set;
    if (!set.baseRegistered) {
      set.baseRegistered = true;
      registerBase(set);
    }
    return set;
  }
  // No context (a tool, or a test of plain records): the first-use set, nothing more.
  static Importers fallback = [] {
    Importers s;
    s.baseRegistered = true;
    registerBase(s);
    return s;
  }();
  return fallback;
}

// The table owns the returned function, so the pointer must be used before the pair is replaced or
// the set cleared.
const void* FindImporter(Importers& set, JsonKind from, std::type_index to) {
  auto it = set.table.find({from, to});
  return it == set.table.end() ? nullptr : it->second.get();
}

void AddImporter(Importers& set, JsonKind from, std::type_index to, std::shared_ptr<const void> convert) {
  set.table[{from, to}] = std::move(convert);
}

void ClearImporters(Importers& set) { set.table.clear(); }

std::string NumberText(double value) { return QString::DoubleText(value); }

std::optional<int64_t> StrictInt(const std::string& text) {
  // Leading whitespace is refused here because parseInt64 would let it through: " 5" gives none,
  // while the lenient importers read it as 5.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  int64_t n = 0;
  if (!parseInt64(text, n)) return std::nullopt;
  return n;
}

std::optional<double> StrictDouble(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  const char* b = text.c_str();
  char* e = nullptr;
  // Overflowing text such as "1e999" comes back as infinity, not as none; JsonReader::ReadStrict
  // then reports it as out of range.
  double d = std::strtod(b, &e);
  if (e == b || *e != '\0') return std::nullopt;
  return d;
}

std::optional<bool> StrictBool(const std::string& text) {
  std::string s = text;
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s == "true") return true;
  if (s == "false") return false;
  return std::nullopt;
}

}  // namespace json_detail

namespace {
// The registry as it stands, without registering the first-use set: the launch controller registers its
// own list before the first mapping, and the first-use set then replaces the shared pairs.
json_detail::Importers& rawImporters() {
  // The fallback already holds the first-use set, so with no context the launch list replaces the
  // shared pairs.
  if (!Context::installed()) return json_detail::CurrentImporters();
  return Context::current().singleton<json_detail::ImportersSlot>().set;
}
}  // namespace

void JsonInterface::UnregisterImporters() { json_detail::ClearImporters(rawImporters()); }
void JsonInterface::UnregisterExporters() { rawImporters().exporters.clear(); }
bool JsonInterface::HasExporter(std::type_index type) { return rawImporters().exporters.count(type) != 0; }
void JsonInterface::RegisterExporterType(std::type_index type) { rawImporters().exporters.insert(type); }

void JsonInterface::RegisterLaunchImporters() {
  using J = const eng::Json&;
  auto& set = rawImporters();
  // The target type is the lambda's return type, so the casts below choose the key: without
  // static_cast<float>, an atof lambda would register string to double.
  auto put = [&set](JsonKind from, auto fn) {
    using F = decltype(fn(std::declval<J>()));
    json_detail::AddImporter(set, from, typeid(F), std::make_shared<const std::function<F(J)>>(fn));
  };
  put(JsonKind::Int, [](J v) { return std::to_string(v.get<int64_t>()); });
  put(JsonKind::Int, [](J v) { return v.get<int64_t>(); });
  put(JsonKind::Double, [](J v) { return static_cast<float>(v.get<double>()); });
  put(JsonKind::Double, [](J v) { return QString::DoubleText(v.get<double>()); });
  // atoi keeps leading digits, so "12x" gives 12 here but 0 once the first-use set has replaced
  // this pair.
  put(JsonKind::String, [](J v) { return static_cast<int32_t>(std::atoi(v.get<std::string>().c_str())); });
  put(JsonKind::String, [](J v) { return static_cast<float>(std::atof(v.get<std::string>().c_str())); });
  put(JsonKind::String, [](J v) { return std::atof(v.get<std::string>().c_str()); });
  put(JsonKind::Double, [](J v) {
    double c = std::ceil(v.get<double>());
    // The negated test also catches NaN, which fails both comparisons, before a cast that is
    // undefined outside int32_t. 2147483647.5 rounds up to 2147483648 and so gives 0.
    if (!(c >= std::numeric_limits<int32_t>::min() && c <= std::numeric_limits<int32_t>::max())) return int32_t(0);
    return static_cast<int32_t>(c);
  });
}

}  // namespace farm
