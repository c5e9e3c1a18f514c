// ReplyText: a reply's text. With a reply prefix it reads "回复 " + "@nickname" (the
// highlight style, a link with a hand cursor) + "：" + the text; otherwise the content as
// it is. A click on the highlighted name runs onTap (nothing when there is none).
#pragma once

#include <gtkmm/label.h>

#include <functional>
#include <string>

#include "features/community/comment_replies_prefix.h"
#include "ui/text/text_style.h"

namespace community {

// The highlight of reply names, fixed in both themes.
inline constexpr ui::Argb kReplyHighlightColor = 0xFF7D5CF1;

class ReplyText : public Gtk::Label {
 public:
  ReplyText(const std::string& content, ui::TextStyle normalStyle, ui::TextStyle highlightStyle,
            std::function<void()> onTap = {});

  void setContent(const std::string& content);
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  const ReplyPrefix& prefix() const { return prefix_; }
  bool hasNameLink() const { return prefix_.userId && !prefix_.userId->empty(); }
  // What a click on the name does (tests, keyboard activation).
  void tapName();

 protected:
  // The text always takes the width its row gives it and wraps there: its own width request
  // would lay it out once unwrapped and once broken after every character, on every bind.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  ui::TextStyle normal_;
  ui::TextStyle highlight_;
  std::function<void()> onTap_;
  ReplyPrefix prefix_;
};

}  // namespace community
