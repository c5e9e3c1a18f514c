#include "features/composer/stickers/sticker_packs.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "features/composer/stickers/sticker_api.h"

namespace composer {

const core::Provider<StickerPackListNotifier> stickerPackListProvider{
    "stickerPackListProvider",
    [](core::Container&) { return core::makeHolder<StickerPackListNotifier>(); }};

StickerPack stickerPackFromJson(const nlohmann::json& record) {
  StickerPack pack;
  for (const auto& item : record.at("stickerItems")) {
    StickerItem sticker;
    sticker.id = item.at("id").get<std::int64_t>();
    sticker.name = item.at("name").get<std::string>();
    sticker.url = item.at("url").get<std::string>();
    if (pack.cover.empty() && !sticker.url.empty()) pack.cover = sticker.url;
    pack.stickers.push_back(std::move(sticker));
  }
  pack.id = record.at("id").get<std::int64_t>();
  pack.name = record.at("name").get<std::string>();
  if (auto it = record.find("createBy"); it != record.end() && !it->is_null()) {
    pack.createBy = it->is_string() ? it->get<std::string>() : it->dump();
  }
  return pack;
}

bool isOwnStickerPack(const StickerPack& pack) {
  return !pack.createBy.empty() && pack.createBy == core::currentUser.userid();
}

std::string sortArrayText(const std::vector<StickerPack>& packs) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  const auto count = static_cast<std::int64_t>(packs.size());
  for (std::int64_t i = 0; i < count; ++i) {
    nlohmann::ordered_json entry;
    entry["id"] = std::to_string(packs[static_cast<std::size_t>(i)].id);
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
  if (disposed()) co_return;
  try {
    const nlohmann::json answer = nlohmann::json::parse(body);
    if (answer.value("code", 0) != 1) {
      app::showToast(kStickerNetworkError);
      co_return;
    }
    StickerPackList packs;
    for (const auto& record : answer.at("data").at("stickerPacks")) {
      packs.push_back(stickerPackFromJson(record));
    }
    setState(std::move(packs));
  } catch (const std::exception& e) {
    core::appLog(std::string("sticker pack list error: ") + e.what());
  }
}

void StickerPackListNotifier::startReload() { spawn(reloadStickerPacks()); }

bool StickerPackListNotifier::isStickerPackAdded(std::int64_t packId) const {
  return findPack(packId) != nullptr;
}

const StickerPack* StickerPackListNotifier::findPack(std::int64_t packId) const {
  for (const auto& pack : state()) {
    if (pack.id == packId) return &pack;
  }
  return nullptr;
}

}  // namespace composer
