/*
 * Takes picked files one at a time from a local path to a sticker entry in a pack, and words the
 * result for a toast. addStickerFiles checks the size, derives name and key, uploads the file and
 * then registers the key through addSticker. Each file ends as a success counted, an entry in the
 * report or a silent skip. addStickersToastText turns the count and the report into one message.
 */
#include "features/composer/stickers/sticker_add.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/log/log.h"
#include "core/text/json_text.h"
#include "features/composer/stickers/sticker_api.h"
#include "features/files/upload_key.h"
#include "features/files/upload_service.h"

namespace composer {

namespace {

constexpr char kStickerKeyPrefix[] = "sticker/";
constexpr double kBytesPerMiB = 1048576.0;

// A file that cannot be examined counts as 0 bytes and so passes the size check; the key step,
// which reads the file, then reports the failure.
std::int64_t localFileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::int64_t>(info.st_size);
}

std::string validUtf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = fixed;
  g_free(fixed);
  return out;
}

// The dots come on top of the limit: a text of 61 code points becomes its first 60 and "...".
std::string errorEntryText(const std::string& what) {
  const std::string text = validUtf8(what);
  if (g_utf8_strlen(text.data(), static_cast<gssize>(text.size())) <=
      static_cast<glong>(kStickerErrorChars)) {
    return text;
  }
  return firstCodePoints(text, kStickerErrorChars) + "...";
}

// Two decimals of binary megabytes: 2621440 bytes are shown as 2.50.
std::string tooLargeEntry(const std::string& name, std::int64_t size) {
  char mib[32];
  std::snprintf(mib, sizeof mib, "%.2f", static_cast<double>(size) / kBytesPerMiB);
  return name + "：超过2MB（当前" + mib + "MB），表情文件需小于2MB；";
}

}  // namespace

// Counts code points, not bytes: two of "表情包" give "表情", which is 6 bytes. A shorter text comes
// back whole.
std::string firstCodePoints(const std::string& text, std::size_t count) {
  const std::string valid = validUtf8(text);
  const char* p = valid.data();
  const char* end = p + valid.size();
  for (std::size_t i = 0; i < count && p < end; ++i) p = g_utf8_next_char(p);
  return std::string(valid.data(), std::min(p, end));
}

// Only the last dot counts: "cat.v2.gif" gives "cat.v2", a name without a dot stays whole, and
// ".gif" gives an empty name.
std::string stickerNameOfFile(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  return firstCodePoints(stem, kStickerFileNameChars);
}

core::Task<std::string> stickerKeyForFile(std::string path) {
  auto keying = files::uploadKeyForFile(std::move(path));
  std::string key = co_await std::move(keying);
  co_return kStickerKeyPrefix + key;
}

core::Task<AddStickersOutcome> addStickerFiles(std::vector<PickedItem> items, std::int64_t packId) {
  AddStickersOutcome outcome;
  for (const PickedItem& item : items) {
    const std::optional<std::string> path = files::pathOfDroppedItem(item.uri);
    if (!path) continue;
    const std::int64_t size = localFileSize(*path);
    // A file of exactly 2097152 bytes is still accepted.
    if (size > kStickerFileMaxBytes) {
      outcome.report += tooLargeEntry(item.name, size);
      continue;
    }
    const std::string name = stickerNameOfFile(item.name);
    // The try block sits inside the loop so that a failing file adds its entry and the remaining
    // files still run.
    try {
      auto keying = stickerKeyForFile(*path);
      const std::string key = co_await std::move(keying);
      auto upload = files::UploadService::uploadSticker(*path, key);
      co_await std::move(upload);
      // Registration waits for the upload to finish, so the pack is not given a key whose upload
      // threw.
      auto adding = addSticker(name, key, packId);
      const std::string body = co_await std::move(adding);
      const nlohmann::json answer = core::parseJson(body);
      if (answer.is_discarded()) throw std::runtime_error("the answer is not JSON");
      if (core::requireAnswerCode(answer) == 1) {
        ++outcome.successCount;
      } else {
        outcome.report += item.name + "：" + answer.value("msg", std::string()) + "；";
      }
    } catch (const std::exception& e) {
      core::appLog(std::string("add sticker error: ") + e.what());
      outcome.report += item.name + "：" + errorEntryText(e.what()) + "；";
    }
  }
  co_return outcome;
}

std::string addStickersToastText(const AddStickersOutcome& outcome) {
  // With no success, an empty report means that there were no items or that all were skipped,
  // hence the general text.
  if (outcome.successCount == 0) {
    return outcome.report.empty() ? "添加失败，请重试" : "添加失败。" + outcome.report;
  }
  std::string text = "成功添加 " + std::to_string(outcome.successCount) + " 个表情";
  if (!outcome.report.empty()) text += "。" + outcome.report;
  return text;
}

}  // namespace composer
