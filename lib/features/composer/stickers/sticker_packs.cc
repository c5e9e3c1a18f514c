/*
 * Turns the service's list answer into sticker packs and keeps them as the state of one notifier.
 * reloadStickerPacks() awaits the body, readStickerPackList() checks it and builds each pack
 * through stickerPackFromJson(), and setState() then swaps in the finished list as a whole.
 * Decoding errors travel as exceptions up to the reload, which logs them and leaves the old list
 * in place. The lookups read the current state and send no request.
 */
#include "features/composer/stickers/sticker_packs.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/text/json_text.h"
#include "features/composer/stickers/sticker_api.h"

namespace composer {

const core::Provider<StickerPackListNotifier> stickerPackListProvider{
    "stickerPackListProvider",
    [](core::Container&) { return core::makeHolder<StickerPackListNotifier>(); }};

namespace {

// A member that must be a whole number: a float is refused like any other wrong type, since
// converting one out of range is undefined.
std::int64_t wholeNumberAt(const nlohmann::json& record, const char* key) {
  const nlohmann::json& value = record.at(key);
  if (!value.is_number_integer()) {
    throw nlohmann::json::type_error::create(302, std::string(key) + " is not a whole number",
                                             &value);
  }
  return value.get<std::int64_t>();
}

}  // namespace

StickerPack stickerPackFromJson(const nlohmann::json& record) {
  StickerPack pack;
  for (const auto& item : record.at("stickerItems")) {
    StickerItem sticker;
    sticker.id = wholeNumberAt(item, "id");
    sticker.name = item.at("name").get<std::string>();
    sticker.url = item.at("url").get<std::string>();
    // Copied before the push below moves the sticker's strings away.
    if (pack.cover.empty() && !sticker.url.empty()) pack.cover = sticker.url;
    pack.stickers.push_back(std::move(sticker));
  }
  pack.id = wholeNumberAt(record, "id");
  pack.name = record.at("name").get<std::string>();
  // Missing and null both leave createBy empty. A string is taken without its quotes and a number
  // through dump(), so "42" and 42 both become the text 42 and can be compared with a user id.
  if (auto it = record.find("createBy"); it != record.end() && !it->is_null()) {
    pack.createBy = it->is_string() ? it->get<std::string>() : it->dump();
  }
  return pack;
}

std::optional<StickerPackList> readStickerPackList(const std::string& body) {
  const nlohmann::json answer = core::parseJson(body);
  if (!answer.is_object()) {
    throw nlohmann::json::type_error::create(306, "the answer is no JSON object", &answer);
  }
  // Only the whole number 1 is success: no float or wider number that an int cast turns into 1.
  const auto code = answer.find("code");
  if (code == answer.end() || !code->is_number_integer() || *code != 1) return std::nullopt;
  StickerPackList packs;
  for (const auto& record : answer.at("data").at("stickerPacks")) {
    packs.push_back(stickerPackFromJson(record));
  }
  return packs;
}

bool isOwnStickerPack(const StickerPack& pack) {
  // Without the first test, a pack with no creator would count as the user's own while the user id
  // is empty.
  return !pack.createBy.empty() && pack.createBy == core::currentUser.userid();
}

std::string sortArrayText(const std::vector<StickerPack>& packs) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  const auto count = static_cast<std::int64_t>(packs.size());
  for (std::int64_t i = 0; i < count; ++i) {
    nlohmann::ordered_json entry;
    entry["id"] = std::to_string(packs[static_cast<std::size_t>(i)].id);
    // The first pack gets the highest number: three packs are sent with 3, 2 and 1.
    entry["sort"] = std::to_string(count - i);
    array.push_back(std::move(entry));
  }
  return array.dump();
}

StickerPackListNotifier::StickerPackListNotifier()
    : Notifier(StickerPackList{}, "sticker pack list disposed") {}

core::Task<void> StickerPackListNotifier::reloadStickerPacks() {
  auto request = listStickerPacks();
  const std::string body = co_await std::move(request);
  // The notifier can be disposed during the wait, and a late answer must not set its state.
  if (disposed()) co_return;
  try {
    std::optional<StickerPackList> packs = readStickerPackList(body);
    if (!packs) {
      app::showToast(kStickerNetworkError);
      co_return;
    }
    setState(std::move(*packs));
  } catch (const std::exception& e) {
    core::appLog(std::string("sticker pack list error: ") + e.what());
  }
}

void StickerPackListNotifier::startReload() { spawn(reloadStickerPacks()); }

bool StickerPackListNotifier::isStickerPackAdded(std::int64_t packId) const {
  return findPack(packId) != nullptr;
}

// The pointer leads into the current state, so it must not be kept across a wait or a state
// change.
const StickerPack* StickerPackListNotifier::findPack(std::int64_t packId) const {
  for (const auto& pack : state()) {
    if (pack.id == packId) return &pack;
  }
  return nullptr;
}

}  // namespace composer
