/*
 * Cuts a growing text into plain text, decoded messages and errors. Input collects in pending_,
 * and add() works on its front: it finds the next brace or fence, sends off the text before it,
 * then tries to complete the block or object found there. A finished stretch becomes events first
 * and is removed with consume() afterwards. The offsets and the scanner count from the front of
 * pending_, so consume() resets them together. What cannot be settled yet stays for the next call.
 */
#include "features/agent_cards/a2ui/text_stream.h"

#include <algorithm>
#include <array>

#include "core/text/json_text.h"

namespace a2ui {

namespace {

constexpr std::string_view kFence = "```";
constexpr std::string_view kOpenMarker = "<a2ui_message>";
constexpr std::string_view kCloseMarker = "</a2ui_message>";
constexpr std::string_view kJsonWord = "json";

bool allSpace(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

// Length of the longest tail of `s` that is a proper start of a fence or a marker.
std::size_t heldTail(std::string_view s) {
  // Each word is tried from its length less one downwards, and no further than the best tail found
  // so far. For "abc<a2" the tail "<a2" starts the open marker, so 3 is returned; for "abc" it is
  // 0.
  std::size_t held = 0;
  for (std::string_view word : {kFence, kOpenMarker, kCloseMarker}) {
    for (std::size_t n = std::min(word.size() - 1, s.size()); n > held; --n) {
      if (s.substr(s.size() - n) == word.substr(0, n)) {
        held = n;
        break;
      }
    }
  }
  return held;
}

}  // namespace

std::string withoutMarkers(std::string_view text) {
  std::string out(text);
  for (std::string_view marker : {kOpenMarker, kCloseMarker}) {
    // The search goes on from the place of the erased marker, so one that directly followed it is
    // found too.
    for (std::size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at)) {
      out.erase(at, marker.size());
    }
  }
  return out;
}

void TextStreamParser::consume(std::size_t n) {
  pending_.erase(0, n);
  scanFrom_ = 0;
  object_.reset();
  fenceSearchFrom_ = 0;
}

void TextStreamParser::emitText(std::vector<StreamEvent>& out, std::string_view text) {
  std::string cleaned = withoutMarkers(text);
  // Text made of markers alone gives no event and leaves afterMessage_ as it was.
  if (cleaned.empty()) return;
  if (!out.empty() && out.back().kind == StreamEvent::Kind::text) {
    out.back().text += cleaned;
  } else {
    out.push_back(StreamEvent{.kind = StreamEvent::Kind::text, .text = std::move(cleaned)});
  }
  if (!allSpace(out.back().text)) afterMessage_ = false;
}

void TextStreamParser::emitValue(std::vector<StreamEvent>& out, const nlohmann::json& value) {
  if (!looksLikeMessage(value)) {
    emitText(out, core::dumpJson(value));
    return;
  }
  std::string why;
  if (auto message = decodeMessage(value, &why)) {
    out.push_back(StreamEvent{.kind = StreamEvent::Kind::message, .message = std::move(*message)});
  } else {
    out.push_back(StreamEvent{.kind = StreamEvent::Kind::error, .text = why, .json = value});
  }
  // Set for an invalid message too, so white space after it waits just as after a valid one.
  afterMessage_ = true;
}

void TextStreamParser::emitJson(std::vector<StreamEvent>& out, std::string_view source,
                                std::string_view json) {
  const nlohmann::json value = core::parseJson(json);
  if (value.is_discarded()) {
    emitText(out, source);
  } else if (value.is_object()) {
    emitValue(out, value);
  } else if (value.is_array()) {
    for (const auto& element : value) {
      if (element.is_object()) emitValue(out, element);
    }
  }
}

std::size_t TextStreamParser::nextCandidate(std::size_t from) const {
  const std::size_t brace = pending_.find('{', from);
  const std::size_t fence = pending_.find(kFence, from);
  return std::min(brace, fence);
}

std::vector<StreamEvent> TextStreamParser::add(std::string_view piece) {
  std::vector<StreamEvent> out;
  pending_.append(piece);
  while (!pending_.empty()) {
    const std::size_t at = nextCandidate(scanFrom_);
    if (at == std::string::npos) {
      // Plain text to the end, but for a tail that may still become a fence or marker.
      const std::size_t keep = heldTail(pending_);
      const std::string_view text = std::string_view(pending_).substr(0, pending_.size() - keep);
      if (afterMessage_ && allSpace(text)) {
        // The white space stays in pending_, and the next call searches only behind it.
        scanFrom_ = text.size();
        break;
      }
      emitText(out, text);
      consume(text.size());
      break;
    }
    if (at > 0) {
      // Text before the candidate; white space alone after a message is dropped.
      const std::string_view before = std::string_view(pending_).substr(0, at);
      if (!(afterMessage_ && allSpace(before))) emitText(out, before);
      consume(at);
      continue;
    }
    if (pending_.compare(0, kFence.size(), kFence) == 0) {
      // Starting at 3 at the earliest keeps the opening fence from being taken for the closing
      // one.
      const std::size_t searchFrom = std::max(fenceSearchFrom_, kFence.size());
      const std::size_t close = pending_.find(kFence, searchFrom);
      if (close == std::string::npos) {
        // The closing fence may start in the last two bytes.
        fenceSearchFrom_ = std::max(kFence.size(), pending_.size() - std::min<std::size_t>(
                                                                         pending_.size(), 2));
        break;
      }
      std::string_view inner = std::string_view(pending_).substr(kFence.size(), close - kFence.size());
      if (inner.substr(0, kJsonWord.size()) == kJsonWord) inner.remove_prefix(kJsonWord.size());
      const std::size_t blockEnd = close + kFence.size();
      // Both views point into pending_, so the events must be made before consume() erases the
      // block.
      emitJson(out, std::string_view(pending_).substr(0, blockEnd), inner);
      consume(blockEnd);
      continue;
    }
    // A bare object at the start.
    if (!object_) object_.emplace();
    // The scanner gets the whole of pending_ again, which only grows at its end while object_ is
    // set.
    const auto result = object_->feed(pending_);
    if (result == JsonPrefixScanner::Result::needMore) break;
    if (result == JsonPrefixScanner::Result::invalid) {
      // Not JSON: the brace is text, and scanning goes on after it.
      object_.reset();
      scanFrom_ = 1;
      // The search starts at 1 to pass the refused brace. If "{x} {" is refused, the next brace is
      // at 4 and "{x} " leaves as text.
      const std::size_t next = nextCandidate(1);
      if (next == std::string::npos) {
        const std::size_t keep = heldTail(pending_);
        emitText(out, std::string_view(pending_).substr(0, pending_.size() - keep));
        consume(pending_.size() - keep);
        break;
      }
      emitText(out, std::string_view(pending_).substr(0, next));
      consume(next);
      continue;
    }
    const std::size_t end = object_->end();
    const std::string_view source = std::string_view(pending_).substr(0, end);
    emitJson(out, source, source);
    consume(end);
  }
  return out;
}

}  // namespace a2ui
