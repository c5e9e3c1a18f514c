/*
 * Runs the contacts list: it loads the address book and the applications, feeds the answers to the
 * model and draws the model's flattened lines through a lazy list. Answers change the loaded
 * sections and queue one publish, which copies them to the shown sections and rebuilds `entries_`;
 * row changes and section toggles rebuild at once. The list then asks by index for a row's kind,
 * creates a widget of that kind and binds it, so `entries_` has to match the shown sections
 * whenever the list is told of a change. Requests run as coroutines in `tasks_`, which the
 * destructor cancels.
 */
#include "features/contacts/pages/contacts_page.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include "app/menus/context_menu_region.h"
#include "app/neighbours/address_book.h"
#include "app/neighbours/friend_requests.h"
#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/log/log.h"
#include "core/proto/conversation.pb.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/chat/chat_info.h"
#include "features/contacts/api.h"
#include "features/contacts/pages/contacts_pages_css.h"
#include "features/contacts/pages/contacts_selection.h"
#include "ui/avatar/avatar.h"
#include "ui/avatar/vip_badge.h"
#include "ui/common/discard.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/action_confirm.h"

namespace contacts {

namespace {

// The kinds link three methods: `rowKind` returns one, `createRow` builds the widget for it, and
// `bindRow` casts to that widget's type. A new kind has to be added to all three, or the cast hits
// the wrong type.
constexpr int kHeaderKind = 0;
constexpr int kContactRowKind = 1;
constexpr int kLoadMoreKind = 2;
constexpr int kNoMoreKind = 3;
// Close to the 56 pixels a plain row takes from its 40 pixel avatar and the 8 pixel margins above
// and below.
constexpr int kContactRowEstimate = 60;
// Rows kept bound beyond each edge, in viewport heights. A keystroke of the filter binds the
// whole range again, so it is kept short: rows on screen plus a few.
constexpr double kContactsListMargin = 0.25;
constexpr int kContactAvatarSize = 40;
constexpr int kContactVipSize = 12;
// Scroll positions are fractional, so the end counts as reached from half a pixel before it.
constexpr double kScrollEndSlack = 0.5;

// The answer's code and message; code 0 for text that is no envelope.
struct ContactsEnvelope {
  std::int64_t code = 0;
  std::string msg;
  // Stays null when the answer has no "data" key.
  nlohmann::json data;
};

// Text that is not a JSON object gives code 0 with an empty message. Both callers look for code 1,
// so such text never counts as a deletion done or a member removed.
ContactsEnvelope decodeContactsEnvelope(const std::string& text) {
  ContactsEnvelope out;
  const auto doc = core::parseJson(text);
  if (!doc.is_object()) return out;
  out.code = rawInt(doc, "code");
  out.msg = rawText(doc, "msg");
  if (auto it = doc.find("data"); it != doc.end()) out.data = *it;
  return out;
}

// Rethrows the stored exception to get its type back, which lets callers use it from a `catch
// (...)`. The pointer must not be null. Anything not derived from `std::exception` gets the fixed
// text.
std::string contactsErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "未知错误";
}

// A header line: arrow, title, badge or count.
struct HeaderRow : public ui::TapArea {
  // The children are shown one by one instead of with `show_all`, which leaves badge and count
  // hidden until `bindRow` decides on them.
  HeaderRow() {
    get_style_context()->add_class("contacts-header");
    setHandCursor(true);
    box.set_margin_start(12);
    box.set_margin_end(14);
    box.set_margin_top(10);
    box.set_margin_bottom(10);
    title.set_xalign(0);
    title.get_style_context()->add_class("contacts-header-title");
    badge.get_style_context()->add_class("contacts-header-badge");
    count.get_style_context()->add_class("contacts-header-count");
    box.pack_start(arrow, Gtk::PACK_SHRINK);
    box.pack_start(title, Gtk::PACK_EXPAND_WIDGET);
    // The first widget packed at the end sits outermost, so the count is at the right edge and the
    // badge to its left.
    box.pack_end(count, Gtk::PACK_SHRINK);
    box.pack_end(badge, Gtk::PACK_SHRINK);
    add(box);
    box.show();
    arrow.show();
    title.show();
  }
  Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Image arrow;
  Gtk::Label title;
  Gtk::Label badge;
  Gtk::Label count;
  // The arrow direction last set. Empty before the first bind and thus unequal to both true and
  // false, so that bind always sets an icon.
  std::optional<bool> expandedShown;
};

// A row's name: one line, ellipsized to the width it is given, so its size does not follow
// its text. A label measured lays its text out again for each question (natural width,
// smallest width, height at a width) and a filter keystroke renames every row on screen: this
// one answers from the height of one line, found once per style, and lays its text out only
// to draw it.
class RowNameLabel : public Gtk::Label {
 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = 0;  // the row's expanding slot: it takes the width that is left
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    // Measured on the first question after a style change, then answered from the stored value.
    if (!lineHeight_) lineHeight_ = measureLine();
    minimum = natural = *lineHeight_;
  }
  // The width does not matter: the text is ellipsized on one line and never wraps, so the height
  // is the same at every width.
  void get_preferred_height_for_width_vfunc(int /*width*/, int& minimum,
                                            int& natural) const override {
    get_preferred_height_vfunc(minimum, natural);
  }
  // The stored height goes before the base class runs, so a measurement made from there on uses
  // the new font and padding.
  void on_style_updated() override {
    lineHeight_.reset();
    Gtk::Label::on_style_updated();
  }

 private:
  int measureLine() const {
    // The size questions are const, but creating a Pango layout is not. The cast changes nothing
    // in the label that a caller could see.
    auto* self = const_cast<RowNameLabel*>(this);
    // Latin, CJK and emoji: the line is as tall as the tallest of their fonts.
    int width = 0, height = 0;
    self->create_pango_layout("Ag朋😀")->get_pixel_size(width, height);
    auto style = self->get_style_context();
    // The layout gives the bare text height, while the label's request also covers its CSS box: 19
    // pixels of text with 2 of padding above and below and no border make 23.
    const Gtk::Border padding = style->get_padding(style->get_state());
    const Gtk::Border border = style->get_border(style->get_state());
    return height + padding.get_top() + padding.get_bottom() + border.get_top() +
           border.get_bottom();
  }
  mutable std::optional<int> lineHeight_;
};

// A contact or application row, kept between binds.
struct ContactRowWidget : public app::ContextMenuRegion {
  // Builds the fixed skeleton once; everything that depends on the contact is filled in by
  // `bindRow`, as the same widget serves different contacts over time.
  ContactRowWidget() {
    tap.get_style_context()->add_class("contacts-row");
    tap.setHandCursor(true);
    line.set_margin_start(14);
    line.set_margin_end(14);
    line.set_margin_top(8);
    line.set_margin_bottom(8);
    avatar = ui::buildAvatar("", kContactAvatarSize);
    line.pack_start(*avatar, Gtk::PACK_SHRINK);
    texts.set_valign(Gtk::ALIGN_CENTER);
    name.set_xalign(0);
    name.set_ellipsize(Pango::ELLIPSIZE_END);
    name.set_single_line_mode(true);
    name.get_style_context()->add_class("contacts-row-name");
    subtitle.set_xalign(0);
    subtitle.set_line_wrap(true);
    subtitle.set_lines(2);
    subtitle.set_ellipsize(Pango::ELLIPSIZE_END);
    subtitle.get_style_context()->add_class("contacts-row-subtitle");
    // The slot comes before the name, so a badge appears to the name's left.
    titleLine.pack_start(vipSlot, Gtk::PACK_SHRINK);
    titleLine.pack_start(name, Gtk::PACK_EXPAND_WIDGET);
    texts.pack_start(titleLine, Gtk::PACK_SHRINK);
    texts.pack_start(subtitle, Gtk::PACK_SHRINK);
    line.pack_start(texts, Gtk::PACK_EXPAND_WIDGET);
    labels.set_valign(Gtk::ALIGN_CENTER);
    line.pack_end(labels, Gtk::PACK_SHRINK);
    tap.add(line);
    add(tap);
    tap.show();
    line.show_all();
  }
  ui::TapArea tap;
  Gtk::Box line{Gtk::ORIENTATION_HORIZONTAL, 10};
  // Kept so that a bind can update the avatar in place.
  Gtk::Widget* avatar = nullptr;
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Box titleLine{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Box vipSlot;
  RowNameLabel name;
  Gtk::Label subtitle;
  Gtk::Box labels{Gtk::ORIENTATION_HORIZONTAL, 4};
  // What the `labels` box holds now. It starts empty like the box, so a row without labels builds
  // nothing on its first bind.
  RowLabels shownLabels;
  bool vipMade = false;
};

// The applications' footer: "加载更多" or a small ring while a page loads.
struct LoadMoreRow : public Gtk::Box {
  // Button and spinner share the line; `bindRow` shows one of them at a time.
  LoadMoreRow() {
    set_margin_top(6);
    set_margin_bottom(6);
    button.set_relief(Gtk::RELIEF_NONE);
    button.get_style_context()->add_class("contacts-load-more");
    button.set_halign(Gtk::ALIGN_CENTER);
    spinner.set_halign(Gtk::ALIGN_CENTER);
    pack_start(button, Gtk::PACK_EXPAND_WIDGET);
    pack_start(spinner, Gtk::PACK_EXPAND_WIDGET);
  }
  Gtk::Button button{"加载更多"};
  Gtk::Spinner spinner;
  // The click handler of the latest bind, kept so the next bind can drop it.
  sigc::connection clicked;
};

}  // namespace

// The page is itself the list's model, so the list calls back into `rowKind`, `createRow` and
// `bindRow`. The publish is queued before the requests start, so the list does not wait for an
// answer to show what the model already holds.
ContactsPage::ContactsPage(core::Container& container) : container_(container) {
  addContactsPagesCss();
  get_style_context()->add_class("contacts-list");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  ui::LazyList::Options options;
  options.estimatedRowHeight = kContactRowEstimate;
  options.margin = kContactsListMargin;
  list_ = Gtk::make_managed<ui::LazyList>(static_cast<ui::LazyListModel&>(*this), options);
  add(*list_);
  get_vadjustment()->signal_value_changed().connect([this] { onScrolled(); });
  publishSoon();
  tasks_.spawn(reloadContacts());
  show_all();
}

// The timer and the coroutines use `this`, so both have to stop before the members are destroyed.
ContactsPage::~ContactsPage() {
  publishTimer_.disconnect();
  tasks_.cancelAll();
}

// Joins several answers into one rebuild: while a publish is waiting, further calls do nothing,
// and the waiting one picks up their changes because it reads the model only when it runs.
// Returning false makes the timer fire once, after which a new call can queue again.
void ContactsPage::publishSoon() {
  if (publishTimer_.connected()) return;
  publishTimer_ = Glib::signal_timeout().connect(
      [this] {
        model_.publish();
        rebuild();
        return false;
      },
      0);
}

// Flattens the shown sections as they are. Newly loaded rows need `publish` first, otherwise they
// are not among the lines yet.
void ContactsPage::rebuild() {
  entries_ = model_.buildContactEntries();
  list_->reset();
}

// Tells the list of the difference in length instead of resetting it. From 40 lines to 25 it
// reports 15 removed at 25 and 0 to 24 changed; from 25 to 40 it reports 0 to 24 changed and 15
// inserted at 25. `entries_` is replaced first, so a row bound during these calls reads the new
// lines.
void ContactsPage::rebindInPlace() {
  const int before = static_cast<int>(entries_.size());
  entries_ = model_.buildContactEntries();
  const int after = static_cast<int>(entries_.size());
  if (after < before) list_->removed(after, before - after);
  list_->changed(0, std::min(before, after));
  if (after > before) list_->inserted(before, after - before);
}

void ContactsPage::onScrolled() {
  auto adj = get_vadjustment();
  // The largest scroll value: content of 1200 in a view of 600 ends at 600, and loading starts
  // from 599.5. Content that fits the view gives 0 or less and loads nothing here.
  const double end = adj->get_upper() - adj->get_page_size();
  if (end <= 0 || adj->get_value() < end - kScrollEndSlack) return;
  // The index is -1 with no section expanded, so `front()` is reached only when a first section
  // exists.
  if (model_.expandedSection() == 0 && model_.shownSections().front().paged) {
    tasks_.spawn(loadMoreApplications());
  }
}

// The applications load in a task of their own, so neither request waits for the other and a
// failure of one leaves the other's rows alone.
core::Task<void> ContactsPage::reloadContacts() {
  tasks_.spawn(loadFirstApplications());
  try {
    auto call = addressBookListApi();
    proto::AddressBookResponse answer = co_await std::move(call);
    model_.applyAddressBook(answer);
    publishSoon();
  } catch (...) {
    app::showToast("获取好友列表失败: " + contactsErrorText(std::current_exception()));
  }
}

// Loads with `append` false, so the answer replaces the section's rows. A failure is only logged
// and the rows stay as they were.
core::Task<void> ContactsPage::loadFirstApplications() {
  try {
    auto load = loadApplications(model_.applicationPage, false);
    co_await std::move(load);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
}

// Throws on a failed or refused request and leaves the model untouched; each caller decides
// whether to log, show a toast or take back its page number.
core::Task<void> ContactsPage::loadApplications(int page, bool append) {
  auto call = app::getFriendRequestList(kApplicationPageSize, page);
  proto::FriendRequestListResponse answer = co_await std::move(call);
  if (answer.header().code() != proto::CS_SUCCESS) {
    // A refusal carries no page; taking it would empty the section.
    throw std::runtime_error(answer.header().message().empty() ? "请求被拒绝"
                                                               : answer.header().message());
  }
  model_.applyApplications(answer, append);
  publishSoon();
}

core::Task<void> ContactsPage::loadMoreApplications() {
  // Scrolling to the end and clicking the button both lead here. The flag is set before the first
  // suspension, so a second call during a load returns at once instead of skipping a page.
  if (model_.loadingMore || !model_.hasMore) co_return;
  model_.loadingMore = true;
  // Binds the footer again, now with the spinner.
  rebuild();
  model_.applicationPage += 1;
  try {
    auto load = loadApplications(model_.applicationPage, true);
    co_await std::move(load);
  } catch (...) {
    // Gives the page number back so a retry asks for the same page: from 2 it goes to 3, fails,
    // returns to 2, and the next try asks for 3 again.
    model_.applicationPage -= 1;
    app::showToast("加载失败: " + contactsErrorText(std::current_exception()));
  }
  // Reached after success and failure alike, as the handler above swallows the exception;
  // otherwise the spinner would stay and no further page could load.
  model_.loadingMore = false;
  rebuild();
}

void ContactsPage::toggleSection(int index) {
  const bool applications = model_.toggleSection(index);
  rebuild();
  list_->scrollToOffset(0);
  if (applications) {
    // Paging starts over before the load, because `loadFirstApplications` reads the page number
    // from the model and its answer replaces all pages loaded so far.
    model_.applicationPage = 1;
    model_.hasMore = true;
    tasks_.spawn(loadFirstApplications());
  }
}

void ContactsPage::filterContacts(const std::string& keyword) {
  // A letter that keeps the same rows (most of a typed word) changes nothing on screen.
  if (model_.filterContacts(keyword)) rebindInPlace();
}

// Takes the raw map by value, since the row may change or go away while the coroutine waits. Chat
// info is loaded alongside for a one-to-one friend or an applicant; the selection follows, for
// some group rows only after a membership check.
core::Task<void> ContactsPage::onContactTap(nlohmann::json raw) {
  const std::string type = rawText(raw, "type");
  const std::int64_t chatType = rawInt(raw, "chatType");
  std::string infoId;
  if (type == kRowTypeFriend && chatType == proto::CT_P2P) infoId = rawText(raw, "id");
  if (type == kRowTypeInvite) infoId = rawText(raw, "userId");
  if (!infoId.empty()) {
    auto info = container_.get(chat::chatInfoProvider, infoId);
    // The notifier is passed as a parameter and not captured: a coroutine keeps its parameters in
    // its frame, whereas captures would vanish with the temporary lambda. The selection does not
    // wait for this load, and its failure is only logged.
    tasks_.spawn([](std::shared_ptr<chat::ChatInfoNotifier> notifier) -> core::Task<void> {
      try {
        auto load = notifier->loadChatInfo(proto::CT_P2P);
        co_await std::move(load);
      } catch (...) {
        core::logApiError(std::current_exception());
      }
    }(info));
  }
  if (chatType == proto::CT_GROUP && rawInt(raw, "typ") == 1) {
    auto call = checkMemberRemoved(rawText(raw, "chatId"), rawText(raw, "userId"));
    const std::string text = co_await std::move(call);
    // A failed request changes nothing, as the other answers of this page.
    if (text.empty()) co_return;
    const ContactsEnvelope answer = decodeContactsEnvelope(text);
    nlohmann::json removal = nlohmann::json::object();
    bool removed = false;
    // Code 1 means removed, and the answer's operator and time go along with the selection. Code 2
    // selects the group normally. Any other code shows its message and still selects the group as
    // not removed.
    if (answer.code == 1) {
      removed = true;
      removal = {{"operatorName", rawText(answer.data, "operatorName")},
                 {"createTimeText", rawText(answer.data, "createTimeText")}};
    } else if (answer.code != 2) {
      app::showToast(answer.msg);
    }
    selectContact(container_, std::move(raw), std::move(removal), removed);
    co_return;
  }
  selectContact(container_, std::move(raw), nlohmann::json::object(), false);
}

// No publish is needed: loaded and shown sections share their rows, so the change is already in
// the shown ones and only the lines have to be bound again.
void ContactsPage::markApplicationHandled(std::int64_t requestId) {
  model_.markApplicationHandled(requestId);
  rebuild();
}

void ContactsPage::setApplicationField(std::int64_t requestId, const char* key,
                                       std::int64_t value) {
  model_.setApplicationField(requestId, key, value);
  rebuild();
}

void ContactsPage::confirmDelete(const ContactItem& item) {
  // The dialog's callback runs later, when the row may have changed or gone; the copy makes sure
  // that the item deleted is the one the user was asked about.
  ContactItem copy = item;
  ui::ActionConfirmDialog::show(*this, item.name, "确认删除",
                                [this, copy] { tasks_.spawn(deleteRow(copy)); });
}

// Asks the server first and touches the model only on code 1. An empty answer ends silently, any
// other code shows its message, and in both cases the row stays.
core::Task<void> ContactsPage::deleteRow(ContactItem item) {
  const bool application = rawText(item.raw, "type") == kRowTypeInvite;
  std::string text;
  if (application) {
    auto call = deleteFriendRequest(rawInt(item.raw, "requestId"));
    text = co_await std::move(call);
  } else {
    auto call = deleteFriend(item.id, static_cast<proto::ChatType>(rawInt(item.raw, "chatType")));
    text = co_await std::move(call);
  }
  if (text.empty()) co_return;
  const ContactsEnvelope answer = decodeContactsEnvelope(text);
  if (answer.code != 1) {
    app::showToast(answer.msg);
    co_return;
  }
  if (application) {
    const std::int64_t requestId = rawInt(item.raw, "requestId");
    // Must come before the removal, as it looks the row up to see whether it was unanswered. With
    // 3 unanswered the badge drops to 2; once the row is gone it would not be found and the badge
    // would stay at 3.
    model_.markApplicationHandled(requestId);
    model_.removeApplication(requestId);
  } else {
    // Started outside `tasks_`, so closing the page does not cancel it through `cancelAll`.
    app::reloadAddressBookCache().detach();
    model_.removeRowsWithId(item.id);
  }
  rebuild();
  // Fired after both kinds of deletion, once the model no longer holds the row.
  core::fireEvent(core::AppEvent{core::AppEvent::kAgreeInviteApply, ""});
}

int ContactsPage::rowKind(int index) const {
  switch (entries_[index].kind) {
    case ContactEntryKind::header:
      return kHeaderKind;
    case ContactEntryKind::friend_:
      return kContactRowKind;
    case ContactEntryKind::loadMore:
      return kLoadMoreKind;
    case ContactEntryKind::noMore:
      return kNoMoreKind;
  }
  // Reached only for a value outside the enum, since the switch returns for each enumerator.
  return kHeaderKind;
}

Gtk::Widget* ContactsPage::createRow(int kind) {
  switch (kind) {
    case kHeaderKind:
      return Gtk::make_managed<HeaderRow>();
    case kContactRowKind:
      return Gtk::make_managed<ContactRowWidget>();
    case kLoadMoreKind:
      return Gtk::make_managed<LoadMoreRow>();
    // The closing line has a fixed text, so it is complete here and `bindRow` does nothing for it.
    default: {
      auto* label = Gtk::make_managed<Gtk::Label>("没有更多申请/邀请了");
      label->get_style_context()->add_class("contacts-no-more");
      label->set_margin_top(10);
      label->set_margin_bottom(10);
      return label;
    }
  }
}

// Fills a widget that may have shown another line before, so each part that varies is set or
// compared, including hiding what this line lacks. The casts rely on the widget having been
// created for the kind `rowKind` gives for this index.
void ContactsPage::bindRow(Gtk::Widget& row, int index) {
  const ContactEntry entry = entries_[index];
  switch (entry.kind) {
    case ContactEntryKind::header: {
      auto& header = static_cast<HeaderRow&>(row);
      const ContactSection& section = model_.shownSections()[entry.sectionIndex];
      const bool expanded = entry.sectionIndex == model_.expandedSection();
      // A label given its own text again lays itself out again: only changes are set.
      if (header.expandedShown != expanded) {
        header.arrow.set_from_icon_name(expanded ? "pan-down-symbolic" : "pan-end-symbolic",
                                        Gtk::ICON_SIZE_BUTTON);
        header.expandedShown = expanded;
      }
      if (header.title.get_text() != section.title) {
        header.title.set_text(section.title);
        header.setAccessibleName(section.title);
      }
      // The paged section shows the unanswered total and hides it at 0; the other sections show
      // their number of rows and hide it when empty.
      header.badge.set_visible(section.paged && model_.unhandledTotal >= 1);
      if (const std::string badge = std::to_string(model_.unhandledTotal);
          header.badge.get_text() != badge) {
        header.badge.set_text(badge);
      }
      header.count.set_visible(!section.paged && !section.items.empty());
      if (const std::string count = std::to_string(section.items.size());
          header.count.get_text() != count) {
        header.count.set_text(count);
      }
      // An index into the shown sections, valid only for the present lines; when those change, the
      // rebuild binds the header again with a new one.
      const int at = entry.sectionIndex;
      header.setOnTap([this, at] { toggleSection(at); });
      return;
    }
    case ContactEntryKind::friend_: {
      auto& r = static_cast<ContactRowWidget&>(row);
      const ContactItem& item = model_.itemOf(entry);
      ui::updateAvatar(*r.avatar, item.avatarUrl, kContactAvatarSize);
      const bool vip = rawInt(item.raw, "isVip") == 1;
      if (vip && !r.vipMade) {
        // The badge is the same for every row: made once, then shown or hidden.
        r.vipSlot.pack_start(*ui::buildVipBadge(true, {}, kContactVipSize));
        r.vipSlot.show_all();
        r.vipMade = true;
      }
      // A hidden slot also takes no box spacing, so a name without a badge starts at the left
      // edge.
      r.vipSlot.set_visible(vip);
      // A label given its own text again lays itself out again: only changes are set.
      if (r.name.get_text() != item.name) {
        r.name.set_text(item.name);
        r.tap.setAccessibleName(item.name);
      }
      const bool application = rawText(item.raw, "type") == kRowTypeInvite;
      const std::string subtitle = application ? applicationTexts(item.raw).subtitle : "";
      if (r.subtitle.get_text() != subtitle) r.subtitle.set_text(subtitle);
      // Hidden when empty, which leaves the name alone and vertically centred beside the avatar.
      r.subtitle.set_visible(!subtitle.empty());
      // Most rows carry no labels: the widgets are made again only when they differ.
      RowLabels labels = rowLabels(item);
      if (labels.redDot != r.shownLabels.redDot || labels.labels != r.shownLabels.labels) {
        ui::discardChildren(r.labels);
        if (labels.redDot) {
          auto* dot = Gtk::make_managed<Gtk::Box>();
          dot->set_valign(Gtk::ALIGN_CENTER);
          dot->get_style_context()->add_class("contacts-red-dot");
          r.labels.pack_start(*dot, Gtk::PACK_SHRINK);
        }
        for (const std::string& text : labels.labels) {
          auto* label = Gtk::make_managed<Gtk::Label>(text);
          label->get_style_context()->add_class("contacts-row-label");
          r.labels.pack_start(*label, Gtk::PACK_SHRINK);
        }
        r.labels.show_all();
        // Moved only here, as the loop above still reads the texts.
        r.shownLabels = std::move(labels);
      }
      // The row itself, not a copy of it: a bind copies nothing, and a tap sees the row as
      // it is by then.
      const ContactItemRef ref = model_.refOf(entry);
      // The shared pointer keeps the item alive even if the model drops the row before the tap.
      r.tap.setOnTap([this, ref] { tasks_.spawn(onContactTap(ref->raw)); });
      r.setItems({app::ContextMenuItem::entry(deleteEntryText(item),
                                              [this, ref] { confirmDelete(*ref); })});
      return;
    }
    case ContactEntryKind::loadMore: {
      auto& footer = static_cast<LoadMoreRow&>(row);
      // Button and spinner swap on `loadingMore`, which is why `loadMoreApplications` rebuilds
      // both when it sets the flag and when it clears it.
      footer.button.set_visible(!model_.loadingMore);
      footer.spinner.set_visible(model_.loadingMore);
      if (model_.loadingMore) {
        footer.spinner.start();
      } else {
        footer.spinner.stop();
      }
      // Without this each bind would add another handler, and one click would start several loads.
      footer.clicked.disconnect();
      footer.clicked =
          footer.button.signal_clicked().connect([this] { tasks_.spawn(loadMoreApplications()); });
      return;
    }
    case ContactEntryKind::noMore:
      return;
  }
}

}  // namespace contacts
