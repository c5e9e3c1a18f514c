// The post card: a community post shared into the chat, with its preview and the
// "查看详情" row that lays the post page over the home frame.
#pragma once

#include <gtkmm/box.h>

#include <string>

#include "core/models/message_item.h"

namespace core {
class Container;
}

namespace ui {
class TapArea;
}

namespace chat {

class PostContentPreview;

inline constexpr char kPostDetailText[] = "查看详情";
inline constexpr int kPostCardMaxWidth = 360;

class PostCard : public Gtk::Box {
 public:
  PostCard(core::Container& container, const std::string& postContent, const std::string& postTitle,
           const std::string& postContentType, const std::string& postId);

  PostContentPreview& preview() { return *preview_; }
  ui::TapArea& detailLink() { return *link_; }

 private:
  PostContentPreview* preview_ = nullptr;
  ui::TapArea* link_ = nullptr;
};

// The card inside the message menu; an empty box while no chat is open.
Gtk::Widget* buildPostCard(core::Container& container, const std::string& postContent,
                           const std::string& postTitle, const std::string& postContentType,
                           const std::string& postId, const core::MessageItem& message);

// Opens the post page for a post id in decimal. An empty id, or one that is not a whole
// number, opens nothing.
void openPostDetail(core::Container& container, const std::string& postId);

}  // namespace chat
