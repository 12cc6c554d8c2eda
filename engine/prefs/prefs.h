#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "engine/base/result.h"

namespace eng {

// Durable key/value preferences: one typed value (text, 32-bit int or float) per key, kept in
// one file readable only by its owner. Main thread only.
//
// Writes: set*() and deleteAll() change memory and mark the store dirty. flush() writes at
// once (for values that must survive a crash right after they change); otherwise the host
// calls flushIfDirty() once per frame and at quit. The destructor also flushes if dirty.
// Every write replaces the file atomically, so a crash keeps the previous complete state.
class Prefs {
 public:
  static constexpr const char* kFileName = "prefs.json";

  // Loads dir/prefs.json, creating `dir` if needed. An unreadable file is logged, set aside
  // as prefs.json.corrupt and the store starts empty.
  explicit Prefs(std::string dir);
  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  // A key stored with another type reads as the default.
  std::string getString(std::string_view key, std::string_view def = {}) const;
  int32_t getInt(std::string_view key, int32_t def = 0) const;
  float getFloat(std::string_view key, float def = 0) const;

  void setString(std::string_view key, std::string_view value);
  void setInt(std::string_view key, int32_t value);
  void setFloat(std::string_view key, float value);

  bool has(std::string_view key) const;
  using Value = std::variant<std::string, int32_t, float>;
  // Every key with its value, in key order (dumps for tools and tests).
  const std::map<std::string, Value, std::less<>>& entries() const { return values_; }
  void deleteAll();

  Status flush();
  Status flushIfDirty();
  bool dirty() const { return dirty_; }
  const std::string& path() const { return path_; }

 private:
  void set(std::string_view key, Value value);
  void load();
  void removeStaleTemporaries() const;

  std::string path_;
  std::map<std::string, Value, std::less<>> values_;
  bool dirty_ = false;
};

}  // namespace eng
