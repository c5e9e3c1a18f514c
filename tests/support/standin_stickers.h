// The stand-in's sticker pack endpoints (v1/sticker/*), with one list of packs per user and
// the packs themselves shared between users, as the service keeps them:
//   list, detail, add (another user's pack), sort, create-pack, import-pack, remove-sticker-
//   pack (another user's), delete-pack, rename-pack, add-sticker, rename-sticker and
//   remove-sticker (own packs only).
// import-pack reads the archive its `fileKey` names from the object store (libzip) and makes
// one sticker of each image in it; add-sticker wants its `url` stored there. Requests are
// told apart by their token; tokens not named by setUserOfToken() belong to defaultUser.
// The state lives as long as the handlers, so the object may go away first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace standin {

class StandinService;
class StandinObjectStore;

struct StandinSticker {
  std::int64_t id = 0;
  std::string name;
  std::string url;
};

struct StandinStickerPack {
  std::int64_t id = 0;
  std::string name;
  std::string createBy;
  std::vector<StandinSticker> stickers;
};

class StickerStandin {
 public:
  // `store`: where uploads are looked for (null: add-sticker takes any url, import fails).
  StickerStandin(StandinService& service, StandinObjectStore* store,
                 std::string defaultUser = "u-me");
  ~StickerStandin();
  StickerStandin(const StickerStandin&) = delete;
  StickerStandin& operator=(const StickerStandin&) = delete;

  void setUserOfToken(const std::string& token, const std::string& userId);
  // For the tokens setUserOfToken() does not name (the demo's accounts).
  void setUserResolver(std::function<std::string(const std::string& token)> resolver);
  // The name the detail answer gives for a user ("" or unset: the id).
  void setNickname(const std::string& userId, const std::string& nickname);

  // A pack made by `createBy`, first in its creator's list; its id.
  std::int64_t addPack(const std::string& name, const std::string& createBy,
                       const std::vector<StandinSticker>& stickers = {});
  // `count` stickers named "表情N" with keys "<keyPrefix>N.png".
  std::int64_t addPackOf(const std::string& name, const std::string& createBy, int count,
                         const std::string& keyPrefix = "sticker/t");
  // Puts another user's pack at the end of `userId`'s list.
  void addToList(const std::string& userId, std::int64_t packId);

  // A user's list in order, and one pack.
  std::vector<StandinStickerPack> listOf(const std::string& userId) const;
  const StandinStickerPack* pack(std::int64_t packId) const;
  // The bytes of an imported sticker, under its key; "" when unknown.
  std::string importedBytes(const std::string& key) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
