#include "tests/support/standin_stickers.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "tests/support/standin_object_store.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

// The most stickers import-pack or add-sticker will let a pack hold; packs seeded through
// addPack() are not measured against it. The refusal text in addStickerRoute spells the number
// out, so the two change together.
constexpr int kStandinStickerLimit = 200;
// Ids count up from here separately in each State. No pack ever has id 0, which lets idIn() use 0
// for "no usable id".
constexpr std::int64_t kFirstPackId = 5001;
constexpr std::int64_t kFirstStickerId = 90001;

// Judges by the last extension alone, in any letter case: "a/B.PNG" passes, "notes" and
// "a.png/readme" do not. A name that passes therefore has its last dot in the file part, after any
// folder, and importRoute relies on that.
bool isImageName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  for (const char* known : {"png", "jpg", "jpeg", "gif", "webp", "tgs"}) {
    if (ext == known) return true;
  }
  return false;
}

struct ZipEntry {
  std::string name;
  std::string bytes;
};

// Every file of an archive; none when the bytes are not one.
std::optional<std::vector<ZipEntry>> readArchive(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to take ownership of the buffer: it reads straight from `bytes`, which
  // must stay unchanged until the archive is closed.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) return std::nullopt;
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    // A successful open hands the source to the archive, and zip_close() releases it; only after a
    // failed open does it still belong to this function.
    zip_source_free(source);
    zip_error_fini(&error);
    return std::nullopt;
  }
  std::vector<ZipEntry> entries;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    std::string name = st.name ? st.name : "";
    // Folder entries in a zip end in "/" and carry no file, so they are neither imported nor
    // counted as skipped.
    if (name.empty() || name.back() == '/') continue;
    ZipEntry entry{name, {}};
    if (zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
      entry.bytes.resize(static_cast<std::size_t>(st.size));
      const zip_int64_t got = zip_fread(file, entry.bytes.data(), st.size);
      // Cuts the buffer to what was really read; a failed read returns -1 and leaves the entry
      // with no bytes. An entry that cannot be opened is kept the same way.
      entry.bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      zip_fclose(file);
    }
    entries.push_back(std::move(entry));
  }
  zip_close(archive);
  zip_error_fini(&error);
  return entries;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stemOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// The tables behind all routes. A pack is stored once in `packs`, and `lists` refers to it by id,
// so a rename or a new sticker shows for every user who has it. Each id in a list is expected to
// exist in `packs`, because the lookups for listing use at(), which throws otherwise.
struct StickerStandin::State {
  StandinObjectStore* store = nullptr;
  std::string defaultUser;
  std::map<std::string, std::string> users;  // token -> user id
  std::function<std::string(const std::string&)> resolver;
  std::map<std::string, std::string> nicknames;  // user id -> name
  std::map<std::int64_t, StandinStickerPack> packs;
  std::map<std::string, std::vector<std::int64_t>> lists;  // user id -> pack ids
  std::map<std::string, std::string> imported;             // key -> bytes
  std::int64_t nextPack = kFirstPackId;
  std::int64_t nextSticker = kFirstStickerId;

  // A token named in `users` wins, then the resolver if one is set, then defaultUser. With a
  // resolver set, defaultUser is not consulted, even if the resolver returns an empty id.
  std::string userOf(const RecordedRequest& r) const {
    const std::string token = r.header("token");
    auto it = users.find(token);
    if (it != users.end()) return it->second;
    return resolver ? resolver(token) : defaultUser;
  }
  // Creates an empty list for a user not seen before, so routes need no special case for
  // newcomers.
  std::vector<std::int64_t>& listOf(const std::string& user) { return lists[user]; }
  bool inList(const std::string& user, std::int64_t id) {
    auto& l = listOf(user);
    return std::find(l.begin(), l.end(), id) != l.end();
  }
  // Null both for an unknown pack and for one somebody else made; callers give the same refusal
  // for either.
  StandinStickerPack* ownPack(const std::string& user, std::int64_t id) {
    auto it = packs.find(id);
    return it != packs.end() && it->second.createBy == user ? &it->second : nullptr;
  }
  // Stores the pack and puts it first in its creator's list. Stickers with id 0 get the next free
  // id, while other ids are kept as given and do not move the counter. In a fresh State, the first
  // pack with two unnumbered stickers becomes 5001 with stickers 90001 and 90002.
  std::int64_t create(const std::string& name, const std::string& by,
                      std::vector<StandinSticker> stickers) {
    StandinStickerPack p;
    p.id = nextPack++;
    p.name = name;
    p.createBy = by;
    for (auto& s : stickers) {
      if (s.id == 0) s.id = nextSticker++;
    }
    p.stickers = std::move(stickers);
    packs[p.id] = p;
    auto& l = listOf(by);
    l.insert(l.begin(), p.id);
    return p.id;
  }
  nlohmann::json packJson(const StandinStickerPack& p) const {
    // Starts as an explicit array so that a pack without stickers is written as [] and not null.
    nlohmann::json items = nlohmann::json::array();
    for (const auto& s : p.stickers)
      items.push_back({{"id", s.id}, {"name", s.name}, {"url", s.url}});
    return {{"id", p.id}, {"name", p.name}, {"createBy", p.createBy}, {"stickerItems", items}};
  }
  std::string nicknameOf(const std::string& user) const {
    auto it = nicknames.find(user);
    return it == nicknames.end() || it->second.empty() ? user : it->second;
  }
  // Sticker requests carry only the sticker's id, so all packs made by the user are searched.
  // `*in` is set only on success. Both pointers lead into the stored pack, and the sticker pointer
  // is good only until that pack's sticker vector changes.
  StandinSticker* findOwnSticker(const std::string& user, std::int64_t id,
                                 StandinStickerPack** in) {
    for (auto& [pid, p] : packs) {
      if (p.createBy != user) continue;
      for (auto& s : p.stickers) {
        if (s.id == id) {
          *in = &p;
          return &s;
        }
      }
    }
    return nullptr;
  }
};

namespace {

Reply stickerOk(const nlohmann::json& data = nlohmann::json::object()) {
  return Reply{.body = jsonEnvelope(data)};
}
// A refusal is still HTTP status 200; the client sees it from code 0 and the message in the
// envelope.
Reply refused(const std::string& msg) { return Reply{.body = jsonEnvelope(nullptr, 0, msg)}; }

// The `false` turns off parse exceptions. Malformed JSON, or JSON that is not an object, becomes
// an empty object, so the routes see missing fields and refuse in their own words.
nlohmann::json stickerBodyOf(const RecordedRequest& r) {
  nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
  return body.is_object() ? body : nlohmann::json::object();
}

// Ids must be JSON integers here: 5001 is read, while the string "5001" gives 0, as a missing key
// does.
std::int64_t idIn(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::string textIn(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

using StickerRoute = Reply (*)(StickerStandin::State&, const std::string& user,
                               const nlohmann::json& body);

Reply listRoute(StickerStandin::State& s, const std::string& user, const nlohmann::json&) {
  nlohmann::json packs = nlohmann::json::array();
  for (std::int64_t id : s.listOf(user)) packs.push_back(s.packJson(s.packs.at(id)));
  return stickerOk({{"stickerPacks", packs}});
}

// Any existing pack can be looked up, whoever made it and whether or not it is in the caller's
// list.
Reply detailRoute(StickerStandin::State& s, const std::string&, const nlohmann::json& body) {
  auto it = s.packs.find(idIn(body, "id"));
  if (it == s.packs.end()) return refused("表情包不存在");
  const auto& p = it->second;
  return stickerOk({{"user", {{"userId", p.createBy}, {"nickname", s.nicknameOf(p.createBy)}}},
             {"stickerPack", s.packJson(p)}});
}

Reply addRoute(StickerStandin::State& s, const std::string& user, const nlohmann::json& body) {
  const std::int64_t id = idIn(body, "id");
  if (!s.packs.count(id)) return refused("表情包不存在");
  // This also covers the caller's own packs: create() lists them at once and removePackRoute
  // refuses to take them out.
  if (s.inList(user, id)) return refused("已添加过该表情包");
  s.listOf(user).push_back(id);
  return stickerOk();
}

// The "sort" field is itself a string holding a JSON array whose ids and sort values are strings
// too. The highest value comes first: [{"id":"5001","sort":"1"},{"id":"5002","sort":"2"}] gives
// the list 5002, 5001.
Reply sortRoute(StickerStandin::State& s, const std::string& user, const nlohmann::json& body) {
  const nlohmann::json sort = nlohmann::json::parse(textIn(body, "sort"), nullptr, false);
  if (!sort.is_array()) return refused("排序参数错误");
  std::vector<std::pair<std::int64_t, std::int64_t>> order;  // sort value, pack id
  for (const auto& e : sort) {
    if (!e.is_object() || !e.value("id", nlohmann::json()).is_string() ||
        !e.value("sort", nlohmann::json()).is_string()) {
      return refused("排序参数错误");
    }
    // std::stoll throws on text that is not a number; the handler set up in the constructor turns
    // that into a refusal. The list has not been touched at this point.
    const std::int64_t id = std::stoll(e["id"].get<std::string>());
    if (!s.inList(user, id)) return refused("表情包不在列表中");
    order.emplace_back(std::stoll(e["sort"].get<std::string>()), id);
  }
  // The request has to give as many entries as the list holds, since the loop below overwrites the
  // list position by position.
  if (order.size() != s.listOf(user).size()) return refused("排序参数错误");
  // Stable, so packs with equal sort values keep the order in which the request named them.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  auto& l = s.listOf(user);
  for (std::size_t i = 0; i < order.size(); ++i) l[i] = order[i].second;
  return stickerOk();
}

Reply createRoute(StickerStandin::State& s, const std::string& user, const nlohmann::json& body) {
  const std::string name = textIn(body, "name");
  if (name.empty()) return refused("名称不能为空");
  return stickerOk({{"id", s.create(name, user, {})}});
}

// Makes a pack from the images of a stored archive. With fileKey "up/cats.zip" holding a.png,
// notes.txt and b.JPG, the stickers are "a" at "up/cats/1.png" and "b" at "up/cats/2.JPG", with
// one file skipped. The image bytes go to `imported`, not to the object store.
Reply importRoute(StickerStandin::State& s, const std::string& user, const nlohmann::json& body) {
  const std::string name = textIn(body, "name");
  const std::string key = textIn(body, "fileKey");
  if (name.empty() || key.empty()) return refused("参数错误");
  if (!s.store) return refused("压缩包不存在");
  auto it = s.store->objects().find(key);
  if (it == s.store->objects().end()) return refused("压缩包不存在");
  auto entries = readArchive(it->second.bytes);
  if (!entries) return refused("压缩包无法读取");
  std::vector<StandinSticker> stickers;
  int skipped = 0;
  // A key without a dot is used whole, because substr() with npos takes everything.
  const std::string folder = key.substr(0, key.rfind('.')) + "/";
  for (const auto& e : *entries) {
    // Once the pack is full, the remaining entries are counted as skipped too, images included.
    if (!isImageName(e.name) || static_cast<int>(stickers.size()) >= kStandinStickerLimit) {
      ++skipped;
      continue;
    }
    const std::string file = baseName(e.name);
    StandinSticker sticker;
    sticker.name = stemOf(file).substr(0, 30);
    // Numbered by stickers kept so far, not by place in the archive, so skipped files leave no
    // gaps and equal file names in different folders do not collide. The extension keeps its
    // letter case.
    sticker.url = folder + std::to_string(stickers.size() + 1) + file.substr(file.rfind('.'));
    s.imported[sticker.url] = e.bytes;
    stickers.push_back(std::move(sticker));
  }
  if (stickers.empty()) return refused("压缩包中没有图片");
  // Taken before the vector is moved into create(), after which its size can no longer be relied
  // on.
  const int added = static_cast<int>(stickers.size());
  s.create(name, user, std::move(stickers));
  return stickerOk({{"successCount", added},
             {"failMsg", skipped ? std::to_string(skipped) + " 个文件不是图片，已跳过" : ""}});
}

// Takes the pack out of the caller's list only; the pack itself and other users' lists stay as
// they are.
Reply removePackRoute(StickerStandin::State& s, const std::string& user,
                      const nlohmann::json& body) {
  const std::int64_t id = idIn(body, "id");
  if (!s.inList(user, id)) return refused("表情包不在列表中");
  if (s.ownPack(user, id)) return refused("自己的表情包请使用删除");
  auto& l = s.listOf(user);
  l.erase(std::remove(l.begin(), l.end(), id), l.end());
  return stickerOk();
}

Reply deletePackRoute(StickerStandin::State& s, const std::string& user,
                      const nlohmann::json& body) {
  const std::int64_t id = idIn(body, "id");
  if (!s.ownPack(user, id)) return refused("只能删除自己创建的表情包");
  s.packs.erase(id);
  // The id has to leave every user's list along with the pack, or listing would look up a pack
  // that is gone.
  for (auto& [u, l] : s.lists) l.erase(std::remove(l.begin(), l.end(), id), l.end());
  return stickerOk();
}

Reply renamePackRoute(StickerStandin::State& s, const std::string& user,
                      const nlohmann::json& body) {
  StandinStickerPack* p = s.ownPack(user, idIn(body, "id"));
  const std::string name = textIn(body, "name");
  if (!p) return refused("只能修改自己创建的表情包");
  if (name.empty()) return refused("名称不能为空");
  p->name = name;
  return stickerOk();
}

Reply addStickerRoute(StickerStandin::State& s, const std::string& user,
                      const nlohmann::json& body) {
  StandinStickerPack* p = s.ownPack(user, idIn(body, "stickerPackId"));
  const std::string name = textIn(body, "name");
  const std::string url = textIn(body, "url");
  if (!p) return refused("只能向自己的表情包添加表情");
  if (name.empty() || url.empty()) return refused("参数错误");
  // Checked before adding: a pack of 199 accepts one more, a pack of 200 does not.
  if (static_cast<int>(p->stickers.size()) >= kStandinStickerLimit) {
    return refused("表情包已满200个表情");
  }
  // With an object store, the url must be the key of an object already in it, so the upload comes
  // before this request.
  if (s.store && !s.store->objects().count(url)) return refused("表情文件不存在");
  p->stickers.push_back({s.nextSticker++, name, url});
  return stickerOk();
}

Reply renameStickerRoute(StickerStandin::State& s, const std::string& user,
                         const nlohmann::json& body) {
  StandinStickerPack* in = nullptr;
  StandinSticker* sticker = s.findOwnSticker(user, idIn(body, "id"), &in);
  const std::string name = textIn(body, "name");
  if (!sticker) return refused("表情不存在");
  if (name.empty()) return refused("名称不能为空");
  sticker->name = name;
  return stickerOk();
}

// The search both proves ownership and yields the pack to erase from; `in` is valid only because
// the sticker was found.
Reply removeStickerRoute(StickerStandin::State& s, const std::string& user,
                         const nlohmann::json& body) {
  StandinStickerPack* in = nullptr;
  const std::int64_t id = idIn(body, "id");
  if (!s.findOwnSticker(user, id, &in)) return refused("表情不存在");
  in->stickers.erase(std::remove_if(in->stickers.begin(), in->stickers.end(),
                                    [id](const StandinSticker& x) { return x.id == id; }),
                     in->stickers.end());
  return stickerOk();
}

}  // namespace

StickerStandin::StickerStandin(StandinService& service, StandinObjectStore* store,
                               std::string defaultUser)
    : state_(std::make_shared<State>()) {
  state_->store = store;
  state_->defaultUser = std::move(defaultUser);
  const std::pair<const char*, StickerRoute> routes[] = {
      {"v1/sticker/list", listRoute},
      {"v1/sticker/detail", detailRoute},
      {"v1/sticker/add", addRoute},
      {"v1/sticker/sort", sortRoute},
      {"v1/sticker/create-pack", createRoute},
      {"v1/sticker/import-pack", importRoute},
      {"v1/sticker/remove-sticker-pack", removePackRoute},
      {"v1/sticker/delete-pack", deletePackRoute},
      {"v1/sticker/rename-pack", renamePackRoute},
      {"v1/sticker/add-sticker", addStickerRoute},
      {"v1/sticker/rename-sticker", renameStickerRoute},
      {"v1/sticker/remove-sticker", removeStickerRoute},
  };
  // Handlers hold the state weakly, so they do not keep it alive after this object is destroyed;
  // requests arriving later get a 404. The lock() in the handler holds the state for the length of
  // one call.
  std::weak_ptr<State> weak = state_;
  for (const auto& [path, route] : routes) {
    service.on("POST", path, [weak, route = route](const RecordedRequest& r) {
      auto s = weak.lock();
      if (!s) return Reply{404, "text/plain", ""};
      try {
        return route(*s, s->userOf(r), stickerBodyOf(r));
      } catch (const std::exception&) {
        return refused("参数错误");
      }
    });
  }
}

// Drops the lasting reference to the state. The handlers stay registered with the service but find
// nothing to lock.
StickerStandin::~StickerStandin() = default;

void StickerStandin::setUserOfToken(const std::string& token, const std::string& userId) {
  state_->users[token] = userId;
}

void StickerStandin::setUserResolver(std::function<std::string(const std::string&)> resolver) {
  state_->resolver = std::move(resolver);
}

void StickerStandin::setNickname(const std::string& userId, const std::string& nickname) {
  state_->nicknames[userId] = nickname;
}

// Goes through the same create() as the routes but without their checks, so an empty name, more
// than 200 stickers or urls absent from the store are accepted.
std::int64_t StickerStandin::addPack(const std::string& name, const std::string& createBy,
                                     const std::vector<StandinSticker>& stickers) {
  return state_->create(name, createBy, stickers);
}

std::int64_t StickerStandin::addPackOf(const std::string& name, const std::string& createBy,
                                       int count, const std::string& keyPrefix) {
  std::vector<StandinSticker> stickers;
  for (int i = 1; i <= count; ++i) {
    // Id 0 asks create() to number the sticker. Only the url is made up here; nothing is put in
    // the object store under it.
    stickers.push_back({0, "表情" + std::to_string(i), keyPrefix + std::to_string(i) + ".png"});
  }
  return addPack(name, createBy, stickers);
}

// Does nothing if the pack is already listed. The id is not checked, so it must belong to an
// existing pack, or listing this user's packs will throw.
void StickerStandin::addToList(const std::string& userId, std::int64_t packId) {
  if (!state_->inList(userId, packId)) state_->listOf(userId).push_back(packId);
}

// Returns copies, which later requests do not alter. It uses find() rather than State::listOf() so
// that asking about an unknown user adds no list.
std::vector<StandinStickerPack> StickerStandin::listOf(const std::string& userId) const {
  std::vector<StandinStickerPack> out;
  auto it = state_->lists.find(userId);
  if (it == state_->lists.end()) return out;
  for (std::int64_t id : it->second) out.push_back(state_->packs.at(id));
  return out;
}

// Points at the stored pack itself, so later changes show through it; it dangles once the pack is
// deleted.
const StandinStickerPack* StickerStandin::pack(std::int64_t packId) const {
  auto it = state_->packs.find(packId);
  return it == state_->packs.end() ? nullptr : &it->second;
}

// Imported bytes outlast their pack, as no route erases them; importing the same key again
// overwrites those under the same names.
std::string StickerStandin::importedBytes(const std::string& key) const {
  auto it = state_->imported.find(key);
  return it == state_->imported.end() ? "" : it->second;
}

}  // namespace standin
