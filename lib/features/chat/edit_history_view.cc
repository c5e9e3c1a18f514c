/*
 * Shows a message's earlier versions in a lazily built list, and a single version in full in a
 * second dialog. EditHistoryView owns the notifier and listens to it: a state change picks the
 * footer, tells the list which rows are new and has the footer row bound again. Model turns the
 * same state into rows, and the footer's link leads through loadMore() back to the notifier. The
 * field readers accept incomplete records and answer empty text or 0 for what is absent.
 * installEditHistory() must run before message rows can open the history.
 */
#include "features/chat/edit_history_view.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <cstdlib>
#include <utility>

#include "core/state/holder.h"
#include "core/text/json_text.h"
#include "features/chat/edit_history.h"
#include "features/chat/views/row_slots.h"
#include "ui/common/kit_css.h"
#include "ui/common/max_size_bin.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/format/dates.h"
#include "ui/lists/lazy_list.h"
#include "ui/text/html_view.h"
#include "ui/text/markdown_view.h"
#include "ui/theme/palette.h"

namespace chat {

namespace {

constexpr int kHistoryTitleWidth = 350;
constexpr int kHistoryRowHeightGuess = 58;
constexpr int kHistoryRowInsetX = 16;
constexpr int kHistoryRowInsetY = 7;
constexpr int kHistoryFooterHeight = 40;
constexpr int kRecordBodyMaxHeight = 280;
constexpr int kRecordDialogWidth = 480;
constexpr int kRecordColumnSpacing = 14;
constexpr int kRecordMetaGap = 10;
// Alpha 0, so what lies under the history dialog is not dimmed.
constexpr ui::Argb kHistoryBarrier = 0x00000000;
// The contentType values that editRecordBody() can draw; another value leaves the record dialog
// without a body.
constexpr int kRecordTypeText = 1;
constexpr int kRecordTypeMarkdown = 3;
constexpr int kRecordTypeHtml = 8;
constexpr char kRecordTimePrefix[] = "时间：";

// The palette argument goes unread because the themed colours are written as @names, which the
// style sheet resolves.
std::string editHistoryCss(const ui::AppPalette&) {
  return ".edit-history-card { background-color: @cardBackground; border-radius: 14px;"
         " border: 1px solid @border; padding: 6px 0; }\n"
         ".edit-history-row:hover { background-color: @hoverBackground; }\n"
         ".edit-history-title { font-size: 16px; color: @textPrimary; }\n"
         ".edit-history-time { font-size: 12px; color: #9E9E9E; }\n"
         ".edit-history-footer { font-size: 12px; color: #9E9E9E; }\n"
         "button.edit-history-more { font-size: 12px; padding: 2px 8px; min-height: 0;"
         " background-image: none; box-shadow: none; border: none; color: @accent; }\n"
         ".edit-record-card { background-color: @surface; border-radius: 16px;"
         " padding: 20px; }\n"
         ".edit-record-heading { font-size: 17px; font-weight: 600; color: @textPrimary; }\n"
         ".edit-record-text { font-size: 14px; color: @textPrimary; }\n"
         ".edit-record-badge { font-size: 13px; color: #9E9E9E; background-color:"
         " @surfaceMuted; border-radius: 4px; padding: 2px 8px; }\n"
         ".edit-record-time { font-size: 14px; color: #9E9E9E; }\n"
         "button.edit-record-close { min-height: 36px; border-radius: 18px; }\n";
}

// Both dialogs and the view's constructor call this, since each can be the first one used.
void addEditHistoryCss() {
  ui::ensureDialogCss();
  ui::ensureKitCss("chat-edit-history", editHistoryCss);
}

// Read when a body is built, and handed to it as a plain flag.
bool editHistoryDark() { return ui::appliedPaletteMode() == ui::ChatThemeMode::dark; }

// The order of the tests decides. Loading hides every other outcome. Four records on page 1 end
// the paging with no footer at all, while ten and then three end on page 2 with the end text. An
// empty first page shows the no-data text. A failed first page leaves page 0 with hasMore still
// set, so the link appears and asks for page 1 again.
EditHistoryView::Footer editHistoryFooterOf(const EditHistoryState& s) {
  using Footer = EditHistoryView::Footer;
  if (s.loading) return Footer::spinner;
  if (s.noData) return Footer::noData;
  if (!s.hasMore) return s.page == 1 ? Footer::none : Footer::end;
  return Footer::more;
}

// The widgets are built once and empty; bind() replaces everything that depends on the record, so
// one row can serve different records in turn.
class EditRecordRow : public ui::TapArea {
 public:
  EditRecordRow() {
    get_style_context()->add_class("edit-history-row");
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    column->set_margin_start(kHistoryRowInsetX);
    column->set_margin_end(kHistoryRowInsetX);
    column->set_margin_top(kHistoryRowInsetY);
    column->set_margin_bottom(kHistoryRowInsetY);
    title_ = Gtk::make_managed<Gtk::Label>();
    title_->get_style_context()->add_class("edit-history-title");
    title_->set_single_line_mode(true);
    title_->set_ellipsize(Pango::ELLIPSIZE_END);
    title_->set_xalign(0);
    // Limits the title to 350 pixels, where a longer line is cut with an ellipsis.
    auto* cap = Gtk::make_managed<ui::MaxSizeBin>(kHistoryTitleWidth);
    cap->set_halign(Gtk::ALIGN_START);
    cap->add(*title_);
    column->pack_start(*cap, Gtk::PACK_SHRINK);
    time_ = Gtk::make_managed<Gtk::Label>();
    time_->get_style_context()->add_class("edit-history-time");
    time_->set_xalign(0);
    column->pack_start(*time_, Gtk::PACK_SHRINK);
    add(*column);
    show_all();
  }

  void bind(const nlohmann::json& record, std::function<void()> onTap) {
    title_->set_text(editRecordLine(record));
    time_->set_text(ui::formatTimestampMillis(editRecordTime(record)));
    // The accessible name is the flattened title, so it has to be set after the title text.
    setAccessibleName(title_->get_text());
    setOnTap(std::move(onTap));
  }

 private:
  Gtk::Label* title_ = nullptr;
  Gtk::Label* time_ = nullptr;
};

// The four footers, one of them shown. They are kept, not rebuilt: the link's own tap
// changes the footer while the link is still handling it.
class EditHistoryFooter : public Gtk::Box {
 public:
  EditHistoryFooter() {
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
    spinner_ = Gtk::make_managed<Gtk::Spinner>();
    noData_ = footerLabel(kEditHistoryNoData);
    end_ = footerLabel(kEditHistoryEnd);
    more_ = Gtk::make_managed<Gtk::Button>(kEditHistoryMore);
    more_->get_style_context()->add_class("edit-history-more");
    more_->set_relief(Gtk::RELIEF_NONE);
    more_->signal_clicked().connect([this] {
      // The tap can change the state and so lead back to bind(), which replaces onMore_ while it
      // is still running. The copy keeps the running callable alive until it returns.
      auto copy = onMore_;
      if (copy) copy();
    });
    for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(spinner_), static_cast<Gtk::Widget*>(noData_),
                           static_cast<Gtk::Widget*>(end_), static_cast<Gtk::Widget*>(more_)}) {
      // Keeps a show_all() on the surrounding view from revealing all four children at once; only
      // bind() decides which one is visible.
      w->set_no_show_all(true);
      pack_start(*w, Gtk::PACK_SHRINK);
    }
  }

  void bind(EditHistoryView::Footer footer, std::function<void()> onMore) {
    using Footer = EditHistoryView::Footer;
    onMore_ = std::move(onMore);
    spinner_->set_visible(footer == Footer::spinner);
    // The animation is stopped as well as hidden, so it does not run on behind another footer.
    if (footer == Footer::spinner) {
      spinner_->start();
    } else {
      spinner_->stop();
    }
    noData_->set_visible(footer == Footer::noData);
    end_->set_visible(footer == Footer::end);
    more_->set_visible(footer == Footer::more);
    // With no footer the row asks for no height, so a short history ends directly after its last
    // record. The -1 leaves the width to the content.
    set_size_request(-1, footer == Footer::none ? 0 : kHistoryFooterHeight);
  }

 private:
  static Gtk::Label* footerLabel(const char* text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->get_style_context()->add_class("edit-history-footer");
    return label;
  }

  Gtk::Spinner* spinner_ = nullptr;
  Gtk::Label* noData_ = nullptr;
  Gtk::Label* end_ = nullptr;
  Gtk::Button* more_ = nullptr;
  std::function<void()> onMore_;
};

constexpr int kRecordRowKind = 0;
constexpr int kFooterRowKind = 1;

// Wrapping may also break inside a word: the enclosing scroller never scrolls sideways, so a long
// unbroken string would otherwise widen the dialog.
Gtk::Widget* plainRecordBody(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("edit-record-text");
  label->set_selectable(true);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0);
  label->set_yalign(0);
  label->set_halign(Gtk::ALIGN_FILL);
  return label;
}

Gtk::Widget* editRecordBody(const nlohmann::json& record) {
  const std::string text = editRecordText(record);
  switch (editRecordType(record)) {
    case kRecordTypeText:
      return plainRecordBody(text);
    case kRecordTypeMarkdown:
      return Gtk::make_managed<ui::MarkdownBody>(text, editHistoryDark());
    case kRecordTypeHtml:
      return Gtk::make_managed<ui::HtmlView>(text, editHistoryDark(), ui::LinkHandler{},
                                             &ui::htmlErrorWidget);
    default:
      // Null is a valid answer for an unknown type; showEditRecord() then leaves its scroller
      // empty.
      return nullptr;
  }
}

std::int64_t editRecordInteger(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return static_cast<std::int64_t>(value.get<double>());
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    char* end = nullptr;
    const long long n = std::strtoll(s.c_str(), &end, 10);
    return (end && *end == '\0' && !s.empty()) ? n : 0;
  }
  return 0;
}

}  // namespace

// contentOld may hold JSON text or the object itself, and both end up as one object here. A text
// member that is not a string is shown as its JSON, so {"text": 5} gives "5"; a missing or null
// one gives an empty string.
std::string editRecordText(const nlohmann::json& record) {
  if (!record.is_object()) return {};
  const auto old = record.find("contentOld");
  if (old == record.end()) return {};
  nlohmann::json content = old->is_string() ? core::parseJson(old->get<std::string>()) : *old;
  if (!content.is_object()) return {};
  const auto text = content.find("text");
  if (text == content.end() || text->is_null()) return {};
  return text->is_string() ? text->get<std::string>() : text->dump();
}

// Flattens the text for the one-line title. In "a\r\nb" the \r is skipped and the \n becomes the
// space, giving "a b" rather than two spaces; a lone \r or \n becomes one space. Working byte by
// byte is fine for UTF-8, whose multi-byte characters never contain these two values.
std::string editRecordLine(const nlohmann::json& record) {
  const std::string text = editRecordText(record);
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    line += (text[i] == '\n' || text[i] == '\r') ? ' ' : text[i];
  }
  return line;
}

// 0 stands for a missing or unreadable type and matches none of the known ones, so such a record
// gets neither body nor badge.
int editRecordType(const nlohmann::json& record) {
  if (!record.is_object()) return 0;
  const auto type = record.find("contentType");
  return type == record.end() ? 0 : static_cast<int>(editRecordInteger(*type));
}

std::int64_t editRecordTime(const nlohmann::json& record) {
  if (!record.is_object()) return 0;
  const auto time = record.find("msgTime");
  return time == record.end() ? 0 : editRecordInteger(*time);
}

// HTML records have a body but no badge, so their dialog shows only the time in that line.
std::string editRecordBadge(int contentType) {
  if (contentType == kRecordTypeText) return "文本";
  if (contentType == kRecordTypeMarkdown) return "Markdown";
  return {};
}

// Presents the notifier's current records plus one footer row behind them. With 10 records there
// are 11 rows: 0 to 9 are records and row 10 is the footer. Nothing is cached here, so the list
// must be told whenever the record count changes.
class EditHistoryView::Model : public ui::LazyListModel {
 public:
  explicit Model(EditHistoryView& view) : view_(view) {}

  int rowCount() const override {
    return static_cast<int>(view_.history_->state().records.size()) + 1;
  }
  int rowKind(int index) const override {
    return index < static_cast<int>(view_.history_->state().records.size()) ? kRecordRowKind
                                                                            : kFooterRowKind;
  }
  Gtk::Widget* createRow(int kind) override {
    if (kind == kRecordRowKind) return Gtk::make_managed<EditRecordRow>();
    return Gtk::make_managed<EditHistoryFooter>();
  }
  void bindRow(Gtk::Widget& row, int index) override {
    const auto& records = view_.history_->state().records;
    if (index < static_cast<int>(records.size())) {
      const nlohmann::json& record = records[static_cast<std::size_t>(index)];
      EditHistoryView* view = &view_;
      // The lambda holds its own copy of the record. A reference into the state would dangle once
      // the next page replaces that state.
      static_cast<EditRecordRow&>(row).bind(record,
                                            [view, record] { showEditRecord(*view, record); });
      return;
    }
    EditHistoryView* view = &view_;
    // Uses the footer kept by the view, so footer_ must be up to date before the list binds this
    // row again.
    static_cast<EditHistoryFooter&>(row).bind(view_.footer_, [view] { view->loadMore(); });
  }

 private:
  EditHistoryView& view_;
};

EditHistoryView::EditHistoryView(const std::string& msgId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      history_(core::makeHolder<EditHistoryNotifier>(msgId)),
      model_(std::make_unique<Model>(*this)) {
  addEditHistoryCss();
  ui::LazyList::Options options;
  options.estimatedRowHeight = kHistoryRowHeightGuess;
  list_ = Gtk::make_managed<ui::LazyList>(*model_, options);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*list_);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // The initial state already counts as loading, so the spinner is chosen before an answer has
  // arrived.
  footer_ = editHistoryFooterOf(history_->state());
  // Subscribes before start(), so that no change made by the first page is missed.
  sub_ = history_->listen([this](const EditHistoryState& state) { show(state); });
  history_->start();
}

// The subscription goes first; the list, destroyed with the box after the members, asks the
// model for nothing on the way out.
EditHistoryView::~EditHistoryView() = default;

// The footer's index equals the record count, so it moves down with each page that adds records.
Gtk::Widget* EditHistoryView::footerRow() const {
  return list_->rowWidget(static_cast<int>(history_->state().records.size()));
}

void EditHistoryView::loadMore() {
  // loading is set in the initial state and again by the notifier before it spawns a request, so
  // repeated taps cannot skip a page.
  if (history_->state().loading) return;
  history_->loadMore();
}

// Compares record counts only, which suffices because later pages are appended. Going from 10 to
// 20 reports 10 rows inserted at index 10, where the footer stood, and then a change of row 20,
// the footer's new place. An equal count, as after a failed page, touches just the footer. footer_
// is set first because binding reads it.
void EditHistoryView::show(const EditHistoryState& state) {
  footer_ = editHistoryFooterOf(state);
  const std::size_t count = state.records.size();
  if (count > shownRecords_) {
    list_->inserted(static_cast<int>(shownRecords_), static_cast<int>(count - shownRecords_));
  } else if (count < shownRecords_) {
    // Fewer records than shown cannot be described as an insertion, so the list starts afresh.
    list_->reset();
  }
  shownRecords_ = count;
  list_->changed(static_cast<int>(count), 1);
}

std::shared_ptr<ui::DialogRoute> showEditHistoryDialog(Gtk::Widget& context,
                                                       const std::string& msgId) {
  addEditHistoryCss();
  ui::ModalOptions options;
  options.barrierColor = kHistoryBarrier;
  options.maxWidth = kEditHistoryWidth;
  // The builder holds msgId by reference, so it has to run before this function returns.
  return ui::pushDialog(
      context,
      [&msgId](ui::DialogRoute&) -> Gtk::Widget* {
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        card->get_style_context()->add_class("edit-history-card");
        // Asks for the full size from the start, so the card does not grow from the spinner's size
        // as pages arrive.
        card->set_size_request(kEditHistoryWidth, kEditHistoryHeight);
        card->pack_start(*Gtk::make_managed<EditHistoryView>(msgId), Gtk::PACK_EXPAND_WIDGET);
        card->show_all();
        return card;
      },
      options);
}

std::shared_ptr<ui::DialogRoute> showEditRecord(Gtk::Widget& context,
                                                const nlohmann::json& record) {
  addEditHistoryCss();
  ui::ModalOptions options;
  options.maxWidth = kRecordDialogWidth;
  // As in the history dialog, the builder borrows its argument and must run during this call; the
  // widgets keep only texts taken from the record.
  return ui::pushDialog(
      context,
      [&record](ui::DialogRoute& route) -> Gtk::Widget* {
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kRecordColumnSpacing);
        card->get_style_context()->add_class("edit-record-card");
        auto* heading = Gtk::make_managed<Gtk::Label>(kEditRecordTitle);
        heading->get_style_context()->add_class("edit-record-heading");
        heading->set_halign(Gtk::ALIGN_START);
        card->pack_start(*heading, Gtk::PACK_SHRINK);

        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        // Together with the next line this lets the scroller follow its content up to the limit: a
        // body 100 pixels high takes 100, one of 600 takes 280 and scrolls.
        scroller->set_max_content_height(kRecordBodyMaxHeight);
        scroller->set_propagate_natural_height(true);
        scroller->get_style_context()->add_class("edit-record-body");
        if (Gtk::Widget* body = editRecordBody(record)) scroller->add(*body);
        card->pack_start(*scroller, Gtk::PACK_SHRINK);

        auto* meta = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kRecordMetaGap);
        const std::string badge = editRecordBadge(editRecordType(record));
        if (!badge.empty()) {
          auto* chip = Gtk::make_managed<Gtk::Label>(badge);
          chip->get_style_context()->add_class("edit-record-badge");
          meta->pack_start(*chip, Gtk::PACK_SHRINK);
        }
        auto* time = Gtk::make_managed<Gtk::Label>(
            kRecordTimePrefix + ui::formatTimestampMillis(editRecordTime(record)));
        time->get_style_context()->add_class("edit-record-time");
        meta->pack_start(*time, Gtk::PACK_SHRINK);
        card->pack_start(*meta, Gtk::PACK_SHRINK);

        auto* close = Gtk::make_managed<Gtk::Button>(kEditRecordClose);
        close->get_style_context()->add_class("pill-confirm");
        close->get_style_context()->add_class("edit-record-close");
        auto pop = ui::popWith(route);
        // Popping the route can destroy the button together with this handler and its captured
        // pop, so a local copy is the one that is called.
        close->signal_clicked().connect([pop] {
          auto copy = pop;
          copy();
        });
        card->pack_start(*close, Gtk::PACK_SHRINK);
        card->show_all();
        return card;
      },
      options);
}

void installEditHistory() {
  // Message rows reach the dialog only through this slot; the returned route is dropped, as the
  // rows have no use for it.
  rowSlots().showEditHistory = [](Gtk::Widget& context, const std::string& msgId) {
    showEditHistoryDialog(context, msgId);
  };
}

}  // namespace chat
