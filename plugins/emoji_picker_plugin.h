// The emoji picker's platform part: which emojis the colour emoji font can draw.
//   channel "emoji_picker", method "displayableEmojis": arguments a list of emoji texts;
//   answers the ones the font covers, in the given order.
// The font is the one fontconfig matches for "emoji" with colour glyphs; its character set
// is read once, and every emoji's answer is kept for the next call. A machine without a
// colour emoji font covers none.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine.h"

typedef struct _FcCharSet FcCharSet;

namespace plugins {

inline constexpr const char* kEmojiPickerChannel = "emoji_picker";
inline constexpr const char* kDisplayableEmojisMethod = "displayableEmojis";

// Every code point of `emoji` but the joiners and variation selectors is in `charset`.
bool charsetCoversEmoji(const FcCharSet* charset, const std::string& emoji);

class EmojiPickerPlugin {
 public:
  explicit EmojiPickerPlugin(std::shared_ptr<engine::Messenger> messenger);
  ~EmojiPickerPlugin();

  std::vector<std::string> displayable(const std::vector<std::string>& emojis);

 private:
  const FcCharSet* emojiCharset();

  engine::MethodChannel channel_;
  bool looked_ = false;
  FcCharSet* charset_ = nullptr;
  std::unordered_map<std::string, bool> answers_;
};

void emojiPickerPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
