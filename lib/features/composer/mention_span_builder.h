// MentionSpanBuilder: what the composer shows for its text, as a tree of spans. Mention
// tokens ("@" + name + "(" + id + ") ") show as "@name " and delete as a whole; emoji
// grapheme clusters get a larger font. The send reads the message text and the mentioned
// users from the same spans.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "features/composer/mention_text_controller.h"

namespace composer {

struct SpanStyle {
  std::optional<double> fontSize{};
  std::optional<std::string> color{};  // a palette colour, "#RRGGBB"
  bool operator==(const SpanStyle&) const = default;
};

struct Span {
  enum class Kind { text, emoji, mention };
  Kind kind = Kind::text;
  std::string text{};  // a mention's display text
  std::optional<SpanStyle> style{};
  std::vector<Span> children{};  // text spans only
  int start = 0;                 // offset of the first character in the controller's text
  // Mentions only:
  std::string actualText{};
  int end = 0;
  bool deleteAll = false;
  std::string userId{};  // empty when the token has no id
  bool operator==(const Span&) const = default;
};

class MentionSpanBuilder {
 public:
  explicit MentionSpanBuilder(std::string mentionColor = "#1F2329")
      : mentionColor_(std::move(mentionColor)) {}
  // The recorded mentions give their tokens; the text around them is parsed.
  Span build(const std::u32string& text, const std::optional<SpanStyle>& style = std::nullopt,
             const std::vector<MentionRange>& recorded = {}) const;
  Span build(const MentionTextController& controller,
             const std::optional<SpanStyle>& style = std::nullopt) const {
    return build(controller.chars(), style, controller.mentions());
  }

 private:
  std::string mentionColor_;
};

// Every mention token of the text: the recorded ones and those parsed around them.
std::vector<MentionRange> mentionTokens(const std::u32string& text,
                                        const std::vector<MentionRange>& recorded);

// The leaves of a span tree in text order.
std::vector<const Span*> leafSpans(const Span& root);

// Text and mentioned user ids of a message built from the composer text.
struct ComposedMessage {
  std::string text;
  std::vector<std::string> mentionedUserIds;  // one per token, repeats kept
};
ComposedMessage composeMessage(const Span& root);

// Whether one grapheme cluster shows as an emoji.
bool isEmojiCluster(std::u32string_view cluster);

}  // namespace composer
