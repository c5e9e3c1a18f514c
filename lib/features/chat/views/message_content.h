// The content view of a message row, chosen by the message's content type from one table.
// Types whose bubble is not built yet show the unsupported-content notice; a later bubble
// takes its place with setContentView (the tip type never reaches the table: it is a row
// of its own). Main loop only.
//
//   Gtk::Widget* view = chat::buildMessageContent(container, message);
//   chat::setContentView(proto::CONTENT_TYPE_IMAGE, &buildImageBubble);
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/proto/enums.pb.h"

namespace Gtk {
class Widget;
}

namespace core {
class Container;
struct MessageItem;
}  // namespace core

namespace chat {

// Builds the managed content view of a message; `buttons` is its decoded bot-button list.
using ContentViewBuilder = std::function<Gtk::Widget*(
    core::Container& container, const core::MessageItem& message, const nlohmann::json& buttons)>;

// The view of `type` from now on (an empty builder: back to the unsupported notice).
void setContentView(proto::ContentType type, ContentViewBuilder builder);
// True when `type` has a view of its own in the table.
bool hasContentView(proto::ContentType type);

// The content view of `message` by its content type; any type without a view in the table
// (unknown numbers included) gives buildUnsupportedContent().
Gtk::Widget* buildMessageContent(core::Container& container, const core::MessageItem& message);

}  // namespace chat
