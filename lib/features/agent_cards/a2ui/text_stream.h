// TextStreamParser: splits the text of an agent message, as it grows, into plain-text
// events and A2UI message events.
//
//   a2ui::TextStreamParser parser;
//   for (const a2ui::StreamEvent& e : parser.add(piece)) route(e);
//
// Recognised, leftmost first: a fenced block (three backquotes, optionally the word json,
// the JSON, three backquotes) and a bare JSON object starting at "{". Their JSON decodes to
// one message (an object) or one per object (an array); an object meant as a message that
// is not a valid one is an error event; an object without message keys is text (its JSON);
// JSON that does not decode is text as written. The markers <a2ui_message> and
// </a2ui_message> are removed from text. The parser works through the pending text until
// nothing complete is left, and keeps only what may still change meaning: an unfinished
// block or object (while it can still become JSON), and a tail that may still become three
// backquotes or a marker. White space alone right after a message waits, and is dropped
// when a message follows it. Whatever the cuts between pieces, the events carry the same
// messages in the same order and texts that join to the same text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/agent_cards/a2ui/json_prefix.h"
#include "features/agent_cards/a2ui/messages.h"

namespace a2ui {

struct StreamEvent {
  enum class Kind { text, message, error };
  Kind kind = Kind::text;
  std::string text;      // text: the plain text; error: the reason
  Message message;       // message
  nlohmann::json json;   // error: the object that is not a valid message
};

class TextStreamParser {
 public:
  // The events of `piece` appended to what is pending.
  std::vector<StreamEvent> add(std::string_view piece);
  // What waits for more input.
  const std::string& pending() const { return pending_; }

 private:
  void emitText(std::vector<StreamEvent>& out, std::string_view text);
  void emitJson(std::vector<StreamEvent>& out, std::string_view source, std::string_view json);
  void emitValue(std::vector<StreamEvent>& out, const nlohmann::json& value);
  void consume(std::size_t n);
  // Position of the next "{" or fence at or after `from`, npos when none.
  std::size_t nextCandidate(std::size_t from) const;

  std::string pending_;
  bool afterMessage_ = false;
  // Bytes before this offset hold no candidate (already looked at).
  std::size_t scanFrom_ = 0;
  // The bare object pending at offset 0, read so far.
  std::optional<JsonPrefixScanner> object_;
  // Where to look for the closing fence of a block pending at offset 0.
  std::size_t fenceSearchFrom_ = 0;
};

// Removes the two markers from `text`.
std::string withoutMarkers(std::string_view text);

}  // namespace a2ui
