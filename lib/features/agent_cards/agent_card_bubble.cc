/*
 * Turns an agent message that grows over time into a list of text and surface items. New text is
 * queued, parsed in a later step of the main loop, and the resulting events change items_ or go to
 * the surface controller; listeners hear of each change to the list. attachAgentSurfaces() has to
 * come first, as updates are ignored until the controller exists. Once released_ is set, no
 * further events are handled and no listener is told.
 */
#include "features/agent_cards/agent_card_bubble.h"

#include <algorithm>
#include <utility>

#include "core/async/main_context.h"
#include "core/log/log.h"

namespace agent_cards {

namespace {

constexpr char kAgentLogTag[] = "A2UI";

bool isBlank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

}  // namespace

std::string shownText(const AgentCardItem& item) {
  // The conditional yields a temporary string, which the const reference keeps alive to the end of
  // the function.
  const std::string& text = item.text ? *item.text : std::string();
  const char* space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(space);
  // For "  hi " first is 2 and last is 3, so two characters are taken.
  return text.substr(first, last - first + 1);
}


AgentCardBubble::AgentCardBubble(std::string text) : initialText_(std::move(text)) {}

AgentCardBubble::~AgentCardBubble() { released_ = true; }

void AgentCardBubble::agentLogHook(a2ui::LogLevel level, const std::string& text) {
  core::appLog(std::string("[") + kAgentLogTag + "-" + a2ui::levelName(level) + "] " + text);
}

void AgentCardBubble::attachAgentSurfaces() {
  // A second call does nothing, so the initial text is fed once.
  if (controller_) return;
  a2ui::setLogHook(&AgentCardBubble::agentLogHook);
  controller_ = std::make_unique<a2ui::SurfaceController>(
      std::vector<a2ui::Catalog>{buildAgentCatalog()});
  submitSub_ = controller_->listenSubmit([this](const a2ui::SubmitEvent& e) {
    if (released_) return;
    if (submitHandler_) submitHandler_(e);
    else a2ui::log(a2ui::LogLevel::info, "action " + e.name + " on " + e.surfaceId);
  });
  // Comes last because the text may be parsed at once, and its messages need the controller.
  addToStream(std::exchange(initialText_, {}));
}

void AgentCardBubble::onAgentMessageUpdated(const std::string& newText) {
  if (released_ || !controller_) return;
  if (newText == fed_ || newText.size() <= fed_.size()) return;
  // newText is the whole message so far, and only what follows fed_ is new: after "Hel", "Hello"
  // feeds "lo". A text that is not longer, or does not begin with fed_, is ignored.
  if (newText.compare(0, fed_.size(), fed_) != 0) return;
  addToStream(newText.substr(fed_.size()));
}

void AgentCardBubble::addToStream(std::string piece) {
  fed_ += piece;
  queued_.push_back(std::move(piece));
  // One posted drain takes the whole queue, so pieces added before it runs need no post of their
  // own.
  if (drainPosted_) return;
  drainPosted_ = true;
  // Asynchronous, as a stream: events come after the current step of the loop.
  std::weak_ptr<AgentCardBubble> weak = weak_from_this();
  if (weak.expired()) {
    // Not held by a shared_ptr: nothing could keep it alive until later, so parse now.
    drainStream();
    return;
  }
  // The weak pointer does not prolong the bubble's life while the call waits; the locked one holds
  // it during the drain.
  core::postToMain([weak] {
    if (auto self = weak.lock()) self->drainStream();
  });
}

// Parses the queue now. A drain already posted still runs later and finds only what was added
// since.
void AgentCardBubble::flushStream() { drainStream(); }

void AgentCardBubble::drainStream() {
  // Cleared before parsing, so that a piece added by a listener during the drain gets a drain of
  // its own.
  drainPosted_ = false;
  if (released_) return;
  auto pieces = std::exchange(queued_, {});
  for (const auto& piece : pieces) {
    for (const auto& event : parser_.add(piece)) {
      // Checked for each event, since handling the previous one may have led a listener to release
      // the bubble.
      if (released_) return;
      onAgentStreamEvent(event);
    }
  }
}

void AgentCardBubble::onAgentStreamEvent(const a2ui::StreamEvent& event) {
  switch (event.kind) {
    case a2ui::StreamEvent::Kind::text:
      // White space alone only continues an open item: it never starts one.
      if (!openText_ && isBlank(event.text)) return;
      appendTextItem(event.text);
      return;
    case a2ui::StreamEvent::Kind::message:
      handleAgentMessage(event.message);
      return;
    case a2ui::StreamEvent::Kind::error:
      a2ui::log(a2ui::LogLevel::warning, "invalid message dropped: " + event.text);
      return;
  }
}

void AgentCardBubble::handleAgentMessage(const a2ui::Message& message) {
  using a2ui::MessageKind;
  switch (message.kind) {
    case MessageKind::createSurface:
      addSurfaceItem(message.surfaceId);
      controller_->handleMessage(message);
      return;
    case MessageKind::updateComponents:
      // Components for a surface not yet known create it first, with the basic catalog's message,
      // and give it an item.
      if (!knownSurfaces_.count(message.surfaceId)) {
        controller_->handleMessage(a2ui::basicCreateSurface(message.surfaceId));
        addSurfaceItem(message.surfaceId);
      }
      controller_->handleMessage(message);
      return;
    case MessageKind::updateDataModel:
      // The bound views follow the data model themselves.
      controller_->handleMessage(message);
      return;
    case MessageKind::deleteSurface: {
      controller_->handleMessage(message);
      const auto before = items_.size();
      std::erase_if(items_, [&](const AgentCardItem& item) {
        return item.surfaceId && *item.surfaceId == message.surfaceId;
      });
      // Forgetting the id lets a later message with the same one add a new item.
      knownSurfaces_.erase(message.surfaceId);
      if (openText_) {
        // The open item keeps being the open one; only its place moves.
        openText_.reset();
        // The open item is the last text in the list, so searching from the end finds it. With a
        // surface at 0 and the open text at 1, deleting the surface moves the text to 0.
        for (std::size_t i = items_.size(); i-- > 0;) {
          if (items_[i].text) {
            openText_ = i;
            break;
          }
        }
      }
      if (items_.size() != before) changed({CardChange::Kind::structure, 0});
      return;
    }
  }
}

void AgentCardBubble::addSurfaceItem(const std::string& surfaceId) {
  // A surface has one item at most: a repeated id changes neither the list nor the open text.
  if (!knownSurfaces_.insert(surfaceId).second) return;
  items_.push_back(AgentCardItem{.surfaceId = surfaceId});
  // Closing the open text makes later text start a new item below the surface.
  openText_.reset();
  changed({CardChange::Kind::structure, items_.size() - 1});
}

void AgentCardBubble::appendTextItem(const std::string& chunk) {
  if (!openText_) {
    items_.push_back(AgentCardItem{.text = std::string()});
    openText_ = items_.size() - 1;
    *items_[*openText_].text += chunk;
    // Sent after the text is in place, so listeners find the new item already filled.
    changed({CardChange::Kind::structure, *openText_});
    return;
  }
  *items_[*openText_].text += chunk;
  changed({CardChange::Kind::textAppended, *openText_});
}

void AgentCardBubble::release() {
  if (released_) return;
  released_ = true;
  // A drain that is already posted may still run, but it returns at its check of released_.
  queued_.clear();
  submitSub_.reset();
}

core::Subscription AgentCardBubble::listen(std::function<void(const CardChange&)> fn) {
  return listeners_.add(std::move(fn));
}

void AgentCardBubble::changed(CardChange change) {
  if (!released_) listeners_.notify(change);
}

}  // namespace agent_cards
