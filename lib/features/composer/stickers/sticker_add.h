// Adding picked files to a pack, one after the other: checks, upload under "sticker/",
// then v1/sticker/add-sticker; every refused file leaves one entry in the report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/composer/stickers/sticker_pickers.h"

namespace composer {

inline constexpr std::int64_t kStickerFileMaxBytes = 2097152;
inline constexpr std::size_t kStickerFileNameChars = 10;
inline constexpr std::size_t kStickerErrorChars = 60;

struct AddStickersOutcome {
  int successCount = 0;
  std::string report;  // entries, each ending with "；"
};

// The first `count` code points of valid UTF-8 `text` (never half a sequence).
std::string firstCodePoints(const std::string& text, std::size_t count);
// The name of a sticker from its file name: without the part from the last ".", at most
// 10 code points.
std::string stickerNameOfFile(const std::string& fileName);
// "sticker/" + the file's digest and extension; fails with files::FileReadError.
core::Task<std::string> stickerKeyForFile(std::string path);

// Non-local items are skipped without an entry.
core::Task<AddStickersOutcome> addStickerFiles(std::vector<PickedItem> items, std::int64_t packId);
// The toast of a run: "成功添加 N 个表情" (and "。" + the report), or the failure text.
std::string addStickersToastText(const AddStickersOutcome& outcome);

}  // namespace composer
