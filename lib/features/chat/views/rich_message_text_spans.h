// How a text message's text is cut into runs: web and app links, the slash commands of the
// chat's bots, emoji (each on its own, drawn larger) and plain text between them. No GTK.
//
//   for (const chat::MessageSpan& s : chat::buildMessageSpans("试试 /help 😀", {"help"})) ...
//
// Concatenated, the spans' texts give back the text.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace chat {

struct MessageSpan {
  enum class Kind { plain, link, command, emoji };
  Kind kind = Kind::plain;
  std::string text;
  // A command's word: "/" and the name, without the whitespace the span may start with.
  std::string command;
  bool operator==(const MessageSpan&) const = default;
};

// `commandNames` are the chat's instruction names without the slash, matched in list order
// and without regard to case; a command ends before whitespace or at the end of the text.
std::vector<MessageSpan> buildMessageSpans(const std::string& text,
                                           const std::vector<std::string>& commandNames);

// True for a user-perceived character shown as an emoji: no text-style selector U+FE0E, and
// an emoji-style selector U+FE0F, a keycap, or a character of emoji presentation.
bool isEmojiCluster(const std::string& cluster);

// Streamed text of an agent-UI message: the part of `newText` to feed on, or none when the
// text did not grow by appending to `oldText`.
std::optional<std::string> appendedTail(const std::string& oldText, const std::string& newText);

}  // namespace chat
