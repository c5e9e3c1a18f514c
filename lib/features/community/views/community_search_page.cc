/*
 * Searches community posts and boards and shows the outcome in a stack of four sections: saved
 * keywords, results, a no-results notice or a blank box. Enter or a history chip hands the keyword
 * to the shared CommunitySearch, whose onChange leads to onResults; that rebuilds the flat row
 * list, syncs the lazy list with it and picks the section. The Rows model reads the page's row
 * list and the search directly, so the row list has to be rebuilt before the list is told of a
 * change. Highlights are computed here as Pango attributes from the text in the entry at that
 * moment, not from the keyword last searched. Coroutines and idle callbacks may finish after the
 * page is gone, so they check a weak alive flag or capture nothing of the page.
 */
#include "features/community/views/community_search_page.h"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "core/state/container.h"
#include "features/community/board_info.h"
#include "features/community/community_search.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/post_preview.h"
#include "features/community/search_highlight.h"
#include "features/community/views/board_post_list_view.h"
#include "features/community/views/community_find_css.h"
#include "features/community/views/detail_parts.h"
#include "ui/avatar/avatar.h"
#include "ui/common/discard.h"
#include "ui/common/tap_area.h"
#include "ui/format/dates.h"
#include "ui/lists/lazy_list.h"
#include "ui/theme/theme_css.h"

namespace community {

namespace {

// Row kinds: rebuildRows stores them in Row::kind, and createRow and bindRow choose the widget
// type by them.
constexpr int kSearchPostKind = 0;
constexpr int kSearchBoardKind = 1;
constexpr int kSearchHeadingKind = 2;
constexpr int kSearchInputWidth = 300;
constexpr int kSearchInputHeight = 40;
constexpr int kSearchBoardAvatar = 48;
constexpr int kSearchBoardAvatarRadius = 6;
constexpr int kSearchPostBoardAvatar = 20;
constexpr int kSearchPostBoardAvatarRadius = 4;
constexpr int kSearchPostLines = 2;
constexpr int kSearchPostIcon = 14;
constexpr int kSearchEmptyIcon = 48;
constexpr int kSearchEstimatedRow = 120;
// Names of the stack's children; updateSection selects by them and shownSection returns them.
constexpr char kSectionHistory[] = "history";
constexpr char kSectionResults[] = "results";
constexpr char kSectionEmpty[] = "empty";
constexpr char kSectionBlank[] = "blank";
constexpr char kSearchCommentIcon[] = "images/common/comment.png";
constexpr char kSearchNoResultsIcon[] = "images/common/search_off.png";

// The styles of the result texts: title, board name, content.
SpanStyle titleStyle() { return {15, Pango::Weight(500), ui::palette().textPrimary}; }
SpanStyle titleHighlight() { return {15, Pango::WEIGHT_SEMIBOLD, ui::palette().accent}; }
SpanStyle greyStyle() { return {12, Pango::WEIGHT_NORMAL, ui::palette().textSecondary}; }
SpanStyle boardHighlight() { return {12, Pango::WEIGHT_SEMIBOLD, ui::palette().accent}; }
SpanStyle contentHighlight() { return {12, Pango::Weight(500), ui::palette().accent}; }

// Widens one 8-bit colour channel to Pango's 16 bits. Multiplying by 257 maps the ends exactly:
// 0x00 stays 0, 0xFF becomes 65535, and 0x80 becomes 32896. The shift picks the channel: 16 red, 8
// green, 0 blue.
guint16 searchChannel(ui::Argb color, int shift) {
  return static_cast<guint16>(((color >> shift) & 0xFF) * 257);
}

// Adds size, weight and colour over the range from begin up to, but not including, end. Pango
// counts these indices in UTF-8 bytes, so one Chinese character usually spans three.
void addSearchStyle(Pango::AttrList& list, const SpanStyle& style, std::size_t begin, std::size_t end) {
  auto put = [&](Pango::Attribute attr) {
    attr.set_start_index(static_cast<unsigned>(begin));
    attr.set_end_index(static_cast<unsigned>(end));
    list.insert(attr);
  };
  // An absolute size is in device units, not points, so it does not scale with the font
  // resolution; Pango expects it multiplied by PANGO_SCALE.
  put(Pango::Attribute::create_attr_size_absolute(style.size * PANGO_SCALE));
  put(Pango::Attribute::create_attr_weight(style.weight));
  put(Pango::Attribute::create_attr_foreground(searchChannel(style.color, 16), searchChannel(style.color, 8),
                                               searchChannel(style.color, 0)));
}

Gtk::Label* searchResultLabel(int lines) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  // Keeps the natural width at about one character, so a long text cannot widen the page; the
  // label fills whatever width its box allots and cuts the rest with an ellipsis.
  label->set_max_width_chars(1);
  if (lines > 1) {
    // GTK honours set_lines only on a label that both wraps and ellipsizes, so the wrapping has to
    // be on for the limit to work.
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_lines(lines);
  }
  return label;
}

// Sets text and attributes together because the attribute offsets are valid for this very text.
// The new list replaces the former one, so a recycled label keeps no highlight of its previous
// post.
void setSearchHighlighted(Gtk::Label& label, const std::string& text, const std::string& keyword,
                    const SpanStyle& normal, const SpanStyle& highlight) {
  label.set_text(text);
  Pango::AttrList attributes = buildHighlightedSpan(text, keyword, normal, highlight);
  label.set_attributes(attributes);
}

// Strips ASCII blanks from both ends; a text of blanks alone gives "". Working bytewise is fine
// for UTF-8, as these four values never occur inside a multibyte character. A full-width space is
// not stripped.
std::string searchTrimmed(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// One post of the results; recycled between posts.
class SearchPostRow : public ui::TapArea {
 public:
  SearchPostRow() {
    card_.get_style_context()->add_class("community-search-post");
    setHoverTarget(card_);
    card_.set_spacing(6);
    top_.set_spacing(6);
    board_ = searchResultLabel(1);
    top_.pack_start(*board_, Gtk::PACK_EXPAND_WIDGET);
    top_.pack_start(*assetPicture(kSearchCommentIcon, kSearchPostIcon), Gtk::PACK_SHRINK);
    comments_ = Gtk::make_managed<Gtk::Label>();
    comments_->get_style_context()->add_class("community-search-grey");
    top_.pack_start(*comments_, Gtk::PACK_SHRINK);
    card_.pack_start(top_, Gtk::PACK_SHRINK);
    title_ = searchResultLabel(kSearchPostLines);
    card_.pack_start(*title_, Gtk::PACK_SHRINK);
    content_ = searchResultLabel(kSearchPostLines);
    card_.pack_start(*content_, Gtk::PACK_SHRINK);
    byline_ = searchResultLabel(1);
    byline_->get_style_context()->add_class("community-search-grey");
    card_.pack_start(*byline_, Gtk::PACK_SHRINK);
    add(card_);
    show_all();
    // Set after show_all so that a later show_all on a parent does not bring back a content label
    // that bind has hidden.
    content_->set_no_show_all(true);
  }

  // Has to overwrite each visible part, since the widget may still carry another post. The keyword
  // drives the highlights of the board name, title and content.
  void bind(const CommunityPost& post, const std::string& keyword) {
    const CommunityBoard board = post.ba();
    // Rows of one board share its picture: built again only for another one.
    if (!avatar_ || board.avatar() != avatarUrl_) {
      if (avatar_) ui::discardChild(top_, *avatar_);
      avatarUrl_ = board.avatar();
      avatar_ = ui::buildAvatarImage(avatarUrl_, kSearchPostBoardAvatar, kSearchPostBoardAvatarRadius);
      top_.pack_start(*avatar_, Gtk::PACK_SHRINK);
      // pack_start appends behind the board name and the comment count, so the picture is moved to
      // the front.
      top_.reorder_child(*avatar_, 0);
      // The constructor's show_all ran before this widget existed, so it has to be shown here.
      avatar_->show_all();
    }
    setSearchHighlighted(*board_, board.name(), keyword, greyStyle(), boardHighlight());
    comments_->set_text(std::to_string(post.countAt("commentNum")));
    setSearchHighlighted(*title_, post.title(), keyword, titleStyle(), titleHighlight());
    // The highlight is computed on the preview, not on the raw content, because its offsets must
    // match the text on screen.
    const std::string content = postPreviewText(post.content(), static_cast<int>(post.contentType()));
    setSearchHighlighted(*content_, content, keyword, greyStyle(), contentHighlight());
    // A hidden child takes no spacing in a Gtk::Box, so a post without preview text leaves no gap
    // between title and byline.
    content_->set_visible(!content.empty());
    byline_->set_text(post.senderNickname() + "·" + ui::formatRelativeTime(post.createTime()));
    setAccessibleName(post.title());
  }

  // Hands out pointers to the row's own labels. They last as long as the row, and show another
  // post once the row is bound again.
  CommunitySearchPage::ShownPost shown() { return {board_, title_, content_}; }

 private:
  Gtk::Box card_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box top_{Gtk::ORIENTATION_HORIZONTAL};
  // Null until the first bind, which is why bind tests it before comparing addresses.
  Gtk::Widget* avatar_ = nullptr;
  std::string avatarUrl_;
  Gtk::Label* board_ = nullptr;
  Gtk::Label* comments_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* content_ = nullptr;
  Gtk::Label* byline_ = nullptr;
};

// The first matching board.
class SearchBoardCard : public Gtk::Box {
 public:
  SearchBoardCard() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
    get_style_context()->add_class("community-search-board");
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    texts->set_valign(Gtk::ALIGN_CENTER);
    name_ = searchResultLabel(1);
    name_->get_style_context()->add_class("community-search-board-name");
    texts->pack_start(*name_, Gtk::PACK_SHRINK);
    desc_ = searchResultLabel(1);
    desc_->get_style_context()->add_class("community-search-board-desc");
    texts->pack_start(*desc_, Gtk::PACK_SHRINK);
    pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    enter_.set_label("进入");
    enter_.get_style_context()->add_class("community-search-enter");
    enter_.set_valign(Gtk::ALIGN_CENTER);
    pack_end(enter_, Gtk::PACK_SHRINK);
    show_all();
    // As in the post row: keeps an empty description hidden when a parent calls show_all.
    desc_->set_no_show_all(true);
  }

  // Rebuilds the picture on each call, without comparing addresses as the post row does. The old
  // one must be discarded first, or both would stand in the card.
  void bind(const CommunityBoard& board) {
    if (avatar_) ui::discardChild(*this, *avatar_);
    avatar_ = ui::buildAvatarImage(board.avatar(), kSearchBoardAvatar, kSearchBoardAvatarRadius);
    avatar_->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*avatar_, Gtk::PACK_SHRINK);
    reorder_child(*avatar_, 0);
    avatar_->show_all();
    name_->set_text(board.name());
    desc_->set_text(board.desc());
    desc_->set_visible(!board.desc().empty());
  }

  Gtk::Button& enter() { return enter_; }
  std::string name() const { return name_->get_text(); }

 private:
  Gtk::Widget* avatar_ = nullptr;
  Gtk::Label* name_ = nullptr;
  Gtk::Label* desc_ = nullptr;
  Gtk::Button enter_;
};

}  // namespace

// Lays the normal style over the whole text, then the highlight over the matching runs. For a text
// of 9 bytes with one highlighted run from 3 to 6, the list holds the normal style for 0 to 9 and
// the highlight for 3 to 6. An empty text yields an empty list.
Pango::AttrList buildHighlightedSpan(const std::string& text, const std::string& keyword,
                                     const SpanStyle& normal, const SpanStyle& highlight) {
  Pango::AttrList list;
  if (text.empty()) return list;
  // Goes in before the highlights: where ranges overlap, Pango lets the attribute added later win,
  // even when both start at byte 0.
  addSearchStyle(list, normal, 0, text.size());
  for (const HighlightRun& run : highlightRuns(text, keyword)) {
    if (run.highlighted) addSearchStyle(list, highlight, run.begin, run.end);
  }
  return list;
}

// One line of the result list. `post` indexes search_->posts() and has a meaning only for the post
// kind; the other kinds leave it 0.
struct CommunitySearchPage::Row {
  int kind = kSearchPostKind;
  std::size_t post = 0;
};

// Presents the page's rows_ to the lazy list. It keeps no copy, so rows_ and the search results
// must agree whenever the list asks for a row.
class CommunitySearchPage::Rows : public ui::LazyListModel {
 public:
  explicit Rows(CommunitySearchPage& page) : page_(page) {}
  int rowCount() const override { return static_cast<int>(page_.rows_.size()); }
  int rowKind(int index) const override { return page_.rows_[static_cast<std::size_t>(index)].kind; }
  Gtk::Widget* createRow(int kind) override {
    if (kind == kSearchPostKind) return Gtk::make_managed<SearchPostRow>();
    if (kind == kSearchBoardKind) {
      auto* card = Gtk::make_managed<SearchBoardCard>();
      // Connected once per card, not per bind: enterBoard looks up the first board at the time of
      // the click, so a rebound card needs no new handler.
      card->enter().signal_clicked().connect([this] { page_.enterBoard(); });
      return card;
    }
    auto* heading = Gtk::make_managed<Gtk::Label>();
    heading->get_style_context()->add_class("community-search-count");
    heading->set_xalign(0);
    // The other two row types show themselves in their constructors; a plain label has to be shown
    // here.
    heading->show();
    return heading;
  }
  // The static casts are unchecked: they rely on the widget having been made by createRow for the
  // same kind as the row at this index.
  void bindRow(Gtk::Widget& row, int index) override {
    const Row& entry = page_.rows_[static_cast<std::size_t>(index)];
    const CommunitySearch& search = *page_.search_;
    if (entry.kind == kSearchPostKind) {
      auto& postRow = static_cast<SearchPostRow&>(row);
      // Uses the entry's current text, trimmed, so blanks around the keyword do not spoil the
      // highlight even though they are sent with the search.
      postRow.bind(search.posts()[entry.post], searchTrimmed(page_.input_.get_text()));
      const std::size_t at = entry.post;
      // Set anew on each bind because a recycled row stands for another post. It captures the
      // index by value, as `entry` refers into rows_, which rebuildRows clears.
      postRow.setOnTap([this, at] { page_.openPost(at); });
    } else if (entry.kind == kSearchBoardKind) {
      // front() needs at least one board; rebuildRows adds a board row only under that condition.
      static_cast<SearchBoardCard&>(row).bind(search.boards().front());
    } else {
      static_cast<Gtk::Label&>(row).set_text(page_.headingText());
    }
  }
  // Identifies a row by content rather than position: a post with id 42 has the key "42" wherever
  // it stands, while the board is "k1" and the heading "k2". The letter keeps these apart from
  // numeric ids.
  std::string rowKey(int index) const override {
    const Row& entry = page_.rows_[static_cast<std::size_t>(index)];
    if (entry.kind != kSearchPostKind) return "k" + std::to_string(entry.kind);
    return std::to_string(page_.search_->posts()[entry.post].id());
  }

 private:
  CommunitySearchPage& page_;
};

CommunitySearchPage::CommunitySearchPage(core::Container& container, BoardTap onBoardTap)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      onBoardTap_(std::move(onBoardTap)),
      search_(std::make_shared<CommunitySearch>()) {
  ensureCommunityFindCss();
  get_style_context()->add_class("community-search");
  buildInputRow();
  pack_start(inputRow_, Gtk::PACK_SHRINK);
  buildHistory();
  sections_.add(historyBox_, kSectionHistory);
  // Must exist before the list, which is built on a reference to it.
  model_ = std::make_unique<Rows>(*this);
  list_ = Gtk::make_managed<ui::LazyList>(
      *model_, ui::LazyList::Options{.estimatedRowHeight = kSearchEstimatedRow});
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*list_);
  sections_.add(scroller_, kSectionResults);
  auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  empty->set_valign(Gtk::ALIGN_CENTER);
  empty->set_halign(Gtk::ALIGN_CENTER);
  empty->pack_start(*assetPicture(kSearchNoResultsIcon, kSearchEmptyIcon), Gtk::PACK_SHRINK);
  auto* none = Gtk::make_managed<Gtk::Label>("没有找到相关结果");
  none->get_style_context()->add_class("community-search-empty");
  empty->pack_start(*none, Gtk::PACK_SHRINK);
  auto* hint = Gtk::make_managed<Gtk::Label>("换个关键词试试");
  hint->get_style_context()->add_class("community-search-empty-hint");
  empty->pack_start(*hint, Gtk::PACK_SHRINK);
  sections_.add(*empty, kSectionEmpty);
  sections_.add(*Gtk::make_managed<Gtk::Box>(), kSectionBlank);
  sections_.set_vexpand(true);
  pack_start(sections_, Gtk::PACK_EXPAND_WIDGET);
  // Comes before updateSection because a Gtk::Stack switches only to a child that is itself
  // visible.
  show_all();

  search_->onChange = [this] { onResults(); };
  paging_ = std::make_unique<LazyListPaging>(
      scroller_, *list_,
      LazyListPaging::Hooks{.loadMore = [this] { search_->loadMore().detach(); }, .reload = {}});
  // The result texts carry palette colours inside their Pango attributes, which a stylesheet
  // refresh does not touch. Reporting the rows as changed gets them bound again with the new
  // colours.
  theme_ = ui::onThemeCssRefreshed([this] {
    if (!rows_.empty()) list_->changed(0, static_cast<int>(rows_.size()));
  });
  // history_ is still empty here, so while showHistory_ is set this selects the blank section
  // instead of a heading without chips.
  updateSection();
  // The history shows when it has been read.
  std::weak_ptr<bool> alive = alive_;
  // The lambda captures nothing and takes its values as parameters, which are copied into the
  // coroutine frame. Captures would live in the temporary closure and dangle after the first
  // suspension.
  [](std::weak_ptr<bool> alive, CommunitySearchPage* page) -> core::Task<void> {
    auto loading = page->store_.loadSearchHistory();
    std::vector<std::string> history = co_await std::move(loading);
    // The page may have been destroyed during the wait; `page` may be touched only after the lock
    // succeeds.
    if (alive.lock()) page->showHistory(std::move(history));
  }(alive, this).detach();
}

CommunitySearchPage::~CommunitySearchPage() {
  // Drops the page's hold on the flag, so coroutines that resume later fail to lock it and leave
  // the page alone.
  alive_.reset();
  search_->dispose();
}

void CommunitySearchPage::buildInputRow() {
  inputRow_.get_style_context()->add_class("community-search-row");
  input_.set_size_request(kSearchInputWidth, kSearchInputHeight);
  input_.set_placeholder_text("请输入要搜索的内容");
  input_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  input_.get_style_context()->add_class("community-search-input");
  input_.set_valign(Gtk::ALIGN_CENTER);
  input_.signal_changed().connect([this] { onInputChanged(); });
  // The false connects ahead of the entry's default handler, so onInputKey sees Enter first and
  // can stop it by returning true.
  input_.signal_key_press_event().connect([this](GdkEventKey* key) { return onInputKey(key); },
                                          false);
  // Enter while an input method composes is the method's.
  g_signal_connect(input_.gobj(), "preedit-changed",
                   G_CALLBACK(+[](GtkEntry*, const char* preedit, gpointer self) {
                     // True while the input method holds uncommitted text; onInputKey reads it.
                     // The handler is a plain function pointer, so the page arrives as the user
                     // data.
                     static_cast<CommunitySearchPage*>(self)->composing_ = preedit && *preedit;
                   }),
                   this);
  inputRow_.pack_start(input_, Gtk::PACK_SHRINK);
  cancel_.set_label("取消");
  cancel_.set_relief(Gtk::RELIEF_NONE);
  cancel_.get_style_context()->add_class("community-search-cancel");
  cancel_.set_valign(Gtk::ALIGN_CENTER);
  // The idle callback gets the container alone, not `this`, so it does not depend on the page
  // still being there when it runs.
  core::Container* container = &container_;
  cancel_.signal_clicked().connect([container] {
    // The holder takes this page down: after the click has finished with it.
    Glib::signal_idle().connect_once(
        [container] { container->get(communitySearchOpenProvider)->set(false); });
  });
  inputRow_.pack_end(cancel_, Gtk::PACK_SHRINK);
}

void CommunitySearchPage::buildHistory() {
  historyBox_.set_spacing(10);
  historyBox_.set_margin_start(16);
  historyBox_.set_margin_end(16);
  historyBox_.set_margin_top(8);
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* title = Gtk::make_managed<Gtk::Label>("历史搜索");
  title->get_style_context()->add_class("community-search-heading");
  heading->pack_start(*title, Gtk::PACK_SHRINK);
  clearHistory_.set_label("清空");
  clearHistory_.set_relief(Gtk::RELIEF_NONE);
  clearHistory_.get_style_context()->add_class("community-search-clear");
  clearHistory_.signal_clicked().connect([this] {
    store_.clearSearchHistory().detach();
    // Empties the chips at once, without waiting for the store. With no history left the section
    // turns blank, which also takes away the heading and this button.
    showHistory({});
  });
  heading->pack_end(clearHistory_, Gtk::PACK_SHRINK);
  historyBox_.pack_start(*heading, Gtk::PACK_SHRINK);
  chips_.set_selection_mode(Gtk::SELECTION_NONE);
  chips_.set_column_spacing(8);
  chips_.set_row_spacing(8);
  // A high limit lets the available width, rather than GTK's default count of seven, decide where
  // a line of chips breaks.
  chips_.set_max_children_per_line(100);
  chips_.set_homogeneous(false);
  chips_.set_valign(Gtk::ALIGN_START);
  historyBox_.pack_start(chips_, Gtk::PACK_SHRINK);
}

// Replaces the whole set of chips; the first load, each submitted search and the clear button end
// here. It finishes with updateSection because an empty or newly filled history changes which
// section is due.
void CommunitySearchPage::showHistory(std::vector<std::string> history) {
  history_ = std::move(history);
  ui::discardChildren(chips_);
  for (const std::string& keyword : history_) {
    auto* chip = Gtk::make_managed<Gtk::Button>(keyword);
    chip->get_style_context()->add_class("community-search-chip");
    // The handler holds its own copy of the keyword, since the loop variable refers into history_,
    // which the next call replaces.
    chip->signal_clicked().connect([this, keyword] { searchChip(keyword); });
    // Our own wrapper, so that the discard deletes what it made.
    auto* child = Gtk::make_managed<Gtk::FlowBoxChild>();
    child->add(*chip);
    chips_.add(*child);
  }
  chips_.show_all();
  updateSection();
}

// Unwraps each FlowBoxChild to the button inside, in display order; a child that does not hold a
// button is skipped.
std::vector<Gtk::Button*> CommunitySearchPage::historyChips() const {
  std::vector<Gtk::Button*> out;
  for (Gtk::Widget* child : const_cast<Gtk::FlowBox&>(chips_).get_children()) {
    auto* box = dynamic_cast<Gtk::FlowBoxChild*>(child);
    if (auto* chip = box ? dynamic_cast<Gtk::Button*>(box->get_child()) : nullptr) out.push_back(chip);
  }
  return out;
}

// Runs on each edit, including set_text from a chip. Clearing the entry brings the history back,
// and any text, even a blank, hides it; no search is started here.
void CommunitySearchPage::onInputChanged() {
  showHistory_ = input_.get_text().empty();
  updateSection();
  // The shown rows take the edited keyword.
  if (!rows_.empty()) list_->changed(0, static_cast<int>(rows_.size()));
}

// Returns true only when it has submitted the search, which ends the key's handling; in the other
// cases the entry gets the key as usual.
bool CommunitySearchPage::onInputKey(const GdkEventKey* key) {
  if (key->keyval != GDK_KEY_Return && key->keyval != GDK_KEY_KP_Enter) return false;
  // Passes Enter on so that the input method can commit its text instead of a half-typed keyword
  // being searched.
  if (composing_) return false;
  constexpr guint kModifiers =
      GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK;
  // Enter with Ctrl, Shift, Alt, Super or Meta does not search. Caps Lock and Num Lock are not in
  // the mask, so they do not block it.
  if (key->state & kModifiers) return false;
  submitCommunitySearch();
  return true;
}

// Starts two independent tasks: the search itself and the update of the saved history. Neither
// waits for the other, so the chips may be refreshed before or after the results arrive.
void CommunitySearchPage::submitCommunitySearch() {
  const std::string text = input_.get_text();
  // Only the length counts: blanks are searched too.
  if (text.empty()) return;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  search_->submit(text).detach();
  std::weak_ptr<bool> alive = alive_;
  [](std::weak_ptr<bool> alive, CommunitySearchPage* page, std::string keyword) -> core::Task<void> {
    // A store of its own instead of the page's store_, so that saving the keyword can carry on
    // when the page closes meanwhile. Only the last step needs the page.
    SearchHistoryStore store;
    auto adding = store.addSearchHistory(std::move(keyword));
    // Must finish before the load below, or the list read back could lack the new keyword.
    co_await std::move(adding);
    auto loading = store.loadSearchHistory();
    std::vector<std::string> history = co_await std::move(loading);
    if (alive.lock()) page->showHistory(std::move(history));
  }(alive, this, text).detach();
}

// Repeats a saved search. Unlike submitCommunitySearch it does not add the keyword to the history
// again, so the chips stay as they are.
void CommunitySearchPage::searchChip(const std::string& keyword) {
  input_.set_text(keyword);
  search_->submit(keyword).detach();
  // set_text has normally cleared this through onInputChanged already; setting it here also covers
  // a keyword that leaves the entry's text unchanged.
  showHistory_ = false;
  updateSection();
}

// The order matters: rows_ is rebuilt first because the list reads it through the model during and
// after the sync.
void CommunitySearchPage::onResults() {
  rebuildRows();
  const std::size_t posts = search_->posts().size();
  // The third argument is the number of rows ahead of the posts. With a board, the heading and 20
  // posts, rows_ has 22 entries, so it is 22 - 20 = 2.
  shown_.sync(*list_, search_->replacements(), rows_.size() - posts, posts, false);
  paging_->controller().setFooter(search_->pager().footerStatus());
  updateSection();
  // Skipped while a page is still loading; the change that reports the end of the load comes
  // through here again.
  if (!search_->pager().loading()) paging_->checkEndSoon();
}

// Fixed order: the board, the heading, then the posts. Three boards and two posts give board,
// heading, post 0, post 1: just the first board gets a row. enterButton and shownBoardName rely on
// the board being at index 0.
void CommunitySearchPage::rebuildRows() {
  rows_.clear();
  if (!search_->boards().empty()) rows_.push_back({kSearchBoardKind, 0});
  const std::size_t posts = search_->posts().size();
  if (posts > 0) rows_.push_back({kSearchHeadingKind, 0});
  rows_.reserve(rows_.size() + posts);
  for (std::size_t i = 0; i < posts; ++i) rows_.push_back({kSearchPostKind, i});
}

// The history takes precedence over any results, so clearing the entry hides them without dropping
// them. The results section is the fallback when neither the history nor the no-results notice
// applies.
void CommunitySearchPage::updateSection() {
  const char* section = kSectionResults;
  if (showHistory_)
    section = history_.empty() ? kSectionBlank : kSectionHistory;
  else if (search_->noResults())
    section = kSectionEmpty;
  sections_.set_visible_child(section);
}

std::string CommunitySearchPage::shownSection() const {
  return const_cast<Gtk::Stack&>(sections_).get_visible_child_name();
}

std::vector<std::string> CommunitySearchPage::rowKinds() const {
  std::vector<std::string> out;
  for (const Row& row : rows_)
    out.push_back(row.kind == kSearchPostKind ? "post" : row.kind == kSearchBoardKind ? "board" : "heading");
  return out;
}

// Counts the posts held now, so the number grows as further pages are added; without posts the
// text is empty.
std::string CommunitySearchPage::headingText() const {
  const std::size_t posts = search_->posts().size();
  return posts == 0 ? std::string() : "相关文章 " + std::to_string(posts);
}

// Null when there is no board row or the list has no widget for row 0 at the moment.
Gtk::Button* CommunitySearchPage::enterButton() const {
  if (rows_.empty() || rows_.front().kind != kSearchBoardKind) return nullptr;
  auto* card = dynamic_cast<SearchBoardCard*>(list_->rowWidget(0));
  return card ? &card->enter() : nullptr;
}

// Reads the name from the card's label, so it reports what is displayed rather than what the
// search holds.
std::string CommunitySearchPage::shownBoardName() const {
  if (rows_.empty() || rows_.front().kind != kSearchBoardKind) return {};
  auto* card = dynamic_cast<SearchBoardCard*>(list_->rowWidget(0));
  return card ? card->name() : std::string();
}

// Takes an index among the posts, not among the rows: with a board and a heading in front, post 0
// is row 2. Gives nullopt for an unknown index and for a post whose row has no widget now.
std::optional<CommunitySearchPage::ShownPost> CommunitySearchPage::shownPost(std::size_t index) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].kind != kSearchPostKind || rows_[i].post != index) continue;
    auto* row = dynamic_cast<SearchPostRow*>(list_->rowWidget(static_cast<int>(i)));
    if (!row) return std::nullopt;
    return row->shown();
  }
  return std::nullopt;
}

void CommunitySearchPage::openPost(std::size_t index) {
  // The index was fixed when the row was bound; if a newer search has since left fewer posts, the
  // tap does nothing.
  if (index >= search_->posts().size()) return;
  openBoardPost(container_, search_->posts()[index].id());
}

void CommunitySearchPage::enterBoard() {
  if (search_->boards().empty()) return;
  // The board's data and the callback are copied because the page and its search may be gone when
  // the idle callback runs.
  const nlohmann::json board = search_->boards().front().map();
  core::Container* container = &container_;
  BoardTap tap = onBoardTap_;
  // Closing takes this page down: after the click has finished with it.
  Glib::signal_idle().connect_once([container, tap, board] {
    container->get(communitySearchOpenProvider)->set(false);
    // Called after the search has been closed, and skipped when the page was given no callback.
    if (tap) tap(board);
  });
}

}  // namespace community
