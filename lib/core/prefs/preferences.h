// The preferences store: a JSON object file (preferences.json in the data folder) of
// booleans, integers, doubles, texts and lists of texts. Reads come from memory; every
// change starts a write that is not waited for (flush() waits for all of them). Writes run
// off the main loop, one at a time, and are atomic, so a crash never leaves a half-written
// file. A file that does not parse is moved aside as preferences.json.corrupt and reported.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/completer.h"
#include "core/async/task.h"

namespace core {

// $XDG_DATA_HOME/larkbay (default ~/.local/share/larkbay), created with mode 0700.
std::string dataDirectory();

class Preferences : public std::enable_shared_from_this<Preferences> {
 public:
  static Task<std::shared_ptr<Preferences>> open(std::string path);
  static std::string defaultPath();

  const std::string& path() const { return path_; }

  std::optional<bool> getBool(const std::string& key) const;
  std::optional<std::int64_t> getInt(const std::string& key) const;
  std::optional<double> getDouble(const std::string& key) const;
  std::optional<std::string> getString(const std::string& key) const;
  std::optional<std::vector<std::string>> getStringList(const std::string& key) const;
  bool containsKey(const std::string& key) const;
  std::vector<std::string> keys() const;

  void setBool(const std::string& key, bool value);
  void setInt(const std::string& key, std::int64_t value);
  void setDouble(const std::string& key, double value);
  void setString(const std::string& key, const std::string& value);
  void setStringList(const std::string& key, const std::vector<std::string>& value);
  void remove(const std::string& key);
  void clear();

  // Completes when the file holds every change made so far.
  Task<void> flush();
  // The last write failure, "" when the last write succeeded.
  const std::string& lastWriteError() const { return lastWriteError_; }

  explicit Preferences(std::string path, nlohmann::ordered_json values);

 private:
  void set(const std::string& key, nlohmann::ordered_json value);
  void scheduleSave();
  static Task<void> saveLoop(std::shared_ptr<Preferences> self);

  std::string path_;
  nlohmann::ordered_json values_;
  bool saving_ = false;
  bool dirty_ = false;
  std::vector<Completer<void>> flushWaiters_;
  std::string lastWriteError_;
};

// The store start-up opened and retains for the process; null until then.
std::shared_ptr<Preferences> preferencesStore();
void setPreferencesStore(std::shared_ptr<Preferences> store);

}  // namespace core
