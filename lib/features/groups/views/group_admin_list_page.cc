/*
 * Builds the administrator list of a group and keeps it in step with the holder for that group.
 * The constructor sets up the widgets and the list model, subscribes to the holder, draws what it
 * has already and starts a new fetch. What the holder then reports comes back through showAdmins,
 * which replaces the list the model callbacks read and picks the visible parts.
 */
#include "features/groups/views/group_admin_list_page.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <exception>

#include "core/state/container.h"
#include "features/chat/chat_info_panels.h"
#include "features/groups/group_member_actions.h"
#include "features/groups/views/group_members_rows.h"
#include "ui/avatar/avatar.h"

namespace groups {

namespace {

constexpr char kAdminRemoveLabel[] = "移除";

// A reusable row: the widgets are built once, and bind must overwrite whatever differs from one
// person to the next.
class AdminRow : public Gtk::Box {
 public:
  AdminRow() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
    set_size_request(-1, kMemberRowHeight);
    set_margin_start(12);
    set_margin_end(8);
    get_style_context()->add_class("group-member-row");
    avatar_ = ui::buildAvatar("", kMemberAvatarSize);
    avatar_->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*avatar_, Gtk::PACK_SHRINK);
    name_ = Gtk::make_managed<Gtk::Label>();
    name_->set_xalign(0);
    name_->set_ellipsize(Pango::ELLIPSIZE_END);
    name_->get_style_context()->add_class("group-member-name");
    pack_start(*name_, Gtk::PACK_EXPAND_WIDGET);
    remove_ = Gtk::make_managed<Gtk::Button>(kAdminRemoveLabel);
    remove_->set_relief(Gtk::RELIEF_NONE);
    remove_->set_valign(Gtk::ALIGN_CENTER);
    remove_->get_style_context()->add_class("group-member-link");
    pack_end(*remove_, Gtk::PACK_SHRINK);
    show_all();
  }
  void bind(const proto::GroupMember& admin) {
    ui::updateAvatar(*avatar_, admin.user().avatarurl(), kMemberAvatarSize);
    name_->set_text(admin.user().nickname());
    // The button text is the same in every row, so the accessible name adds the nickname: for Li a
    // screen reader gets "移除 Li".
    if (auto atk = remove_->get_accessible()) {
      atk->set_name(std::string(kAdminRemoveLabel) + " " + admin.user().nickname());
    }
  }
  Gtk::Button& removeButton() { return *remove_; }
  sigc::connection clicked;

 private:
  Gtk::Widget* avatar_;
  Gtk::Label* name_;
  Gtk::Button* remove_;
};

// Takes the holder as a shared pointer by value, so the detached fetch keeps it alive even if the
// page goes first. The result is not returned; the holder's listeners draw it.
core::Task<void> refetchAdminList(std::shared_ptr<GroupAdminsHolder> holder) {
  try {
    auto again = holder->refresh();
    co_await std::move(again);
  } catch (const std::exception&) {
    // the placeholder stays
  }
}

}  // namespace

// A null conversation is accepted and gives an empty groupId_. groupId_ has to be declared before
// holder_, whose lookup uses it.
GroupAdminListPage::GroupAdminListPage(core::Container& container,
                                       conversations::ConversationRow conversation)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      groupId_(conversation ? conversation->chatId : std::string()),
      holder_(container.get(groupAdminsProvider, groupId_)) {
  addGroupMembersCss();
  get_style_context()->add_class("group-member-page");
  pack_start(*buildSidePageTitle("管理员"), Gtk::PACK_SHRINK);

  placeholder_ = Gtk::make_managed<Gtk::Button>(kAdminsPlaceholder);
  placeholder_->set_relief(Gtk::RELIEF_NONE);
  placeholder_->get_style_context()->add_class("group-member-placeholder");
  // Left out of show_all, like the add button and the scroller, so that the closing show_all
  // cannot undo the visibility chosen by showAdmins.
  placeholder_->set_no_show_all();
  pack_start(*placeholder_, Gtk::PACK_SHRINK);

  add_ = Gtk::make_managed<Gtk::Button>(kAddAdminLabel);
  add_->set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  add_->set_always_show_image(true);
  add_->set_relief(Gtk::RELIEF_NONE);
  add_->set_halign(Gtk::ALIGN_START);
  add_->set_margin_start(8);
  add_->get_style_context()->add_class("group-member-link");
  add_->set_no_show_all();
  core::Container* c = &container_;
  add_->signal_clicked().connect(
      [c] { chat::toggleChatInfoSubPanel(*c, chat::kSubPanelSelectMember); });
  pack_start(*add_, Gtk::PACK_SHRINK);

  model_.count = [this] { return static_cast<int>(admins_.size()); };
  model_.create = [](int) -> Gtk::Widget* { return Gtk::make_managed<AdminRow>(); };
  model_.bind = [this](Gtk::Widget& widget, int index) {
    auto& row = static_cast<AdminRow&>(widget);
    // A copy, because the click handler below may run after showAdmins has replaced admins_.
    const proto::GroupMember admin = *admins_[static_cast<std::size_t>(index)];
    row.bind(admin);
    // A reused row still has the handler of its earlier administrator; without this cut one click
    // would ask about both.
    row.clicked.disconnect();
    row.clicked = row.removeButton().signal_clicked().connect(
        [this, admin] { confirmRemoveAdmin(container_, *this, admin); });
  };
  model_.key = [this](int index) {
    return admins_[static_cast<std::size_t>(index)]->user().userid();
  };
  ui::LazyList::Options options;
  options.estimatedRowHeight = kMemberRowHeight;
  list_ = Gtk::make_managed<ui::LazyList>(model_, options);
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_->add(*list_);
  scroller_->set_vexpand(true);
  scroller_->set_no_show_all();
  pack_start(*scroller_, Gtk::PACK_EXPAND_WIDGET);

  // Subscribed before the fetch starts, so its result is not missed; the direct call after it
  // draws a list the holder may have already.
  sub_ = holder_->listen([this](const core::AsyncValue<MemberList>&) { showAdmins(*holder_); });
  showAdmins(*holder_);
  refetchAdminList(holder_).detach();
  show_all();
}

GroupAdminListPage::~GroupAdminListPage() {
  sub_.reset();
}

bool GroupAdminListPage::showsPlaceholder() const { return placeholder_->get_visible(); }

Gtk::Button* GroupAdminListPage::removeButton(int index) const {
  auto* row = dynamic_cast<AdminRow*>(list_->rowWidget(index));
  return row ? &row->removeButton() : nullptr;
}

void GroupAdminListPage::showAdmins(const GroupAdminsHolder& holder) {
  const auto& value = holder.state().value;
  const bool loaded = value.has_value();
  placeholder_->set_visible(!loaded);
  add_->set_visible(loaded);
  scroller_->set_visible(loaded);
  // show_all skips the scroller and with it the list inside, so the list has to be shown by hand.
  if (loaded) list_->show();
  // Replaced before reset, since the model counts and binds from admins_. An arrived list with no
  // entries still counts as loaded: 0 rows, the placeholder hidden and the add button shown.
  admins_ = loaded ? *value : MemberList{};
  list_->reset();
}

}  // namespace groups
