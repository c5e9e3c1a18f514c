// AgentCardBubble: the state of one agent card (a message of content type 14). It feeds
// the message text, and later what was appended to it, through the runtime's text-stream
// parser and keeps the card's items in step: runs of text and surfaces of its own surface
// controller, top to bottom.
//
//   auto card = std::make_shared<agent_cards::AgentCardBubble>(message.content.text());
//   card->attachAgentSurfaces();            // the text is parsed once this loop turn is over
//   auto sub = card->listen([&](const agent_cards::CardChange& c) { redraw(c); });
//   card->onAgentMessageUpdated(newText);   // a streamed piece
//
// Text is appended to the open text item as it comes (white space included; white space
// alone never opens an item), so a card reads the same however its text was cut. After
// release() nothing is parsed or told any more. Main loop only.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/state/subscription.h"
#include "features/agent_cards/a2ui/a2ui_log.h"
#include "features/agent_cards/agent_catalog.h"
#include "features/agent_cards/a2ui/listeners.h"
#include "features/agent_cards/a2ui/surface_controller.h"
#include "features/agent_cards/a2ui/text_stream.h"

namespace agent_cards {

struct AgentCardItem {
  std::optional<std::string> text;       // a text item
  std::optional<std::string> surfaceId;  // a surface item
  bool operator==(const AgentCardItem&) const = default;
};

// What changed in a card: items added, removed or rebuilt (structure), or the text of the
// item at `index` grew.
struct CardChange {
  enum class Kind { structure, textAppended };
  Kind kind = Kind::structure;
  std::size_t index = 0;
};

// An item's text as shown: trimmed of white space at both ends.
std::string shownText(const AgentCardItem& item);


class AgentCardBubble : public std::enable_shared_from_this<AgentCardBubble> {
 public:
  explicit AgentCardBubble(std::string text);
  ~AgentCardBubble();
  AgentCardBubble(const AgentCardBubble&) = delete;
  AgentCardBubble& operator=(const AgentCardBubble&) = delete;

  // Set-up: the log hook, the controller, the stream; the text is parsed after this turn.
  void attachAgentSurfaces();
  // The message now reads `newText`: a text that begins with what was fed feeds its rest.
  void onAgentMessageUpdated(const std::string& newText);
  void onAgentStreamEvent(const a2ui::StreamEvent& event);
  void handleAgentMessage(const a2ui::Message& message);
  void addSurfaceItem(const std::string& surfaceId);
  void appendTextItem(const std::string& chunk);
  static void agentLogHook(a2ui::LogLevel level, const std::string& text);

  // Parses what was added to the stream now rather than after this turn (benchmarks).
  void flushStream();
  // Ends the card: the stream stops, nothing is told any more.
  void release();
  bool released() const { return released_; }

  const std::vector<AgentCardItem>& items() const { return items_; }
  std::optional<std::size_t> openTextItem() const { return openText_; }
  const std::set<std::string>& knownSurfaceIds() const { return knownSurfaces_; }
  a2ui::SurfaceController& controller() { return *controller_; }
  // The message text fed to the stream so far.
  const std::string& fedText() const { return fed_; }

  core::Subscription listen(std::function<void(const CardChange&)> fn);
  // Who hears the card's actions (the report); unset: they are only logged.
  void setSubmitHandler(std::function<void(const a2ui::SubmitEvent&)> handler) {
    submitHandler_ = std::move(handler);
  }

 private:
  void addToStream(std::string piece);
  void drainStream();
  void changed(CardChange change);

  std::string initialText_;
  std::string fed_;
  std::unique_ptr<a2ui::SurfaceController> controller_;
  a2ui::TextStreamParser parser_;
  std::vector<std::string> queued_;  // pieces added but not parsed yet
  bool drainPosted_ = false;
  std::vector<AgentCardItem> items_;
  std::optional<std::size_t> openText_;
  std::set<std::string> knownSurfaces_;
  core::Subscription submitSub_;
  a2ui::Listeners<CardChange> listeners_;
  bool released_ = false;
  std::function<void(const a2ui::SubmitEvent&)> submitHandler_;
};

}  // namespace agent_cards
