/*
 * Draws the board strip of one chat from the state of a holder looked up by chat id. The
 * constructor subscribes to that holder, and each change throws the widgets away and builds them
 * again for one of the four forms, so the widgets keep no state of their own. The buttons act on a
 * holder instead of on the widgets, and a change of the view's own holder comes back through the
 * subscription. The free functions at the top also serve collapsed tabs and copy menus outside
 * this view.
 */
#include "features/bots/views/bot_board_view.h"

#include <gtkmm.h>

#include <memory>
#include <utility>
#include <vector>

#include "app/links/link_opener.h"
#include "app/neighbours/bot_boards.h"
#include "app/toast/toast.h"
#include "core/state/container.h"
#include "features/bots/bot_board.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/format/dates.h"
#include "ui/platform/clipboard.h"
#include "ui/text/html_view.h"
#include "ui/text/markdown_view.h"
#include "ui/theme/palette.h"

namespace bots {

namespace {

constexpr char kBoardCopied[] = "复制成功";
constexpr int kBoardBarRadius = 8;

// The palette argument goes unused: the colours are @ names that GTK looks up when it applies the
// sheet.
std::string botBoardCss(const ui::AppPalette&) {
  std::string css;
  // The order is top left, top right, bottom right, bottom left, so 0 0 8px 8px rounds only the
  // lower corners and the tab sits flush with the edge above.
  css += ".bot-board-bar { background-color: @surface; border-radius: 0 0 " +
         std::to_string(kBoardBarRadius) +
         "px " + std::to_string(kBoardBarRadius) +
         "px; box-shadow: 0 1px 6px alpha(black, 0.18); margin: 0 0 6px 0;"
         " padding: 1px 10px 3px 10px; border: none; min-height: 0; }\n";
  css += ".bot-board-bar label, .bot-board-bar image { color: @accent; font-size: 12px; }\n";
  css += ".bot-board-strip { background-color: @surface; }\n";
  css += ".bot-board-tabs { padding: 4px 8px 0 8px; }\n";
  css += "button.bot-board-tab { border: none; box-shadow: none; background: none;"
         " padding: 4px 6px; min-height: 0; }\n";
  css += "button.bot-board-tab label { font-size: 12px; color: @textPrimary; }\n";
  css += "button.bot-board-tab.selected label { color: @accent; }\n";
  css += ".bot-board-content { padding: 6px 12px 0 12px; }\n";
  css += ".bot-board-text { font-size: 14px; color: @textPrimary; }\n";
  css += ".bot-board-footer { padding: 0 8px 2px 12px; }\n";
  css += ".bot-board-time { font-size: 12px; color: @textHint; }\n";
  css += "button.bot-board-collapse { border: none; box-shadow: none; background: none;"
         " padding: 2px 6px; min-height: 0; }\n";
  css += "button.bot-board-collapse label, button.bot-board-collapse image { font-size: 12px;"
         " color: @accent; }\n";
  return css;
}

// Asked while a body is being built, so a body gets the mode in force at that rebuild.
bool boardDark() { return ui::appliedPaletteMode() == ui::ChatThemeMode::dark; }

// Takes the text by value, because the coroutine may still run when the menu that started it has
// closed. The toast depends on the copy's result: a failed copy shows nothing.
core::Task<void> copyBoardSource(std::string raw) {
  auto copy = ui::copyText(std::move(raw));
  if (co_await std::move(copy)) app::showToast(kBoardCopied);
}

// Walks the widget tree depth first and appends to `out`. Labels that cannot be selected are
// passed over, as the copy entry belongs in the menu of a text selection.
void collectSelectableLabels(Gtk::Widget& w, std::vector<Gtk::Label*>& out) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&w); label && label->get_selectable()) {
    out.push_back(label);
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    for (Gtk::Widget* child : c->get_children()) collectSelectableLabels(*child, out);
  }
}

// The holder a board's own buttons change: a group's by its chat id, a bot chat's by the
// bot id; `fallback` when the board does not say.
BotBoardHolder& holderOfBoard(core::Container& container, const proto::BotBoardMessage& board,
                              const std::string& fallback) {
  // A group board with chat id "g1" gives "g1"; with an empty one it gives the fallback. Every
  // chat type other than a group goes by the bot id.
  std::string key = board.chattype() == proto::CT_GROUP ? board.chatid() : board.botid();
  if (key.empty()) key = fallback;
  return *container.get(app::botBoardProvider, key);
}

}  // namespace

Gtk::Box* wordWithArrow(const std::string& word, const char* icon) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  row->pack_start(*Gtk::make_managed<Gtk::Label>(word), Gtk::PACK_SHRINK);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  row->pack_start(*arrow, Gtk::PACK_SHRINK);
  return row;
}

Gtk::Button* collapsedTab(const std::string& word, const std::string& tooltip) {
  // Asked here as well as in the view's constructor, since a caller can use this function without
  // ever building a BotBoardView.
  ui::ensureKitCss("bots-board", botBoardCss);
  auto* tab = Gtk::make_managed<Gtk::Button>();
  tab->get_style_context()->add_class("bot-board-bar");
  tab->set_relief(Gtk::RELIEF_NONE);
  tab->add(*wordWithArrow(word, "pan-down-symbolic"));
  tab->set_tooltip_text(tooltip);
  // The button's child is a box and not a plain label, so the name is given explicitly.
  if (auto accessible = tab->get_accessible()) accessible->set_name(word);
  return tab;
}

// Reaches only the labels that exist at the time of the call, so a body that renders later must be
// ready first. Calling it twice on the same root would add the entry twice.
void addRawCopyEntry(Gtk::Widget& root, const std::string& title, const std::string& raw) {
  std::vector<Gtk::Label*> labels;
  collectSelectableLabels(root, labels);
  for (Gtk::Label* label : labels) {
    // The signal comes each time a label's menu is about to open, so the entry is appended anew
    // each time. Title and text are captured by value because the labels outlive the arguments.
    label->signal_populate_popup().connect([title, raw](Gtk::Menu* menu) {
      if (!menu) return;
      menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
      auto* item = Gtk::make_managed<Gtk::MenuItem>(title);
      item->signal_activate().connect([raw] { copyBoardSource(raw).detach(); });
      menu->append(*item);
      // Widgets start hidden in GTK 3; without this the added items would not appear.
      menu->show_all();
    });
  }
}

BotBoardView::BotBoardView(core::Container& container, std::string chatId,
                           proto::ChatType chatType, std::function<void()> onExpanded)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      chatId_(std::move(chatId)),
      chatType_(chatType),
      onExpanded_(std::move(onExpanded)) {
  ui::ensureKitCss("bots-board", botBoardCss);
  get_style_context()->add_class("bot-board-view");
  // sub_ is the last member declared, so it is destroyed before the other fields that rebuild()
  // reads.
  sub_ = container_.get(app::botBoardProvider, chatId_)->listen([this](const app::BotBoardState&) {
    rebuild();
  });
  // Draws the present state without counting on the listener to report it.
  rebuild();
}

// A show_all() on a parent arrives here too. Leaving out the base handler keeps the widget's
// visible flag unset, which is how an empty view withstands it.
void BotBoardView::on_show() {
  // A view that draws nothing stays hidden, so that the row it sits in closes its gap.
  if (form_ != Form::nothing) Gtk::Box::on_show();
}

void BotBoardView::rebuild() {
  ui::discardChildren(*this);
  const app::BotBoardState& state = container_.get(app::botBoardProvider, chatId_)->get();
  // Other chat types draw nothing even if their holder has boards.
  const bool boardChat = chatType_ == proto::CT_GROUP || chatType_ == proto::CT_BOT;
  if (!boardChat || state.boards.empty()) {
    form_ = Form::nothing;
    hide();
    return;
  }
  if (!state.expanded) {
    form_ = Form::bar;
    // The collapsed tab keeps its natural width at the start edge; the expanded strip takes the
    // whole row. Both branches set this, as the same view changes between them.
    set_halign(Gtk::ALIGN_START);
    pack_start(*buildBar(), Gtk::PACK_SHRINK);
  } else {
    set_halign(Gtk::ALIGN_FILL);
    auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    strip->get_style_context()->add_class("bot-board-strip");
    if (chatType_ == proto::CT_BOT) {
      // front() has a board to give, because an empty list returned above.
      form_ = Form::botPanel;
      strip->pack_start(*buildPanel(state.boards.front()), Gtk::PACK_SHRINK);
    } else {
      form_ = Form::groupPanel;
      const int shown = shownBoardIndex(state);
      // The tab row gets the stored index and the panel the one from shownBoardIndex(); a stored
      // index that matches no tab marks none as selected.
      strip->pack_start(*buildTabs(state.boards, state.selectedIndex), Gtk::PACK_SHRINK);
      strip->pack_start(*buildPanel(state.boards[shown]), Gtk::PACK_SHRINK);
    }
    strip->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    pack_start(*strip, Gtk::PACK_SHRINK);
  }
  show_all_children();
  // on_show() reads form_, so each branch must set it before this call; left at `nothing`, the
  // view would stay hidden.
  show();
}

Gtk::Widget* BotBoardView::buildBar() {
  Gtk::Button* bar = collapsedTab(kBoardWord, "展开看板");
  bar->signal_clicked().connect([this] {
    // The key is the view's own chat id here, while the tabs and the collapse button take theirs
    // from the board they belong to.
    showBotBoards(*container_.get(app::botBoardProvider, chatId_));
    if (onExpanded_) onExpanded_();
  });
  return bar;
}

Gtk::Widget* BotBoardView::buildTabs(const std::vector<proto::BotBoardMessage>& boards,
                                     int selected) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  row->set_homogeneous(true);
  row->get_style_context()->add_class("bot-board-tabs");
  for (int i = 0; i < static_cast<int>(boards.size()); ++i) {
    const proto::BotBoardMessage& board = boards[i];
    auto* label = Gtk::make_managed<Gtk::Label>(board.botnickname());
    // With ellipsis and a minimum of one character, equally wide tabs can shrink to share the row;
    // otherwise the longest nickname would set the width of them all.
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_lines(1);
    label->set_width_chars(1);
    auto* tab = Gtk::make_managed<Gtk::Button>();
    tab->add(*label);
    tab->set_relief(Gtk::RELIEF_NONE);
    tab->get_style_context()->add_class("bot-board-tab");
    if (i == selected) tab->get_style_context()->add_class("selected");
    // Holds a copy of the board, so the handler does not depend on the list it was built from.
    tab->signal_clicked().connect([this, board, i] {
      selectBotBoard(holderOfBoard(container_, board, chatId_), i);
    });
    row->pack_start(*tab, Gtk::PACK_EXPAND_WIDGET);
  }
  return row;
}

Gtk::Widget* BotBoardView::buildPanel(const proto::BotBoardMessage& board) {
  auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Content 60 high gets an area 60 high, while content 400 high stops at 180 and scrolls. Width
  // never scrolls, so the content has to wrap.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_max_content_height(kBoardContentMaxHeight);
  scroll->set_propagate_natural_height(true);
  scroll->get_style_context()->add_class("bot-board-scroll");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  content->get_style_context()->add_class("bot-board-content");
  content->pack_start(*buildContent(board), Gtk::PACK_SHRINK);
  scroll->add(*content);
  panel->pack_start(*scroll, Gtk::PACK_SHRINK);

  // The footer stays outside the scrolled area, so the collapse button remains in reach however
  // long the content is.
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  footer->get_style_context()->add_class("bot-board-footer");
  footer->set_halign(Gtk::ALIGN_END);
  // The age is worked out once per build; nothing updates this label between rebuilds.
  auto* time = Gtk::make_managed<Gtk::Label>(ui::formatRelativeTime(board.sendtime()));
  time->get_style_context()->add_class("bot-board-time");
  footer->pack_start(*time, Gtk::PACK_SHRINK);
  auto* collapse = Gtk::make_managed<Gtk::Button>();
  collapse->add(*wordWithArrow(kBoardWord, "pan-up-symbolic"));
  collapse->set_relief(Gtk::RELIEF_NONE);
  collapse->set_tooltip_text("收起看板");
  // The visible word only names the board, so the spoken name tells the action instead.
  if (auto accessible = collapse->get_accessible()) accessible->set_name("收起看板");
  collapse->get_style_context()->add_class("bot-board-collapse");
  collapse->signal_clicked().connect(
      [this, board] { hideBotBoards(holderOfBoard(container_, board, chatId_)); });
  footer->pack_start(*collapse, Gtk::PACK_SHRINK);
  panel->pack_start(*footer, Gtk::PACK_SHRINK);
  return panel;
}

Gtk::Widget* BotBoardView::buildContent(const proto::BotBoardMessage& board) {
  // A reference into `board`. The ready handlers below capture it by value, which copies the
  // string, since they may run after the board is gone.
  const std::string& raw = board.content();
  switch (board.contenttype()) {
    case proto::BOT_BOARD_CONTENT_TYPE_TEXT: {
      // Shown as plain text, not as markup. It needs no raw-copy entry, because what is selected
      // is already the raw text.
      auto* text = Gtk::make_managed<Gtk::Label>(raw);
      text->set_selectable(true);
      text->set_line_wrap(true);
      text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      text->set_xalign(0);
      text->get_style_context()->add_class("bot-board-text");
      return text;
    }
    case proto::BOT_BOARD_CONTENT_TYPE_MARKDOWN: {
      auto* body = Gtk::make_managed<ui::MarkdownBody>(raw, boardDark());
      // The entry can only be hung on labels that exist. A body that is ready gets it at once; any
      // other gets it from the signal, which a ready body might already have sent.
      if (body->ready()) {
        addRawCopyEntry(*body, kCopyMarkdownSource, raw);
      } else {
        body->signalReady().connect(
            [body, raw] { addRawCopyEntry(*body, kCopyMarkdownSource, raw); });
      }
      return body;
    }
    case proto::BOT_BOARD_CONTENT_TYPE_HTML: {
      auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      auto* html = Gtk::make_managed<ui::HtmlView>(
          raw, boardDark(), [](const std::string& url) { app::openLink(url); });
      column->pack_start(*html, Gtk::PACK_SHRINK);
      if (html->ready()) {
        addRawCopyEntry(*html, kCopyHtmlSource, raw);
      } else {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->start();
        column->pack_start(*spinner, Gtk::PACK_SHRINK);
        // The handler belongs to the HTML view's own signal, and the widgets it captures share one
        // column with that view. It counts on the signal coming once, as the spinner is discarded
        // here.
        html->signalReady().connect([column, html, spinner, raw] {
          addRawCopyEntry(*html, kCopyHtmlSource, raw);
          ui::discardChild(*column, *spinner);
        });
      }
      return column;
    }
    // A content type this build does not know ends here, with a request to update in place of the
    // raw content.
    default: {
      auto* old = Gtk::make_managed<Gtk::Label>(kBoardTooOld);
      old->set_xalign(0);
      old->get_style_context()->add_class("bot-board-text");
      return old;
    }
  }
}

}  // namespace bots
