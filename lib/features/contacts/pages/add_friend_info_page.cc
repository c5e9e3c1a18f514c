/*
 * Shows what a lookup found as a card: one target in detail, a list of results, or an empty box,
 * as view() decides. The contents are rebuilt whole when new info is set or the shared address
 * book changes, because membership decides between an enter-chat and an apply button. The typed
 * remark is therefore kept in remark_, apart from its entry widget. Info handed in by the opener
 * is shown at once; without it the page looks the card up itself. After an application,
 * addTargetApplyOutcome decides whether to close the card, show a toast or open the chat.
 */
#include "features/contacts/pages/add_friend_info_page.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <exception>

#include "app/nav/nav_state.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/contacts/address_book_holders.h"
#include "features/contacts/friend_apply.h"
#include "features/contacts/pages/contacts_pages_css.h"
#include "features/contacts/pages/open_target_chat.h"
#include "ui/avatar/avatar.h"
#include "ui/common/discard.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/dialogs/dialog_host.h"

namespace contacts {

namespace {

constexpr int kTargetAvatarSize = 45;
// Tallest description, in pixels, that the single view shows bare; a taller one scrolls. The list
// view limits by kTargetDescLines instead.
constexpr int kTargetDescMaxHeight = 105;
constexpr int kTargetSpacing = 12;
constexpr int kTargetRowSpacing = 4;
constexpr int kTargetDescLines = 4;
// Must equal the padding the style gives the card, because the description is measured at
// kAddTargetCardWidth less 2 * 20 = 40 pixels.
constexpr int kTargetCardPadding = 20;  // .add-target-card
constexpr char kRemarkHint[] = "申请备注信息（选填）";

Gtk::Label* textLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->get_style_context()->add_class(cssClass);
  return label;
}

Gtk::Label* idLabel(const std::string& id) {
  auto* label = textLabel("ID：" + id, "add-target-id");
  label->set_selectable(true);
  // Making a label selectable also lets it take keyboard focus, so focus is turned off afterwards;
  // the id can still be selected with the mouse.
  label->set_can_focus(false);
  return label;
}

}  // namespace

AddFriendInfoPage::AddFriendInfoPage(core::Container& container, ui::DialogRoute& route,
                                     proto::ChatType kind, std::string cardId, AddTargetInfo info)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      route_(route.weak_from_this()),
      kind_(kind),
      cardId_(std::move(cardId)) {
  addContactsPagesCss();
  set_size_request(kAddTargetCardWidth, -1);
  auto book = container_.get(addressBookProvider);
  // Registered before the refresh that ends the constructor, so that its answer reaches rebuild
  // and corrects the buttons.
  bookSub_ = book->listen([this](const auto&) { rebuild(); });
  // Only a non-empty JSON object counts as info. Null or {} takes the other branch, which first
  // draws the page without it and then starts a lookup if both kind and id are known.
  if (info.is_object() && !info.empty()) {
    info_ = std::move(info);
    buildAddTargetResults();
  } else {
    rebuild();
    if (kind_ != proto::CT_UNKNOWN && !cardId_.empty()) loadAddTargetInfo();
  }
  // The address book may be older than the card: read it again, and show its answer.
  book->refresh().detach();
  show_all();
}

// Ended before any member is destroyed, so that an address book change cannot call rebuild on a
// page being torn down.
AddFriendInfoPage::~AddFriendInfoPage() { bookSub_.reset(); }

void AddFriendInfoPage::loadAddTargetInfo() { tasks_.spawn(runLoad()); }

core::Task<void> AddFriendInfoPage::runLoad() {
  AddTargetLookup found;
  try {
    auto lookup = lookupAddTarget(kind_, cardId_);
    found = co_await std::move(lookup);
  } catch (const std::exception& e) {
    core::appLog(std::string("[contacts] card lookup failed: ") + e.what());
    co_return;
  }
  // A refusal closes the card after its message, whereas the exception above leaves it open as it
  // was.
  if (found.refused) {
    app::showToast(found.message);
    close();
    co_return;
  }
  info_ = std::move(found.info);
  buildAddTargetResults();
}

void AddFriendInfoPage::buildAddTargetResults() {
  // results_ is derived from info_, so this has to run after each change of info_. The contacts::
  // prefix is needed because the plain name would find this member, which takes no argument.
  results_ = contacts::buildAddTargetResults(info_);
  rebuild();
}

void AddFriendInfoPage::close() {
  // The route is held weakly, so closing after it has gone does nothing.
  if (auto route = route_.lock()) route->pop();
}

void AddFriendInfoPage::rebuild() {
  // The text is saved before the children are discarded, and the pointer cleared because the new
  // view may have no remark row. If "hi" was typed when the address book answer arrives, remarkRow
  // puts "hi" into the new entry.
  if (remarkField_) remark_ = remarkField_->get_text();
  remarkField_ = nullptr;
  ui::discardChildren(*this);
  auto style = get_style_context();
  // Both classes are removed first, since the page keeps its style context between rebuilds and
  // would otherwise carry the previous view's look.
  style->remove_class("add-target-card");
  style->remove_class("add-target-empty");
  // Each view must set this, because it is dereferenced after the switch.
  Gtk::Widget* content = nullptr;
  switch (view()) {
    case AddTargetView::empty:
      style->add_class("add-target-empty");
      content = Gtk::make_managed<Gtk::Box>();
      break;
    case AddTargetView::single:
      style->add_class("add-target-card");
      content = buildSingleView();
      break;
    case AddTargetView::list:
      style->add_class("add-target-card");
      content = buildListView();
      break;
  }
  pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
  // Widgets made by a later rebuild start hidden; the constructor's own show_all covers only the
  // first build.
  show_all();
}

Gtk::Widget* AddFriendInfoPage::remarkRow() {
  remarkField_ = Gtk::make_managed<Gtk::Entry>();
  remarkField_->set_placeholder_text(kRemarkHint);
  remarkField_->get_style_context()->add_class("add-target-remark");
  remarkField_->set_text(remark_);
  // Connected after set_text, so restoring the text does not trigger it. From then on remark_
  // follows each edit, and applying need not touch the entry.
  remarkField_->signal_changed().connect([this] { remark_ = remarkField_->get_text(); });
  return remarkField_;
}

// The id is captured by copy, because the caller's string is a local or an element of results_ and
// may be gone by the time of the click.
Gtk::Widget* AddFriendInfoPage::actionButton(const std::string& id, bool inBook) {
  if (inBook) {
    return ui::buildDialogButton([this, id] { enterTargetChat(id); }, "进入聊天", true);
  }
  return ui::buildDialogButton([this, id] { applyToAddTarget(id); }, "添 加", true);
}

Gtk::Widget* AddFriendInfoPage::buildSingleView() {
  const std::string id = singleTargetId(cardId_, info_);
  // Read once per build and used for both the remark row and the button, so the two agree.
  const bool inBook = isTargetInAddressBook(container_, id);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kTargetSpacing);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kTargetSpacing);
  head->pack_start(*ui::buildAvatar(infoText(info_, "avatar_url"), kTargetAvatarSize),
                   Gtk::PACK_SHRINK);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kTargetRowSpacing);
  names->set_valign(Gtk::ALIGN_CENTER);
  auto* name = textLabel(infoText(info_, "nickname"), "add-target-name");
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  names->pack_start(*name, Gtk::PACK_SHRINK);
  names->pack_start(*idLabel(id), Gtk::PACK_SHRINK);
  head->pack_start(*names, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*head, Gtk::PACK_SHRINK);

  const std::string desc = infoText(info_, "desc");
  if (!desc.empty()) {
    // A user's description stands alone; one of another kind gets the label in front.
    const std::string prefix = kind_ == proto::CT_P2P ? "" : "简介：";
    auto* text = textLabel(prefix + desc, "add-target-desc");
    text->set_line_wrap(true);
    text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    text->set_valign(Gtk::ALIGN_START);
    // Measured at the card's width: a narrower guess would ask the box for more lines.
    text->set_size_request(kAddTargetCardWidth - 2 * kTargetCardPadding, -1);
    int minimum = 0;
    int natural = 0;
    text->get_preferred_height_for_width(kAddTargetCardWidth - 2 * kTargetCardPadding, minimum,
                                         natural);
    // The limit is inclusive: a text 105 pixels high is packed bare, one of 106 goes into the
    // scrolled window.
    if (natural <= kTargetDescMaxHeight) {
      // A scrolled window would keep room for its bar under a short text.
      column->pack_start(*text, Gtk::PACK_SHRINK);
    } else {
      auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
      scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      // Minimum and maximum are equal, which fixes the box at 105 pixels. The text wraps to the
      // width, so only vertical scrolling is needed.
      scroll->set_min_content_height(kTargetDescMaxHeight);
      scroll->set_max_content_height(kTargetDescMaxHeight);
      scroll->add(*text);
      column->pack_start(*scroll, Gtk::PACK_SHRINK);
    }
  }
  // When the row is left out remarkField_ stays null, and the next rebuild then leaves remark_ as
  // it is.
  if (singleViewShowsRemark(kind_, info_, inBook))
    column->pack_start(*remarkRow(), Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kTargetSpacing);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->pack_start(*ui::buildDialogButton([this] { close(); }, "关 闭"), Gtk::PACK_SHRINK);
  buttons->pack_start(*actionButton(id, inBook), Gtk::PACK_SHRINK);
  column->pack_start(*buttons, Gtk::PACK_SHRINK);
  return column;
}

Gtk::Widget* AddFriendInfoPage::buildListView() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kTargetSpacing);
  column->set_size_request(-1, kAddTargetListHeight);
  column->pack_start(*textLabel("搜索结果", "add-target-heading"), Gtk::PACK_SHRINK);
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kTargetSpacing);
  // Turns false at the first result outside the address book and stays so. With no results it
  // remains true, and no remark row is added.
  bool allInBook = true;
  for (std::size_t i = 0; i < results_.size(); ++i) {
    const AddTargetResult& r = results_[i];
    // Dividers stand only between rows: three results get two.
    if (i > 0) {
      auto* divider = Gtk::make_managed<Gtk::Box>();
      divider->get_style_context()->add_class("add-target-divider");
      rows->pack_start(*divider, Gtk::PACK_SHRINK);
    }
    const bool inBook = isTargetInAddressBook(container_, r.id);
    allInBook = allInBook && inBook;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kTargetSpacing);
    row->get_style_context()->add_class("add-target-row");
    auto* avatar = ui::buildAvatar(r.avatarUrl, kTargetAvatarSize);
    avatar->set_valign(Gtk::ALIGN_START);
    row->pack_start(*avatar, Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kTargetRowSpacing);
    auto* nameLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kTargetRowSpacing);
    auto* name = textLabel(r.nickname, "add-target-name");
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    nameLine->pack_start(*name, Gtk::PACK_SHRINK);
    if (r.isKeyword) {
      auto* badge = textLabel("口令", "add-target-badge");
      badge->set_valign(Gtk::ALIGN_CENTER);
      nameLine->pack_start(*badge, Gtk::PACK_SHRINK);
    }
    texts->pack_start(*nameLine, Gtk::PACK_SHRINK);
    texts->pack_start(*idLabel(r.id), Gtk::PACK_SHRINK);
    if (kind_ != proto::CT_P2P && !r.desc.empty()) {
      auto* desc = textLabel(r.desc, "add-target-desc");
      desc->set_line_wrap(true);
      desc->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      // The line limit works only on a label that both wraps and ellipsizes, so the three settings
      // belong together.
      desc->set_lines(kTargetDescLines);
      desc->set_ellipsize(Pango::ELLIPSIZE_END);
      texts->pack_start(*desc, Gtk::PACK_SHRINK);
    }
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    auto* action = actionButton(r.id, inBook);
    action->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*action, Gtk::PACK_SHRINK);
    rows->pack_start(*row, Gtk::PACK_SHRINK);
  }
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*rows);
  column->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  // One remark field serves the whole list: whichever row's apply button is pressed sends this
  // text.
  if (!allInBook) column->pack_start(*remarkRow(), Gtk::PACK_SHRINK);
  // The local variable hides the method of the same name, hence this->close() in the handler.
  auto* close = ui::buildDialogButton([this] { this->close(); }, "关 闭");
  close->set_halign(Gtk::ALIGN_END);
  column->pack_start(*close, Gtk::PACK_SHRINK);
  return column;
}

void AddFriendInfoPage::applyToAddTarget(const std::string& id) {
  // The task gets its own copies of the id and remark, so later typing or a rebuild cannot alter a
  // request under way.
  tasks_.spawn(runApply(id, remark_));
}

core::Task<void> AddFriendInfoPage::runApply(std::string id, std::string remark) {
  std::string answer;
  try {
    auto request = sendFriendApply(id, kind_, remark);
    answer = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(std::string("[contacts] apply failed: ") + e.what());
    // A failed request leaves the card and its remark in place, so the user can press the button
    // again.
    co_return;
  }
  // The applied row's own flag: an open passphrase group beside a closed ID match is joined.
  const AddTargetApplyOutcome outcome =
      addTargetApplyOutcome(kind_, targetAlwaysAgree(info_, id), id, answer);
  // Bound to a local before close(), which may destroy the page; the steps after it use only
  // locals.
  core::Container& container = container_;
  if (outcome.closeCard) close();
  if (!outcome.toast.empty()) app::showToast(outcome.toast);
  if (!outcome.openChatId.empty()) {
    // The home tab is selected before the chat is opened, and only when the outcome names a chat.
    container.get(app::selectTabProvider)->set(app::SelectTab::home);
    openTargetChat(container, outcome.openChatId);
  }
}

void AddFriendInfoPage::enterTargetChat(const std::string& id) {
  core::Container& container = container_;
  container.get(app::homeCoverProvider)->set(app::HomeCover::none);
  close();
  openTargetChat(container, id);
}

void showAddFriendInfoPage(core::Container& container, Gtk::Widget& context, proto::ChatType kind,
                           const std::string& cardId, AddTargetInfo info) {
  ui::ModalOptions options;
  options.barrierDismissible = true;
  options.maxWidth = kAddTargetCardWidth;
  ui::pushDialog(
      context,
      [&container, kind, cardId, info = std::move(info)](ui::DialogRoute& route) {
        // info was moved into the closure but is copied into the page, since captures of a
        // non-mutable lambda are const. The container is held by reference and must outlive the
        // dialog.
        return Gtk::make_managed<AddFriendInfoPage>(container, route, kind, cardId, info);
      },
      options);
}

}  // namespace contacts
