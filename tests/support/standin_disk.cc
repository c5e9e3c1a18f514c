/*
 * Keeps the disks of all chats in one flat map of entries, where parent ids form the tree, and
 * answers the disk endpoints from it. A request first meets the scripted failures; only then is
 * its body read and the State changed or listed. The test-side methods work on the same State, so
 * what they add appears in the next list, and what a request registers appears in items() and
 * usage().
 */
#include "tests/support/standin_disk.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "tests/support/standin_object_store.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

// A folder (objectType 1) or a file (objectType 2). The parent is the id of the containing folder;
// ids start at 1, so parent 0 is the top level of the chat's disk.
struct DiskEntry {
  std::int64_t id = 0;
  std::string chatId;
  std::int64_t parent = 0;
  std::string name;
  int objectType = 1;
  std::string uploadBy;
  std::string uploadByName;
  std::int64_t uploadTime = 0;
  std::int64_t fileSize = 0;
  std::string qiniuKey;
};

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A body that is not a JSON object becomes an empty one, so handlers go on with the default of
// each field instead of failing on a parse error.
nlohmann::json diskBody(const RecordedRequest& request) {
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  return body.is_object() ? body : nlohmann::json::object();
}

std::string textOf(const nlohmann::json& body, const char* key) {
  const auto found = body.find(key);
  return found != body.end() && found->is_string() ? found->get<std::string>() : "";
}

// Only a JSON integer counts: a missing field or the text "12" gives 0, which as a folder id means
// the top level.
std::int64_t intOf(const nlohmann::json& body, const char* key) {
  const auto found = body.find(key);
  return found != body.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

Reply ok(const nlohmann::json& data = nlohmann::json::object()) {
  return Reply{.body = jsonEnvelope(data)};
}

// The refusal travels in the envelope's code and msg with null data; failHttp is the way to get a
// failing HTTP status.
Reply refusal(int code, const std::string& msg) {
  return Reply{.body = jsonEnvelope(nullptr, code, msg)};
}

}  // namespace

struct DiskStandin::State {
  StandinObjectStore* store = nullptr;
  std::string fileBase;
  std::string userId = "10001";
  std::string userName = "我";
  std::int64_t nextId = 1;
  std::map<std::int64_t, DiskEntry> entries;
  std::map<std::string, std::pair<std::string, std::string>> known;  // md5 -> etag, key
  // By group id; a group without a value is answered as 0.
  std::map<std::string, int> ownerVip;
  // Code and message by endpoint, checked after `failing`.
  std::map<std::string, std::pair<int, std::string>> refusals;
  std::set<std::string> failing;

  // Sets the id itself, overwriting one given by the caller, and stamps the current time unless an
  // upload time is set. Ids only count up, so a removed entry's id does not come back for a new
  // one.
  std::int64_t add(DiskEntry entry) {
    entry.id = nextId++;
    if (entry.uploadTime == 0) entry.uploadTime = nowSeconds();
    entries[entry.id] = entry;
    return entry.id;
  }

  // Direct children only, folders before files and each group by name in byte order: a file "a"
  // and a folder "b" list as b, a. Size and key are given for files alone.
  std::vector<nlohmann::json> list(const std::string& chatId, std::int64_t folder) const {
    std::vector<const DiskEntry*> found;
    for (const auto& [id, e] : entries) {
      if (e.chatId == chatId && e.parent == folder) found.push_back(&e);
    }
    std::sort(found.begin(), found.end(), [](const DiskEntry* a, const DiskEntry* b) {
      if (a->objectType != b->objectType) return a->objectType < b->objectType;
      return a->name < b->name;
    });
    std::vector<nlohmann::json> out;
    for (const DiskEntry* e : found) {
      nlohmann::json item = {{"id", e->id},
                             {"name", e->name},
                             {"objectType", e->objectType},
                             {"uploadBy", e->uploadBy},
                             {"uploadByName", e->uploadByName},
                             {"uploadTime", e->uploadTime}};
      if (e->objectType == 2) {
        item["fileSize"] = e->fileSize;
        const bool full = e->qiniuKey.find("://") != std::string::npos;
        // A key with a scheme, an empty key and one starting with a slash stay as they are;
        // "disk/abc.pdf" gets the file base in front. The emptiness test must come before front(),
        // which needs at least one character.
        item["qiniuKey"] = full || e->qiniuKey.empty() || e->qiniuKey.front() == '/'
                               ? e->qiniuKey
                               : fileBase + e->qiniuKey;
      }
      out.push_back(std::move(item));
    }
    return out;
  }

  // Adds up the chat's files at every depth, since it looks at the chat id and not at the parent.
  // Folders add nothing.
  std::int64_t usage(const std::string& chatId) const {
    std::int64_t total = 0;
    for (const auto& [id, e] : entries) {
      if (e.chatId == chatId && e.objectType == 2) total += e.fileSize;
    }
    return total;
  }

  // Removes an entry and, for a folder, everything below it. With folder 1 holding folder 2
  // holding file 3, the erase order is 3, 2, 1. The id must exist, as at() throws otherwise; the
  // remove endpoint checks this first.
  void removeTree(std::int64_t id) {
    // Children are collected before any is removed, because the recursion erases from the map this
    // loop walks.
    std::vector<std::int64_t> children;
    for (const auto& [childId, e] : entries) {
      if (e.parent == id && entries.at(id).objectType == 1) children.push_back(childId);
    }
    for (std::int64_t child : children) removeTree(child);
    entries.erase(id);
  }

  // The scripted answer of an endpoint, or nothing when it should work normally. An endpoint that
  // is both failing and refused answers 500.
  std::optional<Reply> scripted(const std::string& endpoint) const {
    if (failing.contains(endpoint)) return Reply{500, "text/plain", "failed"};
    if (auto it = refusals.find(endpoint); it != refusals.end()) {
      return refusal(it->second.first, it->second.second);
    }
    return std::nullopt;
  }
};

DiskStandin::DiskStandin(StandinService& service, StandinObjectStore* store, std::string fileBase)
    : state_(std::make_shared<State>()) {
  state_->store = store;
  state_->fileBase = std::move(fileBase);
  // The handlers own the state, so a demo's disk lives as long as the service.
  std::shared_ptr<State> state = state_;
  // Registers a handler that shares the State. The service reference is used only while the
  // constructor runs, but the endpoint pointer is kept, so it must be text that lasts as long as
  // the handler, as the constants in the header do.
  auto handle = [&service, state](const char* endpoint, const char* method,
                                  std::function<Reply(State&, const nlohmann::json&)> fn) {
    service.on(method, endpoint, [state, endpoint, fn](const RecordedRequest& request) {
      State* s = state.get();
      // Checked before the body is read, so a scripted request leaves the disk untouched.
      if (auto scripted = s->scripted(endpoint)) return *scripted;
      return fn(*s, diskBody(request));
    });
  };
  handle(kDiskListEndpoint, "POST", [](State& s, const nlohmann::json& body) {
    return ok({{"list", s.list(textOf(body, "chatId"), intOf(body, "folderId"))}});
  });
  handle(kDiskUsageEndpoint, "POST", [](State& s, const nlohmann::json& body) {
    return ok({{"totalSize", s.usage(textOf(body, "chatId"))}});
  });
  handle(kDiskCreateEndpoint, "POST", [](State& s, const nlohmann::json& body) {
    const std::string name = textOf(body, "folderName");
    if (name.empty()) return refusal(0, "文件夹名称不能为空");
    s.add({.chatId = textOf(body, "chatId"),
           .parent = intOf(body, "parentFolderId"),
           .name = name,
           .objectType = 1,
           .uploadBy = s.userId,
           .uploadByName = s.userName});
    return ok();
  });
  handle(kDiskRenameEndpoint, "POST", [](State& s, const nlohmann::json& body) {
    auto it = s.entries.find(intOf(body, "id"));
    if (it == s.entries.end()) return refusal(0, "文件不存在");
    it->second.name = textOf(body, "name");
    return ok();
  });
  handle(kDiskRemoveEndpoint, "POST", [](State& s, const nlohmann::json& body) {
    const std::int64_t id = intOf(body, "id");
    if (!s.entries.contains(id)) return refusal(0, "文件不存在");
    s.removeTree(id);
    return ok();
  });
  // Finds content made known by knowContent or by an earlier registration with its fileMd5, and
  // returns the etag and key stored with it.
  handle(kDiskExistEndpoint, "POST", [](State& s, const nlohmann::json& body) {
    auto it = s.known.find(textOf(body, "fileMd5"));
    if (it == s.known.end()) return refusal(0, "文件不存在");
    return ok({{"fileEtag", it->second.first}, {"qiniuKey", it->second.second}});
  });
  handle(kDiskRegisterEndpoint, "POST", [](State& s, const nlohmann::json& body) {
    const std::string key = textOf(body, "qiniuKey");
    const std::string md5 = textOf(body, "fileMd5");
    s.add({.chatId = textOf(body, "chatId"),
           .parent = intOf(body, "folderId"),
           .name = textOf(body, "fileName"),
           .objectType = 2,
           .uploadBy = s.userId,
           .uploadByName = s.userName,
           .fileSize = intOf(body, "fileSize"),
           .qiniuKey = key});
    // Remembers the content for later existence checks. An empty fileMd5 is left out, or a check
    // that names none would find this file.
    if (!md5.empty()) s.known[md5] = {textOf(body, "fileEtag"), key};
    return ok();
  });
  // A GET without a JSON body to read, so it is registered without the helper and has to ask for
  // the scripted answer itself.
  service.on("GET", kDiskTokenEndpoint, [state](const RecordedRequest&) {
    State* s = state.get();
    if (auto scripted = s->scripted(kDiskTokenEndpoint)) return *scripted;
    // The store is not owned here; when given, it must live as long as this endpoint can be asked.
    return ok({{"token", s->store ? s->store->makeToken() : std::string("standin-disk-token")}});
  });
  handle(kOwnerVipEndpoint, "POST", [](State& s, const nlohmann::json& body) {
    const auto it = s.ownerVip.find(textOf(body, "groupId"));
    return ok({{"isVip", it == s.ownerVip.end() ? 0 : it->second}});
  });
}

// Entries copy the id and name when they are made, so a change affects later creates and
// registrations only.
void DiskStandin::setUser(std::string id, std::string name) {
  state_->userId = std::move(id);
  state_->userName = std::move(name);
}

// The returned id serves as the parent of further entries. The parent is not checked: an entry
// under an unknown id is stored but shows only when that id is listed.
std::int64_t DiskStandin::addFolder(const std::string& chatId, std::int64_t parent,
                                    const std::string& name, const std::string& by,
                                    const std::string& byName) {
  return state_->add({.chatId = chatId,
                      .parent = parent,
                      .name = name,
                      .objectType = 1,
                      .uploadBy = by,
                      .uploadByName = byName});
}

std::int64_t DiskStandin::addFile(const std::string& chatId, std::int64_t parent,
                                  const std::string& name, std::int64_t size,
                                  const std::string& qiniuKey, const std::string& by,
                                  const std::string& byName) {
  return state_->add({.chatId = chatId,
                      .parent = parent,
                      .name = name,
                      .objectType = 2,
                      .uploadBy = by,
                      .uploadByName = byName,
                      .fileSize = size,
                      .qiniuKey = qiniuKey});
}

void DiskStandin::knowContent(const std::string& fileMd5, std::string etag, std::string qiniuKey) {
  state_->known[fileMd5] = {std::move(etag), std::move(qiniuKey)};
}

void DiskStandin::setOwnerVip(const std::string& groupId, int isVip) {
  state_->ownerVip[groupId] = isVip;
}

std::vector<nlohmann::json> DiskStandin::items(const std::string& chatId,
                                               std::int64_t folder) const {
  return state_->list(chatId, folder);
}

std::int64_t DiskStandin::usage(const std::string& chatId) const { return state_->usage(chatId); }

// Keyed by the exact endpoint text, so use the header's constants. A second call for the same
// endpoint replaces the first; the refusal stays until clearFailures.
void DiskStandin::refuse(const std::string& endpoint, int code, std::string msg) {
  state_->refusals[endpoint] = {code, std::move(msg)};
}

void DiskStandin::failHttp(const std::string& endpoint) { state_->failing.insert(endpoint); }

void DiskStandin::clearFailures() {
  state_->refusals.clear();
  state_->failing.clear();
}

}  // namespace standin
