#include "core/prefs/preferences.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fstream>
#include <sstream>

#include "core/async/worker.h"
#include "core/log/log.h"
#include "core/prefs/atomic_file.h"
#include "core/text/json_text.h"

namespace core {

namespace {

constexpr mode_t kFileMode = 0600;
constexpr int kFolderMode = 0700;
constexpr const char* kFileName = "preferences.json";
constexpr const char* kCorruptSuffix = ".corrupt";

std::shared_ptr<Preferences> gStore;

struct Loaded {
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
  std::string report;  // a line for the log when the file had to be moved aside
};

Loaded readFile(const std::string& path) {
  Loaded loaded;
  // A file left by an earlier run with a wider mode holds the same secrets, and nothing may
  // rewrite it soon: narrow it now (no file yet is fine).
  g_chmod(path.c_str(), kFileMode);
  std::ifstream in(path, std::ios::binary);
  if (!in) return loaded;  // no file yet: empty store
  std::stringstream text;
  text << in.rdbuf();
  auto doc = core::parseOrderedJson(text.str());
  if (!doc.is_discarded() && doc.is_object()) {
    loaded.values = std::move(doc);
    return loaded;
  }
  const std::string aside = path + kCorruptSuffix;
  if (g_rename(path.c_str(), aside.c_str()) == 0) {
    loaded.report = "preferences: " + path + " could not be read and was moved to " + aside;
  } else {
    loaded.report = "preferences: " + path + " could not be read and could not be moved aside";
  }
  return loaded;
}

}  // namespace

std::string dataDirectory() {
  std::string dir = std::string(g_get_user_data_dir()) + "/larkbay";
  g_mkdir_with_parents(dir.c_str(), kFolderMode);
  // A folder made earlier with a wider mode holds the same secrets: narrow it.
  g_chmod(dir.c_str(), kFolderMode);
  return dir;
}

std::string Preferences::defaultPath() { return dataDirectory() + "/" + kFileName; }

Preferences::Preferences(std::string path, nlohmann::ordered_json values)
    : path_(std::move(path)), values_(std::move(values)) {}

Task<std::shared_ptr<Preferences>> Preferences::open(std::string path) {
  // Named first: g++ 12 mishandles temporaries inside co_await expressions.
  auto read = [path] { return readFile(path); };
  Loaded loaded = co_await runOnWorker(std::move(read));
  if (!loaded.report.empty()) appLog(loaded.report);
  co_return std::make_shared<Preferences>(path, std::move(loaded.values));
}

std::optional<bool> Preferences::getBool(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<std::int64_t> Preferences::getInt(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

std::optional<double> Preferences::getDouble(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::string> Preferences::getString(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::vector<std::string>> Preferences::getStringList(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& v : *it) {
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.get<std::string>());
  }
  return out;
}

bool Preferences::containsKey(const std::string& key) const { return values_.contains(key); }

std::vector<std::string> Preferences::keys() const {
  std::vector<std::string> out;
  for (auto it = values_.begin(); it != values_.end(); ++it) out.push_back(it.key());
  return out;
}

void Preferences::set(const std::string& key, nlohmann::ordered_json value) {
  values_[key] = std::move(value);
  scheduleSave();
}

void Preferences::setBool(const std::string& key, bool value) { set(key, value); }
void Preferences::setInt(const std::string& key, std::int64_t value) { set(key, value); }
void Preferences::setDouble(const std::string& key, double value) { set(key, value); }
void Preferences::setString(const std::string& key, const std::string& value) { set(key, value); }
void Preferences::setStringList(const std::string& key, const std::vector<std::string>& value) {
  set(key, value);
}

void Preferences::remove(const std::string& key) {
  if (values_.erase(key) > 0) scheduleSave();
}

void Preferences::clear() {
  values_ = nlohmann::ordered_json::object();
  scheduleSave();
}

void Preferences::scheduleSave() {
  dirty_ = true;
  if (saving_) return;  // the running loop picks the change up
  saving_ = true;
  saveLoop(shared_from_this()).detach();
}

Task<void> Preferences::saveLoop(std::shared_ptr<Preferences> self) {
  while (self->dirty_) {
    self->dirty_ = false;
    std::string text = dumpJson(self->values_, 2);
    std::string path = self->path_;
    auto write = [path, text] { return writeFileAtomically(path, text, kFileMode); };
    self->lastWriteError_ = co_await runOnWorker(std::move(write));
    if (!self->lastWriteError_.empty()) appLog("preferences: " + self->lastWriteError_);
  }
  self->saving_ = false;
  auto waiters = std::move(self->flushWaiters_);
  self->flushWaiters_.clear();
  for (auto& w : waiters) w.complete();
}

Task<void> Preferences::flush() {
  if (!saving_) co_return;
  Completer<void> done;
  flushWaiters_.push_back(done);
  co_await done.task();
}

std::shared_ptr<Preferences> preferencesStore() { return gStore; }
void setPreferencesStore(std::shared_ptr<Preferences> store) { gStore = std::move(store); }

}  // namespace core
