// The body of a post by its content type, shared by the chat's post cards and the post
// page: 1 plain text, 2 Markdown, 3 none, 4 HTML, anything else the "too old" notice.
// Bodies come from other users: the HTML and Markdown views load only web and data:image/
// pictures, and links go through the given handler.
#pragma once

#include <functional>
#include <string>

namespace Gtk {
class Widget;
}

namespace chat {

inline constexpr char kUnsupportedPostBody[] = "版本过旧，不支持文章格式。";

struct PostBodyOptions {
  // Plain text as linkified text (links underlined) instead of a selectable label.
  bool linkifyPlainText = false;
  // A plain-text link; Markdown and HTML links too unless richLink is set.
  std::function<void(const std::string& url)> onLink;
  std::function<void(const std::string& url)> richLink;
  // The CSS class of the plain and notice texts.
  std::string textClass = "post-preview-text";
};

// A managed widget, or null for type 3 (no renderer for rich text here).
Gtk::Widget* buildPostBody(const std::string& content, int contentType,
                           const PostBodyOptions& options);

}  // namespace chat
