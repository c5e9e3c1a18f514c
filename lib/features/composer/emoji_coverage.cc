/*
 * Keeps one process-wide answer about which emoji can be drawn and filters the picker's data by
 * it. loadEmojiCoverage fills the answer, emojiDisplayable reads it, and expressionPickerState
 * applies that test to each category. A picker state built before the load finishes is unfiltered
 * and has to be built again to drop anything.
 */
#include "features/composer/emoji_coverage.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "core/channels/platform_channel.h"
#include "core/log/log.h"

namespace composer {

namespace {

struct EmojiCoverage {
  // Separate from `covered`, so that a failed query also counts as settled and is not repeated.
  bool known = false;
  // None: the plugin could not tell, so nothing is left out.
  std::optional<std::unordered_set<std::string>> covered;
};

EmojiCoverage& emojiCoverage() {
  static EmojiCoverage coverage;
  return coverage;
}

}  // namespace

bool emojiCoverageKnown() { return emojiCoverage().known; }

bool emojiDisplayable(const std::string& emoji) {
  const auto& c = emojiCoverage();
  // Leaves an emoji out only when a set was received and lacks it.
  return !c.known || !c.covered || c.covered->contains(emoji);
}

core::Task<void> loadEmojiCoverage() {
  if (emojiCoverage().known) co_return;
  engine::ValueList asked;
  for (const auto& category : ui::emojiTableCategories()) {
    for (const auto& e : category.emojis) asked.emplace_back(e);
  }
  std::string channel = kEmojiPickerChannel;
  std::string method = kDisplayableEmojisMethod;
  engine::Value arguments(std::move(asked));
  std::optional<std::unordered_set<std::string>> covered;
  try {
    engine::Value answer =
        co_await core::invokePlatform(std::move(channel), std::move(method), std::move(arguments));
    std::unordered_set<std::string> set;
    if (answer.isList()) {
      for (const auto& v : answer.asList()) {
        if (v.isString()) set.insert(v.asString());
      }
    }
    covered = std::move(set);
  } catch (const std::exception& e) {
    core::appLog(std::string("emoji coverage unknown: ") + e.what());
  }
  // Written only after the await, on success and failure alike; until then each emoji counts as
  // displayable.
  emojiCoverage().known = true;
  emojiCoverage().covered = std::move(covered);
}

ui::EmojiPickerState expressionPickerState() {
  ui::EmojiPickerState state = ui::EmojiPickerState::load();
  for (auto& category : state.categories) {
    std::erase_if(category.emojis, [](const std::string& e) { return !emojiDisplayable(e); });
  }
  return state;
}

void resetEmojiCoverage() { emojiCoverage() = {}; }

}  // namespace composer
