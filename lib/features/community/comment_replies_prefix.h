// The prefix of a reply that answers another reply: "回复 @[" id ":" nickname "]：" and then
// the reply's own text. The id is at least one character without ":" or "]"; the nickname
// ends at the first "]："; the text may span lines.
#pragma once

#include <optional>
#include <string>

namespace community {

struct ReplyPrefix {
  std::optional<std::string> userId;
  std::optional<std::string> nickname;
  std::string text;  // the whole input when there is no prefix
  bool operator==(const ReplyPrefix&) const = default;
};

ReplyPrefix parseReplyPrefix(const std::string& text);
std::string formatReplyPrefix(const std::string& userId, const std::string& nickname);

}  // namespace community
