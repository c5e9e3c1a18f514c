// RichMessageText's runs: links, the chat's slash commands, emoji and plain text; the runs
// give back the text. The first line of the input holds the command names.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "features/chat/views/rich_message_text_spans.h"
#include "support/fuzz_support.h"
#include "support/markup_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string input = fuzz::bytesOf(data, size);
  const std::size_t newline = input.find('\n');
  std::vector<std::string> names;
  std::string text = input;
  if (newline != std::string::npos) {
    std::istringstream words(input.substr(0, newline));
    for (std::string w; words >> w;) names.push_back(w);
    text = input.substr(newline + 1);
  }
  const auto spans = chat::buildMessageSpans(text, names);
  std::string joined;
  for (const auto& s : spans) {
    joined += s.text;
    if (s.kind == chat::MessageSpan::Kind::command) {
      fuzz::check(!s.command.empty() && s.command[0] == '/', "a command without its slash");
    }
  }
  if (fuzz::isUtf8(text)) {
    fuzz::check(joined == text, "the runs do not give back the text");
  } else {
    // Broken UTF-8 must not reach the label as it came.
    fuzz::check(fuzz::isUtf8(joined), "the runs of broken text are not UTF-8");
  }
  (void)chat::isEmojiCluster(text);
  // Streamed text: the input cut in two.
  const std::string head = text.substr(0, text.size() / 2);
  auto tail = chat::appendedTail(head, text);
  if (text.size() > head.size()) {
    fuzz::check(tail && head + *tail == text, "an appended text gives no tail");
  } else {
    fuzz::check(!tail, "a text that did not grow gives a tail");
  }
  return 0;
}
