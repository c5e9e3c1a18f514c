// The sticker pack requests of the service (JSON client). Each gives the answer body, or ""
// after logging a failed request, so that the caller's decoding fails and its error path
// runs.
#pragma once

#include <cstdint>
#include <string>

#include "core/async/task.h"

namespace composer {

inline constexpr char kStickerListPath[] = "v1/sticker/list";
inline constexpr char kStickerDetailPath[] = "v1/sticker/detail";
inline constexpr char kStickerAddPackPath[] = "v1/sticker/add";
inline constexpr char kStickerSortPath[] = "v1/sticker/sort";
inline constexpr char kStickerCreatePackPath[] = "v1/sticker/create-pack";
inline constexpr char kStickerImportPackPath[] = "v1/sticker/import-pack";
inline constexpr char kStickerRemovePackPath[] = "v1/sticker/remove-sticker-pack";
inline constexpr char kStickerDeletePackPath[] = "v1/sticker/delete-pack";
inline constexpr char kStickerRenamePackPath[] = "v1/sticker/rename-pack";
inline constexpr char kStickerAddStickerPath[] = "v1/sticker/add-sticker";
inline constexpr char kStickerRenameStickerPath[] = "v1/sticker/rename-sticker";
inline constexpr char kStickerRemoveStickerPath[] = "v1/sticker/remove-sticker";

core::Task<std::string> listStickerPacks();
core::Task<std::string> getStickerDetail(std::int64_t packId);
core::Task<std::string> addStickerPack(std::int64_t packId);
// `sort`: the compact JSON array of sortArrayText().
core::Task<std::string> sortStickerPacks(std::string sort);
core::Task<std::string> createStickerPack(std::string name);
core::Task<std::string> importStickerPack(std::string name, std::string fileKey);
core::Task<std::string> removeStickerPack(std::int64_t packId);
core::Task<std::string> deleteStickerPack(std::int64_t packId);
core::Task<std::string> renameStickerPack(std::int64_t packId, std::string name);
core::Task<std::string> addSticker(std::string name, std::string url, std::int64_t packId);
core::Task<std::string> renameSticker(std::int64_t stickerId, std::string name);
core::Task<std::string> removeSticker(std::int64_t stickerId);

}  // namespace composer
