// BotBoardView: the bot board strip of a group or bot chat. Collapsed, a small "看板" tab
// that hangs from the top edge of the message list; expanded, the board of a bot chat (its
// first board only) or a group's tab row with the chosen board: the content (text, Markdown
// or HTML, at most 180 high, selectable, the raw text copied from the selection menu), its
// age and the collapse button. Follows the chat's app::botBoardProvider holder; a chat
// without boards shows nothing (the view stays hidden). Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <string>

#include "core/proto/enums.pb.h"
#include "core/proto/realtime.pb.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace bots {

inline constexpr char kBoardWord[] = "看板";
inline constexpr char kCopyMarkdownSource[] = "复制Markdown原文";
inline constexpr char kCopyHtmlSource[] = "复制HTML原文";
inline constexpr char kBoardTooOld[] = "版本过低，请更新到最新版本查看";
inline constexpr int kBoardContentMaxHeight = 180;

class BotBoardView : public Gtk::Box {
 public:
  // `onExpanded` runs after the collapsed tab has expanded the strip (the chat page closes
  // the LLM parameter panel with it).
  BotBoardView(core::Container& container, std::string chatId, proto::ChatType chatType,
               std::function<void()> onExpanded = {});

  enum class Form { nothing, bar, botPanel, groupPanel };
  Form form() const { return form_; }

 protected:
  void on_show() override;

 private:
  void rebuild();
  Gtk::Widget* buildBar();
  Gtk::Widget* buildTabs(const std::vector<proto::BotBoardMessage>& boards, int selected);
  Gtk::Widget* buildPanel(const proto::BotBoardMessage& board);
  Gtk::Widget* buildContent(const proto::BotBoardMessage& board);

  core::Container& container_;
  std::string chatId_;
  proto::ChatType chatType_;
  std::function<void()> onExpanded_;
  Form form_ = Form::nothing;
  core::Subscription sub_;
};

// The word with an arrow (an icon name) that the collapsed tabs and the collapse buttons show.
Gtk::Box* wordWithArrow(const std::string& word, const char* icon);
// The small tab of a collapsed strip or panel over the message list's top edge: `word` and a
// downward arrow on rounded lower corners with a soft shadow; named `word` for assistive
// technologies.
Gtk::Button* collapsedTab(const std::string& word, const std::string& tooltip);

// The raw-copy entry of a board's selection menu: every selectable label under `root` gets
// `title` after its own items; it puts `raw` on the clipboard and shows "复制成功".
void addRawCopyEntry(Gtk::Widget& root, const std::string& title, const std::string& raw);

}  // namespace bots
