/*
 * Turns a message into its content widget by looking up a builder for its content type in one
 * shared map. buildMessageContent() decodes the button list and hands it to the builder found, or
 * falls back to the unsupported notice. setContentView() edits the same map, so a change affects
 * views built afterwards, not those already on screen.
 */
#include "features/chat/views/message_content.h"

#include <gtkmm/widget.h>

#include <map>
#include <utility>

#include "core/models/message_item.h"
#include "features/chat/views/message_buttons.h"
#include "features/chat/views/post_row.h"
#include "features/chat/views/sticker_row.h"
#include "features/chat/views/text_bubble.h"
#include "features/chat/views/tip_row.h"

namespace chat {

namespace {

// Of the three builders here, only this one passes the buttons on; the others leave the parameter
// unnamed to fit the common signature.
Gtk::Widget* textView(core::Container& container, const core::MessageItem& message,
                      const nlohmann::json& buttons) {
  return Gtk::make_managed<TextMessageBubble>(container, message, buttons);
}

Gtk::Widget* postView(core::Container& container, const core::MessageItem& message,
                      const nlohmann::json&) {
  const proto::Content& c = message.content;
  return buildPostCard(container, c.postcontent(), c.posttitle(), c.postcontenttype(), c.postid(),
                       message);
}

Gtk::Widget* stickerView(core::Container& container, const core::MessageItem& message,
                         const nlohmann::json&) {
  const proto::Content& c = message.content;
  return buildStickerMessage(container, c.imageurl(), message.position, c, c.imagewidth(),
                             c.imageheight(), message);
}

// Every type with a bubble. Image, Markdown, file, form, HTML, video, audio, the two call
// records and agent cards join as their bubbles are built.
std::map<proto::ContentType, ContentViewBuilder>& table() {
  // Created on first use, so a setContentView() call during static initialisation elsewhere still
  // finds it ready.
  static std::map<proto::ContentType, ContentViewBuilder> views{
      {proto::CONTENT_TYPE_TEXT, &textView},
      {proto::CONTENT_TYPE_POST, &postView},
      {proto::CONTENT_TYPE_EXPRESSION, &stickerView},
  };
  return views;
}

}  // namespace

void setContentView(proto::ContentType type, ContentViewBuilder builder) {
  if (builder) {
    table()[type] = std::move(builder);
  } else {
    // Erased rather than stored empty: hasContentView() counts keys, and calling an empty
    // std::function throws.
    table().erase(type);
  }
}

bool hasContentView(proto::ContentType type) { return table().count(type) != 0; }

Gtk::Widget* buildMessageContent(core::Container& container, const core::MessageItem& message) {
  const auto found = table().find(message.contentType);
  if (found == table().end()) return buildUnsupportedContent();
  const nlohmann::json buttons = decodeMessageButtons(message.content.buttons());
  return found->second(container, message, buttons);
}

}  // namespace chat
