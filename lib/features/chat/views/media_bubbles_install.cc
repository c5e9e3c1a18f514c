/*
 * Connects five content types to the functions that build their bubbles, so the code showing a
 * message can go by its content type without knowing the bubble classes.
 */
#include "features/chat/views/media_bubbles_install.h"

#include "core/models/message_item.h"
#include "features/chat/views/file_message_bubble.h"
#include "features/chat/views/html_message_bubble.h"
#include "features/chat/views/image_message_bubble.h"
#include "features/chat/views/markdown_message_bubble.h"
#include "features/chat/views/message_content.h"

namespace chat {

// Has to run before messages of these types are to be shown with these bubbles. A new bubble class
// needs an entry here as well.
void installMediaBubbles() {
  setContentView(proto::CONTENT_TYPE_FILE,
                 [](core::Container& c, const core::MessageItem& m, const nlohmann::json&) {
                   // The file bubble is built by a function from the container and message alone;
                   // the buttons argument is left unnamed because it is not passed on.
                   return buildFileMessageBubble(c, m);
                 });
  setContentView(proto::CONTENT_TYPE_IMAGE,
                 [](core::Container& c, const core::MessageItem& m, const nlohmann::json& b) {
                   // The widget is managed, so the container it is packed into takes over its
                   // lifetime.
                   return Gtk::make_managed<ImageMessageBubble>(c, m, b);
                 });
  setContentView(proto::CONTENT_TYPE_VIDEO,
                 [](core::Container& c, const core::MessageItem& m, const nlohmann::json& b) {
                   return Gtk::make_managed<VideoMessageBubble>(c, m, b);
                 });
  setContentView(proto::CONTENT_TYPE_HTML,
                 [](core::Container& c, const core::MessageItem& m, const nlohmann::json& b) {
                   return Gtk::make_managed<HtmlMessageBubble>(c, m, b);
                 });
  setContentView(proto::CONTENT_TYPE_MARKDOWN,
                 [](core::Container& c, const core::MessageItem& m, const nlohmann::json& b) {
                   return Gtk::make_managed<MarkdownMessageBubble>(c, m, b);
                 });
}

}  // namespace chat
