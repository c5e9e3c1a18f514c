// Agent message text through the text-stream parser: any bytes, cut anywhere, give the
// same messages in the same order and texts that join to the same text as the whole, and
// what waits is never more than the text given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "features/agent_cards/a2ui/text_stream.h"
#include "support/fuzz_support.h"

namespace {

struct Outcome {
  std::string text;
  std::vector<std::string> messages;  // JSON of each message, "!" for an error
};

void collect(Outcome& out, const std::vector<a2ui::StreamEvent>& events) {
  for (const auto& e : events) {
    switch (e.kind) {
      case a2ui::StreamEvent::Kind::text:
        out.text += e.text;
        break;
      case a2ui::StreamEvent::Kind::message:
        out.messages.push_back(std::to_string(out.text.size()) + ":" + e.message.toJson().dump());
        break;
      case a2ui::StreamEvent::Kind::error:
        out.messages.push_back(std::to_string(out.text.size()) + ":!");
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  if (size < 2) return 0;
  // The first two bytes choose the cuts.
  const std::string text = fuzz::bytesOf(data + 2, size - 2);
  const std::size_t a = data[0] % (text.size() + 1);
  const std::size_t b = a + data[1] % (text.size() - a + 1);

  a2ui::TextStreamParser whole;
  Outcome one;
  collect(one, whole.add(text));

  a2ui::TextStreamParser pieces;
  Outcome three;
  collect(three, pieces.add(text.substr(0, a)));
  collect(three, pieces.add(text.substr(a, b - a)));
  collect(three, pieces.add(text.substr(b)));

  fuzz::check(one.text == three.text, "cuts change the text of a message");
  fuzz::check(one.messages == three.messages, "cuts change the messages of a text");
  fuzz::check(whole.pending() == pieces.pending(), "cuts change what waits");
  fuzz::check(whole.pending().size() <= text.size(), "more waits than was given");
  return 0;
}
