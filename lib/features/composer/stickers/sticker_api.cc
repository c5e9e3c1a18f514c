/*
 * Builds the JSON body for each sticker and sticker pack request and posts it to that request's
 * path. The public functions pass through postSticker and return the raw answer text, leaving the
 * decoding and the answer code to the caller. They are not coroutines themselves: each builds its
 * body at the call and returns the task.
 */
#include "features/composer/stickers/sticker_api.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/quiet_post.h"

namespace composer {

namespace {

// Path and body are taken by value, so the coroutine frame owns them and the callers' locals may
// end before the request does.
core::Task<std::string> postSticker(std::string path, nlohmann::ordered_json body) {
  auto request = core::postJsonOrEmpty(std::move(path), std::move(body));
  co_return co_await std::move(request);
}

// The same "id" field carries a pack id or a sticker id; only the path tells the server which is
// meant.
nlohmann::ordered_json idBody(std::int64_t id) {
  nlohmann::ordered_json body;
  body["id"] = id;
  return body;
}

}  // namespace

core::Task<std::string> listStickerPacks() {
  // An explicit object is needed because a default-constructed JSON value is null and would be
  // written as null, not {}.
  return postSticker(kStickerListPath, nlohmann::ordered_json::object());
}

core::Task<std::string> getStickerDetail(std::int64_t packId) {
  return postSticker(kStickerDetailPath, idBody(packId));
}

core::Task<std::string> addStickerPack(std::int64_t packId) {
  return postSticker(kStickerAddPackPath, idBody(packId));
}

core::Task<std::string> sortStickerPacks(std::string sort) {
  nlohmann::ordered_json body;
  body["sort"] = std::move(sort);
  return postSticker(kStickerSortPath, std::move(body));
}

core::Task<std::string> createStickerPack(std::string name) {
  nlohmann::ordered_json body;
  body["name"] = std::move(name);
  return postSticker(kStickerCreatePackPath, std::move(body));
}

core::Task<std::string> importStickerPack(std::string name, std::string fileKey) {
  nlohmann::ordered_json body;
  body["name"] = std::move(name);
  body["fileKey"] = std::move(fileKey);
  return postSticker(kStickerImportPackPath, std::move(body));
}

core::Task<std::string> removeStickerPack(std::int64_t packId) {
  return postSticker(kStickerRemovePackPath, idBody(packId));
}

core::Task<std::string> deleteStickerPack(std::int64_t packId) {
  return postSticker(kStickerDeletePackPath, idBody(packId));
}

core::Task<std::string> renameStickerPack(std::int64_t packId, std::string name) {
  // ordered_json keeps the insertion order, so pack 7 renamed to "cats" is written as
  // {"id":7,"name":"cats"}.
  nlohmann::ordered_json body = idBody(packId);
  body["name"] = std::move(name);
  return postSticker(kStickerRenamePackPath, std::move(body));
}

core::Task<std::string> addSticker(std::string name, std::string url, std::int64_t packId) {
  nlohmann::ordered_json body;
  body["name"] = std::move(name);
  // addStickerFiles passes the upload key here, "sticker/" and the rest, not a full web address.
  body["url"] = std::move(url);
  body["stickerPackId"] = packId;
  return postSticker(kStickerAddStickerPath, std::move(body));
}

core::Task<std::string> renameSticker(std::int64_t stickerId, std::string name) {
  nlohmann::ordered_json body = idBody(stickerId);
  body["name"] = std::move(name);
  return postSticker(kStickerRenameStickerPath, std::move(body));
}

core::Task<std::string> removeSticker(std::int64_t stickerId) {
  return postSticker(kStickerRemoveStickerPath, idBody(stickerId));
}

}  // namespace composer
