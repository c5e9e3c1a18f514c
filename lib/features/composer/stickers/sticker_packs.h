// The user's sticker packs: the records, the one list of the application and its reload.
//
//   auto list = app::appContainer().get(composer::stickerPackListProvider);
//   co_await list->reloadStickerPacks();     // never fails; "网络错误" on a refused answer
//   bool added = list->isStickerPackAdded(42);
//
// The list is empty until first reloaded (the expression panel, the pack dialogs) and is
// discarded at sign-out. Main loop only.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace composer {

struct StickerItem {
  std::int64_t id = 0;
  std::string name;
  std::string url;  // object key, relative; may be empty
  bool operator==(const StickerItem&) const = default;
};

struct StickerPack {
  std::int64_t id = 0;
  std::string name;
  std::string cover;     // the first non-empty sticker url, or ""
  std::string createBy;  // "" when the service omits it
  std::vector<StickerItem> stickers;
  bool operator==(const StickerPack&) const = default;
};

inline constexpr char kStickerNetworkError[] = "网络错误";
inline constexpr int kStickerPackLimit = 200;

// One entry of data.stickerPacks; throws on a missing or mistyped required field.
StickerPack stickerPackFromJson(const nlohmann::json& record);
// Whether the pack is the signed-in user's own.
bool isOwnStickerPack(const StickerPack& pack);
// The `sort` text of a reorder: [{"id":"<id>","sort":"<n - position>"}, ...], compact.
std::string sortArrayText(const std::vector<StickerPack>& packs);

using StickerPackList = std::vector<StickerPack>;

// The packs of a list answer; none (nullopt) for an answer whose code is not the whole
// number 1. A body that is no JSON object, or a record that does not fit, throws
// nlohmann::json::exception.
std::optional<StickerPackList> readStickerPackList(const std::string& body);

class StickerPackListNotifier : public core::Notifier<StickerPackList> {
 public:
  StickerPackListNotifier();

  // Asks the service for the list and replaces the state; ends when done, never throws.
  core::Task<void> reloadStickerPacks();
  // The same, started and not waited for; it ends with the notifier.
  void startReload();
  bool isStickerPackAdded(std::int64_t packId) const;
  // The pack with `packId` in the current list, or null.
  const StickerPack* findPack(std::int64_t packId) const;
  // A local reorder, shown until the next reload replaces it.
  void showOrder(StickerPackList packs) { setState(std::move(packs)); }
};

extern const core::Provider<StickerPackListNotifier> stickerPackListProvider;

}  // namespace composer
