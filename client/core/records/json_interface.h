#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "client/core/records/json_tool.h"
#include "engine/base/result.h"
#include "engine/json/json.h"

namespace farm {

// Record mapping of JSON values into typed records.
//
// A record ("Bean") lists its fields once, in declaration order, through a Visit member that
// binds each JSON member name to a field. The same list reads and writes:
//
//   struct LandInfoBean {
//     int32_t index = 0;
//     int32_t status = 0;
//     double cash = 0;
//     template <typename V> void Visit(V& v) {
//       v.Bind("index", index);
//       v.Bind("status", status);
//       v.Bind("cash", cash);
//     }
//   };
//   struct LoginInfoBean {
//     std::string authorization;
//     int64_t uid = 0;
//     std::optional<WxBean> wx;            // absent or null member: stays empty, never a crash
//     std::vector<LandInfoBean> lands;
//     JsonMap<int32_t> ab;                 // string-keyed, server order kept
//     eng::Json extra;                     // any JSON, taken as it is
//     template <typename V> void Visit(V& v) {
//       v.Bind("authorization", authorization);
//       v.Bind("uid", uid);
//       v.Bind("wx", wx);
//       v.Bind("lands", lands);
//       v.Bind("ab", ab);
//       v.Bind("extra", extra);
//     }
//   };
//
//   eng::Result<LoginInfoBean> r = JsonInterface::ToObject<LoginInfoBean>(text);
//   if (!r) { Debuger::LogError(r.error().message); return; }
//   eng::Result<LoginInfoBean> r2 = JsonInterface::FromJson<LoginInfoBean>(answer["data"]);
//   std::string text = JsonInterface::ToString(r2.value());   // fields in Visit order
//
// Field types: bool, int32_t, int64_t, float, double, std::string, enums (as their number),
// eng::Json, records, std::optional<T>, std::vector<T>, JsonMap<T>.
//
// Reading: members without a field are ignored; fields without a member, or whose member is
// null, keep their defaults. When the member's kind is the field's own (int → int32_t,
// long → int64_t, double → double, string, bool, object → record, array → vector/JsonMap is
// an object) it is taken as is; an int or long is also taken as is by a double field. Other
// pairs go through the registered importers (below); a pair without one fails the whole
// mapping with an error naming the member path ("$.lands[2].cash: cannot assign string to
// double"). Elements of arrays that are null take the element type's default.
//
// Importers registered on first use, replacing any earlier registration of the
// same pair: int → int64; long → int32 (low 32 bits); int, long, double, bool → string
// (decimal / default number text / "True","False"); double, int, long → float;
// string → int32, int64, double, float, bool (parsed; text that does not parse gives 0/false).
// RegisterLaunchImporters() adds the launch controller's InitJson set, whose only pair the list above does
// not replace is double → int32 by rounding up (ceiling: 2.1 → 3, -2.9 → -2).
//
// The registrations live in the installed Context; with none installed, the first-use set
// applies.
template <typename T>
struct JsonMap {
  std::vector<std::pair<std::string, T>> entries;  // in the JSON's member order

  const T* find(std::string_view key) const {
    for (auto& [k, v] : entries)
      if (k == key) return &v;
    return nullptr;
  }
  T* find(std::string_view key) {
    for (auto& [k, v] : entries)
      if (k == key) return &v;
    return nullptr;
  }
  // Replaces in place, or appends.
  void set(std::string key, T value) {
    if (T* v = find(key)) *v = std::move(value);
    else entries.emplace_back(std::move(key), std::move(value));
  }
  size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  auto begin() const { return entries.begin(); }
  auto end() const { return entries.end(); }
  auto begin() { return entries.begin(); }
  auto end() { return entries.end(); }
};

class JsonReader;
class JsonWriter;

// The game's interface for records that write themselves (no record of the game does).
class JsonWriterWrapper {
 public:
  explicit JsonWriterWrapper(eng::Json& object) : object_(object) {}
  void Write(std::string_view name, eng::Json value) { object_[std::string(name)] = std::move(value); }

 private:
  eng::Json& object_;
};
class IJsonSerializable {
 public:
  virtual ~IJsonSerializable() = default;
  virtual void WriteJson(JsonWriterWrapper& writer) const = 0;
};

namespace json_detail {
template <typename T, typename = void>
struct IsRecord : std::false_type {};
template <typename T>
struct IsRecord<T, std::void_t<decltype(std::declval<T&>().Visit(std::declval<JsonReader&>()))>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
template <typename T>
struct IsMap : std::false_type {};
template <typename T>
struct IsMap<JsonMap<T>> : std::true_type {};

struct Importers;
Importers& CurrentImporters();  // of the installed Context (first-use set registered), or a fallback
const void* FindImporter(Importers& set, JsonKind from, std::type_index to);
void AddImporter(Importers& set, JsonKind from, std::type_index to, std::shared_ptr<const void> convert);
void ClearImporters(Importers& set);
std::string NumberText(double value);  // the default double text (15 significant digits)
// Whole-text parses of the strict reader: none unless all of the text is the value.
std::optional<int64_t> StrictInt(const std::string& text);
std::optional<double> StrictDouble(const std::string& text);
std::optional<bool> StrictBool(const std::string& text);  // "true"/"false", any letter case
}  // namespace json_detail

class JsonInterface {
 public:
  // Null or empty text and malformed JSON give an error.
  template <typename T>
  static eng::Result<T> ToObject(std::string_view text) {
    if (text.empty()) return eng::Error{"JsonInterface: empty text"};
    auto parsed = eng::parseJson(text, "JsonInterface");
    if (!parsed) return parsed.error();
    return FromJson<T>(*parsed);
  }
  template <typename T>
  static eng::Result<T> FromJson(const eng::Json& value);
  // Into an existing record: fields the JSON names are overwritten, the others kept.
  template <typename T>
  static eng::Status ReadInto(const eng::Json& value, T& out);
  // The same with the strict reader (JsonReader): the record of ReadBean.
  template <typename T>
  static eng::Status ReadStrictInto(const eng::Json& value, T& out);

  // A bool, string, int, long or double: its plain text (bools "True"/"False", doubles their
  // default text). An empty optional: "". Anything else: compact JSON.
  template <typename T>
  static std::string ToString(const T& value);
  template <typename T>
  static eng::Json ToJson(const T& value);

  // A conversion from a JSON kind to the field type F, used when the kinds differ.
  template <typename F>
  static void RegisterImporter(JsonKind from, std::function<F(const eng::Json&)> convert) {
    json_detail::AddImporter(json_detail::CurrentImporters(), from, typeid(F),
                             std::make_shared<const std::function<F(const eng::Json&)>>(std::move(convert)));
  }
  // Writes records of type T through IJsonSerializable::WriteJson; one registration per type.
  template <typename T>
  static void RegisterExporter() {
    static_assert(std::is_base_of_v<IJsonSerializable, T>);
    RegisterExporterType(typeid(T));
  }
  static void UnregisterImporters();
  static void UnregisterExporters();
  static bool HasExporter(std::type_index type);

  // The launch controller's InitJson list: int → string, int → int64, double → float, double → string,
  // string → int32/float/double, and double → int32 by ceiling. Call before the first
  // mapping (the first-use set then replaces the pairs both define).
  static void RegisterLaunchImporters();

  // The conversion registered for (from, F), if any, applied to `value`.
  template <typename F>
  static bool Import(const eng::Json& value, F& out) {
    const void* fn = json_detail::FindImporter(json_detail::CurrentImporters(), KindOf(value), typeid(F));
    if (!fn) return false;
    out = (*static_cast<const std::function<F(const eng::Json&)>*>(fn))(value);
    return true;
  }

 private:
  static void RegisterExporterType(std::type_index type);
};

// Visitor that fills a record from a JSON object. The first failure stops further reads.
class JsonReader {
 public:
  // A strict reader refuses what the lenient one lets through with a default: text that is not
  // wholly a number where a number is expected, and numbers outside the field's range.
  JsonReader(const eng::Json& object, std::string path, bool strict = false)
      : object_(object), path_(std::move(path)), strict_(strict) {}

  template <typename T>
  void Bind(std::string_view name, T& field) {
    if (!error_.empty() || !object_.is_object()) return;
    auto it = object_.find(std::string(name));
    if (it == object_.end() || it->is_null()) return;
    ReadValue(*it, field, path_ + "." + std::string(name));
  }
  // A member the record means nothing without: the strict reader refuses a record that lacks
  // it; the lenient one reads it like any other.
  template <typename T>
  void Require(std::string_view name, T& field) {
    if (strict_ && error_.empty() && object_.is_object()) {
      auto it = object_.find(std::string(name));
      if (it == object_.end() || it->is_null()) return void(error_ = path_ + "." + std::string(name) + ": missing");
    }
    Bind(name, field);
  }
  const std::string& error() const { return error_; }

  template <typename T>
  void ReadValue(const eng::Json& v, T& out, const std::string& where) {
    using namespace json_detail;
    if constexpr (IsOptional<T>::value) {
      if (v.is_null()) {
        out.reset();
        return;
      }
      typename T::value_type tmp{};
      ReadValue(v, tmp, where);
      if (error_.empty()) out = std::move(tmp);
    } else if constexpr (std::is_same_v<T, eng::Json>) {
      out = v;
    } else if constexpr (IsVector<T>::value) {
      if (!v.is_array()) return Fail(where, v, "array");
      T tmp;
      size_t i = 0;
      for (const auto& e : v) {
        typename T::value_type item{};
        if (!e.is_null()) ReadValue(e, item, where + "[" + std::to_string(i) + "]");
        if (!error_.empty()) return;
        tmp.push_back(std::move(item));
        ++i;
      }
      out = std::move(tmp);
    } else if constexpr (IsMap<T>::value) {
      if (!v.is_object()) return Fail(where, v, "object");
      T tmp;
      for (auto it = v.begin(); it != v.end(); ++it) {
        std::remove_reference_t<decltype(tmp.entries[0].second)> item{};
        if (!it->is_null()) ReadValue(*it, item, where + "." + it.key());
        if (!error_.empty()) return;
        tmp.set(it.key(), std::move(item));
      }
      out = std::move(tmp);
    } else if constexpr (IsRecord<T>::value) {
      if (!v.is_object()) return Fail(where, v, "object");
      JsonReader nested(v, where, strict_);
      out.Visit(nested);
      if (!nested.error().empty()) return void(error_ = nested.error());
      if constexpr (requires(const T& t) { t.Check(); }) {
        if (strict_)
          if (auto status = out.Check(); !status) error_ = where + ": " + status.error().message;
      }
    } else if constexpr (std::is_enum_v<T>) {
      std::underlying_type_t<T> n{};
      ReadValue(v, n, where);
      if (error_.empty()) out = static_cast<T>(n);
    } else {
      ReadScalar(v, out, where);
    }
  }

 private:
  template <typename T>
  void ReadScalar(const eng::Json& v, T& out, const std::string& where) {
    JsonKind k = KindOf(v);
    if constexpr (!std::is_same_v<T, std::string>) {
      if (strict_) return ReadStrict(v, k, out, where);
    }
    if constexpr (std::is_same_v<T, bool>) {
      if (k == JsonKind::Bool) return void(out = v.get<bool>());
    } else if constexpr (std::is_same_v<T, int32_t>) {
      if (k == JsonKind::Int) return void(out = static_cast<int32_t>(v.get<int64_t>()));
    } else if constexpr (std::is_same_v<T, int64_t>) {
      if (k == JsonKind::Long) return void(out = v.is_number_unsigned() ? static_cast<int64_t>(v.get<uint64_t>()) : v.get<int64_t>());
    } else if constexpr (std::is_same_v<T, double>) {
      if (k == JsonKind::Double || k == JsonKind::Int || k == JsonKind::Long) return void(out = v.get<double>());
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (k == JsonKind::String) return void(out = v.get<std::string>());
    } else if constexpr (std::is_same_v<T, float>) {
      // no kind of its own: always through an importer
    } else {
      static_assert(sizeof(T) == 0, "JsonReader: unsupported field type");
    }
    if (!JsonInterface::Import(v, out)) Fail(where, v, TypeName<T>());
  }
  template <typename T>
  static const char* TypeName() {
    if constexpr (std::is_same_v<T, bool>) return "bool";
    else if constexpr (std::is_same_v<T, int32_t>) return "int";
    else if constexpr (std::is_same_v<T, int64_t>) return "long";
    else if constexpr (std::is_same_v<T, double>) return "double";
    else if constexpr (std::is_same_v<T, float>) return "float";
    else return "string";
  }
  void Fail(const std::string& where, const eng::Json& v, const char* want) {
    if (error_.empty()) error_ = where + ": cannot assign " + KindName(KindOf(v)) + " to " + want;
  }
  void FailRange(const std::string& where, const char* want) {
    if (error_.empty()) error_ = where + ": out of the range of " + std::string(want);
  }
  // Numbers and bools of a strict reader: the value itself or an error, never a stand-in.
  template <typename T>
  void ReadStrict(const eng::Json& v, JsonKind k, T& out, const std::string& where) {
    if constexpr (std::is_same_v<T, bool>) {
      if (k == JsonKind::Bool) return void(out = v.get<bool>());
      if (k == JsonKind::String) {
        if (auto b = json_detail::StrictBool(v.get_ref<const std::string&>())) return void(out = *b);
      }
      return Fail(where, v, "bool");
    } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
      std::optional<int64_t> n;
      if (k == JsonKind::Int || k == JsonKind::Long) {
        if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) return FailRange(where, TypeName<T>());
        n = v.get<int64_t>();
      } else if (k == JsonKind::String) {
        n = json_detail::StrictInt(v.get_ref<const std::string&>());
        if (!n) return Fail(where, v, TypeName<T>());
      } else if (k == JsonKind::Double) {
        // A whole number sent as a double is taken through the registered rule, if any.
        double d = v.get<double>();
        if (!std::isfinite(d) || d < double(std::numeric_limits<T>::min()) || d > double(std::numeric_limits<T>::max()))
          return FailRange(where, TypeName<T>());
        if (!JsonInterface::Import(v, out)) Fail(where, v, TypeName<T>());
        return;
      } else {
        return Fail(where, v, TypeName<T>());
      }
      if (*n < std::numeric_limits<T>::min() || *n > std::numeric_limits<T>::max()) return FailRange(where, TypeName<T>());
      out = static_cast<T>(*n);
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
      std::optional<double> d;
      if (k == JsonKind::Double || k == JsonKind::Int || k == JsonKind::Long) d = v.get<double>();
      else if (k == JsonKind::String) d = json_detail::StrictDouble(v.get_ref<const std::string&>());
      if (!d) return Fail(where, v, TypeName<T>());
      if (!std::isfinite(*d) || std::fabs(*d) > double(std::numeric_limits<T>::max())) return FailRange(where, TypeName<T>());
      out = static_cast<T>(*d);
    }
  }

  const eng::Json& object_;
  std::string path_;
  bool strict_ = false;
  std::string error_;
};

// Visitor that writes a record's fields, in Visit order, into a JSON object.
class JsonWriter {
 public:
  explicit JsonWriter(eng::Json& object) : object_(object) {}
  template <typename T>
  void Bind(std::string_view name, const T& field) {
    object_[std::string(name)] = JsonInterface::ToJson(field);
  }
  template <typename T>
  void Require(std::string_view name, const T& field) {
    Bind(name, field);
  }

 private:
  eng::Json& object_;
};

template <typename T>
eng::Result<T> JsonInterface::FromJson(const eng::Json& value) {
  T out{};
  if (auto s = ReadInto(value, out); !s) return s.error();
  return out;
}

template <typename T>
eng::Status JsonInterface::ReadInto(const eng::Json& value, T& out) {
  if (value.is_null()) return eng::Error{"JsonInterface: null value"};
  JsonReader reader(value, "$");
  reader.ReadValue(value, out, "$");
  if (!reader.error().empty()) return eng::Error{"JsonInterface: " + reader.error()};
  return {};
}

template <typename T>
eng::Status JsonInterface::ReadStrictInto(const eng::Json& value, T& out) {
  if (value.is_null()) return eng::Error{"JsonInterface: null value"};
  JsonReader reader(value, "$", true);
  reader.ReadValue(value, out, "$");
  if (!reader.error().empty()) return eng::Error{"JsonInterface: " + reader.error()};
  return {};
}

// The one way to read a record of a server answer: the record, or an error naming the member at
// fault ("$.lands[2].cash: cannot assign string to double"). It is strict: a number in text
// that does not read wholly ("5100x"), a number past the field's range, or a member of another
// kind is an error rather than a default, so that a caller never takes a stand-in value for the
// server's. A record type may add `eng::Status Check() const` for rules of its own (ranges of
// time stamps), which the strict reader runs on each record, nested ones included, once its
// fields have been read.
template <typename T>
eng::Result<T> ReadBean(const eng::Json& json) {
  if (!json.is_object()) return eng::Error{std::string("$: ") + KindName(KindOf(json)) + " where a record was expected"};
  T out{};
  if (auto status = JsonInterface::ReadStrictInto(json, out); !status) return status.error();
  return out;
}

template <typename T>
eng::Json JsonInterface::ToJson(const T& value) {
  using namespace json_detail;
  if constexpr (IsOptional<T>::value) {
    return value ? ToJson(*value) : eng::Json(nullptr);
  } else if constexpr (std::is_same_v<T, eng::Json>) {
    return value;
  } else if constexpr (IsVector<T>::value) {
    eng::Json a = eng::Json::array();
    for (const auto& e : value) a.push_back(ToJson(e));
    return a;
  } else if constexpr (IsMap<T>::value) {
    eng::Json o = eng::Json::object();
    for (const auto& [k, e] : value.entries) o[k] = ToJson(e);
    return o;
  } else if constexpr (std::is_base_of_v<IJsonSerializable, T>) {
    eng::Json o = eng::Json::object();
    JsonWriterWrapper w(o);
    value.WriteJson(w);
    return o;
  } else if constexpr (IsRecord<T>::value) {
    eng::Json o = eng::Json::object();
    JsonWriter w(o);
    const_cast<T&>(value).Visit(w);
    return o;
  } else if constexpr (std::is_enum_v<T>) {
    return eng::Json(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_same_v<T, float>) {
    return eng::Json(static_cast<double>(value));  // the exporter that writes floats as doubles
  } else if constexpr (std::is_same_v<T, const char*>) {
    return eng::Json(std::string(value));
  } else {
    return eng::Json(value);
  }
}

template <typename T>
std::string JsonInterface::ToString(const T& value) {
  using namespace json_detail;
  if constexpr (IsOptional<T>::value) {
    return value ? ToString(*value) : std::string();
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "True" : "False";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else if constexpr (std::is_same_v<T, const char*>) {
    return value ? std::string(value) : std::string();
  } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
    return std::to_string(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return NumberText(value);
  } else {
    return eng::dumpJson(ToJson(value));
  }
}

}  // namespace farm
