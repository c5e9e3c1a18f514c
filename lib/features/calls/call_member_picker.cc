/*
 * Lets the user tick group members on the left, shows the chosen ones on the right, and then
 * starts a group call or invites them into a running room. Typing and scrolling both end in
 * loadCallCandidates, whose fetch fills candidates_ page by page; ticks go through
 * onCandidateToggled into selectedMembers_, and both lists are then rebuilt from those two
 * vectors. The selection is kept apart from the candidates, so it survives a new search. The
 * picker lives either in a dialog, closed through route_, or in the controller's inviteOverlay,
 * and args_.inRoom tells which. Late callbacks check alive_ before touching it.
 */
#include "features/calls/call_member_picker.h"

#include <algorithm>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/calls/call_controller_api.h"
#include "features/composer/candidate_holders.h"
#include "features/conversations/current_chat.h"
#include "ui/avatar/avatar.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/theme_css.h"

namespace calls {

namespace {

// Used twice, as the picker's size request and as the dialog's maxWidth, so the two stay equal.
constexpr int kPickerWidth = 560;
constexpr int kPickerHeight = 460;
constexpr int kRowAvatar = 26;
constexpr char kIdSeparator[] = "#";

void addPickerCss() {
  ui::addThemeCss("call-picker", [](const ui::AppPalette&) {
    return ".call-picker { background-color: @dialogSurface; border-radius: 12px;"
           " padding: 16px; }\n"
           ".call-picker-title { font-size: 16px; font-weight: 600; }\n"
           ".call-picker-heading { font-size: 14px; font-weight: 600; }\n"
           ".call-picker-row { padding: 4px 0; }\n";
  });
}

Gtk::Box* memberLine(const proto::GroupMember& member) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  line->pack_start(*ui::buildAvatar(member.user().avatarurl(), kRowAvatar), Gtk::PACK_SHRINK);
  auto* name = Gtk::make_managed<Gtk::Label>(member.user().nickname());
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_xalign(0);
  line->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  return line;
}

// Puts the separator between ids and not at the ends: "7" and "12" give "7#12", a single id stays
// as it is, and an empty list gives "".
std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += kIdSeparator;
    out += id;
  }
  return out;
}

}  // namespace

CallMemberPicker::CallMemberPicker(core::Container& container, const MemberPickerArgs& args,
                                   ui::DialogRoute* route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), container_(container), args_(args),
      route_(route) {
  addPickerCss();
  get_style_context()->add_class("call-picker");
  set_size_request(kPickerWidth, kPickerHeight);

  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  auto* title = Gtk::make_managed<Gtk::Label>("选择群成员");
  title->get_style_context()->add_class("call-picker-title");
  titleRow->pack_start(*title, Gtk::PACK_SHRINK);
  auto* close = Gtk::make_managed<Gtk::Button>();
  close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close->set_relief(Gtk::RELIEF_NONE);
  close->set_tooltip_text("关闭");
  close->signal_clicked().connect([this] { closeCallMemberPicker(); });
  titleRow->pack_end(*close, Gtk::PACK_SHRINK);
  pack_start(*titleRow, Gtk::PACK_SHRINK);

  auto* halves = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  halves->set_homogeneous(true);
  pack_start(*halves, Gtk::PACK_EXPAND_WIDGET);

  // The field and the rows scroll together; the column's end asks the next page.
  searchField_.set_placeholder_text("搜索");
  searchField_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  // Fires on every edit, clearing the field included, so each keystroke starts a new search at
  // page 1; fetch sorts out the overlapping answers.
  searchField_.signal_changed().connect([this] { search(searchField_.get_text()); });
  column_.pack_start(searchField_, Gtk::PACK_SHRINK);
  column_.pack_start(rows_, Gtk::PACK_SHRINK);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(column_);
  scroller_.get_vadjustment()->signal_value_changed().connect([this] {
    auto adj = scroller_.get_vadjustment();
    // When the content fits, upper equals the page size and the second test would hold at value 0,
    // so the first one keeps a short list from asking for more. With upper 900 and page size 400,
    // the end is reached at value 500.
    if (adj->get_upper() > adj->get_page_size() &&
        adj->get_value() >= adj->get_upper() - adj->get_page_size()) {
      reachedEnd();
    }
  });
  halves->pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

  auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  heading_.get_style_context()->add_class("call-picker-heading");
  heading_.set_xalign(0);
  right->pack_start(heading_, Gtk::PACK_SHRINK);
  auto* chosenScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  chosenScroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  chosenScroller->add(chosen_);
  right->pack_start(*chosenScroller, Gtk::PACK_EXPAND_WIDGET);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  buttons->set_homogeneous(true);
  auto* cancel = Gtk::make_managed<Gtk::Button>("关 闭");
  cancel->signal_clicked().connect([this] { closeCallMemberPicker(); });
  auto* call = Gtk::make_managed<Gtk::Button>("通话");
  call->get_style_context()->add_class("suggested-action");
  call->signal_clicked().connect([this] { confirmCallMembers(); });
  buttons->pack_start(*cancel);
  buttons->pack_start(*call);
  right->pack_end(*buttons, Gtk::PACK_SHRINK);
  halves->pack_start(*right, Gtk::PACK_EXPAND_WIDGET);

  // Called with nobody chosen yet, to give the heading its text before the first show. The load
  // comes last and asks for the first page with an empty keyword, that is, unfiltered.
  rebuildSelected();
  show_all();
  loadCallCandidates("");
}

// Idle callbacks and fetches still under way hold weak pointers to this flag and stop when they
// find it false or gone.
CallMemberPicker::~CallMemberPicker() { *alive_ = false; }

void CallMemberPicker::showDialog(core::Container& container, const MemberPickerArgs& args) {
  Gtk::Widget* context = dialogContext();
  if (!context) return;
  ui::pushDialog(
      *context,
      [&](ui::DialogRoute& route) {
        // The picker keeps the route's address so that its own buttons can pop the dialog.
        return Gtk::make_managed<CallMemberPicker>(container, args, &route);
      },
      {.barrierDismissible = true, .maxWidth = kPickerWidth});
}

// Shows the picker as an overlay entry owned by the controller, with no dialog route. An invite
// picker already open is taken down first, so there is one at a time.
void CallMemberPicker::showInRoom(core::Container& container, const std::string& chatId,
                                  const std::string& roomId) {
  Gtk::Overlay* host = overlayHost();
  if (!host) return;
  CallController& controller = callController(container);
  if (controller.inviteOverlay) controller.inviteOverlay->remove();
  auto* picker = Gtk::make_managed<CallMemberPicker>(
      container, MemberPickerArgs{.chatId = chatId, .inRoom = true, .roomId = roomId}, nullptr);
  // An overlay child is stretched over the whole overlay by default; centring keeps the picker at
  // its requested size.
  picker->set_halign(Gtk::ALIGN_CENTER);
  picker->set_valign(Gtk::ALIGN_CENTER);
  controller.inviteOverlay = std::make_shared<OverlayEntry>(*host, picker);
}

// The paging state is reset before the load because loadCallCandidates returns at once while
// hasMore_ is false, as it is after an earlier search reached its last page. keyword_ is kept for
// the pages that scrolling asks for later.
void CallMemberPicker::search(const std::string& text) {
  page_ = 1;
  hasMore_ = true;
  keyword_ = text;
  loadCallCandidates(text);
}

void CallMemberPicker::reachedEnd() {
  // The scroll signal can fire many times at the bottom; without the loading_ test each one would
  // advance page_ and skip ahead.
  if (loading_ || !hasMore_) return;
  ++page_;
  loadCallCandidates(keyword_);
}

// Does not wait for a fetch already under way: the new serial makes the older one stale, so a
// search can overtake a slow page.
void CallMemberPicker::loadCallCandidates(const std::string& keyword) {
  if (!hasMore_) return;
  loading_ = true;
  fetch(keyword, page_, ++serial_).detach();
}

core::Task<void> CallMemberPicker::fetch(std::string keyword, int page, unsigned serial) {
  // Taken before the wait, while the picker surely exists. From here the copy lives in the
  // coroutine's frame and can be read even if the picker is destroyed meanwhile.
  std::weak_ptr<bool> alive = alive_;
  proto::GroupMemberListResponse answer;
  bool failed = false;
  try {
    auto asking = composer::listGroupMembers(args_.chatId, kCallCandidatePageSize, page,
                                             std::move(keyword));
    answer = co_await std::move(asking);
  } catch (...) {
    failed = true;
  }
  auto open = alive.lock();
  // The flag must be tested before serial_, which is a member of the picker. If the fetches for
  // "a" and "ab" carry serials 4 and 5, the answer to 4 is dropped whenever it comes, and loading_
  // stays true for 5.
  if (!open || !*open || serial != serial_) co_return;
  loading_ = false;
  if (failed) co_return;
  if (answer.header().code() != proto::CS_SUCCESS) {
    app::showToast(answer.header().message());
    co_return;
  }
  // The old list is cleared only once page 1 has arrived, so the rows stay visible during a search
  // and after a failed one. Later pages are appended.
  if (page == 1) candidates_.clear();
  for (const auto& member : answer.members()) candidates_.push_back(member);
  // A page that is not full is the last. If the total is an exact multiple of the page size, one
  // more request is made and its empty page ends the paging.
  if (answer.members_size() < kCallCandidatePageSize) hasMore_ = false;
  rebuildCandidates();
}

std::vector<std::string> CallMemberPicker::selectedIds() const {
  std::vector<std::string> ids;
  for (const auto& m : selectedMembers_) ids.push_back(m.user().userid());
  return ids;
}

// Brings the selection in line with the tick, comparing members by user id because the same person
// may come from different searches as separate objects. Ticking someone already chosen or
// unticking someone absent changes nothing.
void CallMemberPicker::onCandidateToggled(const proto::GroupMember& member, bool ticked) {
  const std::string id = member.user().userid();
  auto it = std::find_if(selectedMembers_.begin(), selectedMembers_.end(),
                         [&](const proto::GroupMember& m) { return m.user().userid() == id; });
  if (!ticked) {
    if (it != selectedMembers_.end()) selectedMembers_.erase(it);
  } else if (it == selectedMembers_.end()) {
    // At the limit the member is not added, but the check button is already ticked on screen; the
    // rebuild below draws it unticked again.
    if (selectedMembers_.size() >= kMaxCallMembers) {
      app::showToast(kTooManyMembersToast);
    } else {
      selectedMembers_.push_back(member);
    }
  }
  rebuildSelected();
  // Needed also when the member was removed on the right, so that the matching tick on the left
  // goes out.
  rebuildCandidates();
}

// Starts the call or sends the invitation, depending on args_.inRoom. Without a current chat
// neither happens and the picker stays open.
void CallMemberPicker::confirmCallMembers() {
  conversations::ConversationRow chat = conversations::currentChat(container_);
  if (!chat) return;
  const std::vector<std::string> ids = selectedIds();
  CallController& controller = callController(container_);
  if (!args_.inRoom) {
    // What is needed after the pop is held in locals, since popping the route takes this picker
    // and its members with it.
    core::Container& container = container_;
    const std::string chatId = chat->chatId;
    if (route_) route_->pop();  // this picker goes with it
    callController(container).showRoom(
        RoomPageArgs{.chatId = chatId, .userIds = ids, .isCalling = true});
    return;
  }
  // Copied out of args_ for the same reason: the request is made after the picker's overlay entry
  // has been dropped.
  const std::string roomId = args_.roomId;
  if (controller.inviteOverlay) controller.inviteOverlay->remove();
  controller.inviteOverlay.reset();  // may destroy this picker in a later loop turn
  // Detached, with the answer left unread: the picker is already closed and waits for no result.
  liveInviteApi(roomId, join(ids)).detach();
}

// Closes the picker the way it was opened. In a room, inviteOverlay is both removed and reset, so
// the controller keeps no entry without a widget.
void CallMemberPicker::closeCallMemberPicker() {
  if (!args_.inRoom) {
    if (route_) route_->pop();
    return;
  }
  CallController& controller = callController(container_);
  if (controller.inviteOverlay) controller.inviteOverlay->remove();
  controller.inviteOverlay.reset();
}

void CallMemberPicker::rebuildCandidates() {
  // get_children() returns a separate vector, so deleting a child, which also takes it out of the
  // box, does not disturb the loop.
  for (Gtk::Widget* child : rows_.get_children()) delete child;
  const std::string& self = core::currentUser.userid();
  // The ticks come from the selection, not from the old buttons, so someone chosen under an
  // earlier keyword shows up ticked when found again.
  const std::vector<std::string> chosen = selectedIds();
  for (const auto& member : candidates_) {
    // The user's own row is there (it counts towards its page) but empty.
    if (member.user().userid() == self) {
      auto* empty = Gtk::manage(new Gtk::Box());
      rows_.pack_start(*empty, Gtk::PACK_SHRINK);
      continue;
    }
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    row->get_style_context()->add_class("call-picker-row");
    auto* tick = Gtk::make_managed<Gtk::CheckButton>();
    const bool on =
        std::find(chosen.begin(), chosen.end(), member.user().userid()) != chosen.end();
    // Set before the toggled handler is connected; the other way round, drawing a chosen member
    // would count as a user's click and set off another rebuild.
    tick->set_active(on);
    tick->set_tooltip_text(member.user().nickname());
    // The member is captured by value, because candidates_ may be cleared or grow, moving its
    // elements, before the handler or its idle step runs.
    tick->signal_toggled().connect([this, tick, member] {
      // Rebuilt below: the handler must not outlive its button's row.
      const bool ticked = tick->get_active();
      Glib::signal_idle().connect_once([this, member, ticked, alive = std::weak_ptr(alive_)] {
        if (auto a = alive.lock(); a && *a) onCandidateToggled(member, ticked);
      });
    });
    row->pack_start(*tick, Gtk::PACK_SHRINK);
    row->pack_start(*memberLine(member), Gtk::PACK_EXPAND_WIDGET);
    rows_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  rows_.show_all();
}

// Redraws the right half from selectedMembers_, in the order of choosing, and the count in the
// heading: two members give "已选择（2）".
void CallMemberPicker::rebuildSelected() {
  heading_.set_text("已选择（" + std::to_string(selectedMembers_.size()) + "）");
  for (Gtk::Widget* child : chosen_.get_children()) delete child;
  for (const auto& member : selectedMembers_) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    row->get_style_context()->add_class("call-picker-row");
    row->pack_start(*memberLine(member), Gtk::PACK_EXPAND_WIDGET);
    auto* remove = Gtk::make_managed<Gtk::Button>();
    remove->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
    remove->set_relief(Gtk::RELIEF_NONE);
    remove->set_tooltip_text("移除" + member.user().nickname());
    remove->signal_clicked().connect([this, member, alive = std::weak_ptr(alive_)] {
      // Put off to an idle turn because onCandidateToggled deletes these rows, and with them the
      // button whose click is still being handled.
      Glib::signal_idle().connect_once([this, member, alive] {
        if (auto a = alive.lock(); a && *a) onCandidateToggled(member, false);
      });
    });
    row->pack_end(*remove, Gtk::PACK_SHRINK);
    chosen_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  chosen_.show_all();
}

}  // namespace calls
