/*
 * Lists a group's members with search and paging and, in the transfer mode, hands the group to the
 * tapped one. The picker and the list view share one member notifier: typing and reaching the
 * list's end go to the picker, and the rows come from the list view. A tap looks the member up,
 * asks for confirmation and starts a detached coroutine.
 */
#include "features/groups/views/group_transfer_owner_page.h"

#include <gtkmm/entry.h>

#include <utility>

#include "app/home/home_frame.h"
#include "app/home/home_keys.h"
#include "app/toast/toast.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/groups/group_members.h"
#include "features/groups/group_settings.h"
#include "features/groups/views/group_member_list_view.h"
#include "features/groups/views/group_members_rows.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/small_confirm.h"

namespace groups {

namespace {

// The strings are taken by value so that they live in the coroutine's frame and survive the page
// closing while the request runs. The container is only pointed to and must outlive the call.
core::Task<void> handOver(core::Container* container, std::string chatId, std::string groupId,
                          std::string userId) {
  auto call = transferGroup(groupId, std::move(userId));
  const std::string body = co_await std::move(call);
  auto answer = readMemberAnswer(body);
  // An answer that can't be read ends the handover without a toast or any change to local state.
  if (!answer) co_return;
  if (answer->failed) {
    app::showToast(answer->msg);
    co_return;
  }
  app::showToast(kTransferredToast);
  refreshGroupMembers(*container, groupId);
  // The user has just given the ownership away, so the cached level drops to plain here without
  // fetching the chat information again.
  changeChatInfo(*container, chatId, [](chat::ChatInfo& info) { info.myLevel = kPlainLevel; });
  if (auto* frame = app::homeScaffold()) frame->closeEndDrawer();
}

}  // namespace

// A null conversation leaves groupId_ empty instead of being dereferenced.
TransferOwnerPage::TransferOwnerPage(core::Container& container,
                                     conversations::ConversationRow conversation, std::string mode)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      groupId_(conversation ? conversation->chatId : std::string()),
      mode_(std::move(mode)) {
  addGroupMembersCss();
  get_style_context()->add_class("group-member-page");
  pack_start(*buildSidePageTitle(mode_ == kModeGroupTransfer ? "转让群主" : "选择成员"),
             Gtk::PACK_SHRINK);
  auto members = container_.get(groupMembersProvider, groupId_);
  picker_ = std::make_unique<MemberPicker>(members);
  search_ = buildMemberSearchField();
  search_->signal_changed().connect([this] { picker_->search(search_->get_text()); });
  pack_start(*search_, Gtk::PACK_SHRINK);
  list_ = Gtk::make_managed<MemberListView>(
      members,
      [this]() -> Gtk::Widget* {
        auto* row = Gtk::make_managed<TapMemberRow>();
        // The id is read at the moment of the tap, since bind can put another member into the same
        // row after the handler is connected.
        row->setOnTap([this, row] { tapMember(row->row().userId()); });
        return row;
      },
      [](Gtk::Widget& widget, const proto::GroupMember& member) {
        auto& row = static_cast<TapMemberRow&>(widget);
        row.row().bind(member);
        row.setAccessibleName(member.user().nickname());
      });
  list_->onEndReached = [this] { picker_->loadMore(); };
  pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);
  picker_->search("");
  show_all();
}

// Defined here because the header only forward-declares MemberPicker, and unique_ptr needs the
// complete type to destroy it.
TransferOwnerPage::~TransferOwnerPage() { picker_.reset(); }

void TransferOwnerPage::tapMember(const std::string& userId) {
  if (mode_ != kModeGroupTransfer) return;  // the picker of "添加管理员" only lists
  const proto::GroupMember* member = picker_->members().findMember(userId);
  if (!member) return;
  core::Container* c = &container_;
  ui::PhraseConfirmDialog::show(*this, member->user().nickname(), "确认将群主转让给", "",
                                [c, chatId = groupId_, groupId = member->groupid(), userId] {
                                  handOver(c, chatId, groupId, userId).detach();
                                });
}

}  // namespace groups
