/*
 * Draws the list of invited people and opens it as a dialog over the whole window. The inherited
 * list asks for a page through fetchPage, gets blank rows from createRowWidget and fills them
 * through bindRowWidget, which passes the JSON item to the row's bind. A row keeps its widgets
 * between bindings, so bind has to set or clear whatever depends on the item. The app bar's back
 * button closes the dialog through a weak reference to its route.
 */
#include "features/me/views/all_invitations_page.h"

#include <gtkmm/bin.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "features/me/invitation.h"
#include "features/me/views/invite_css.h"
#include "ui/avatar/avatar.h"
#include "ui/dialogs/dialog_host.h"

namespace me {

namespace {

constexpr int kInvitedAvatar = 44;
constexpr int kInvitedBadgeBase = 10;  // the badge at 21 by 12

// One invitee: avatar, name, the member badge for isVip 1, then the divider. Rebound as
// rows scroll into range.
class InvitedRow : public Gtk::Box {
 public:
  InvitedRow() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
    line_.get_style_context()->add_class("invite-row");
    line_.pack_start(avatarSlot_, Gtk::PACK_SHRINK);
    name_.get_style_context()->add_class("invite-list-name");
    name_.set_xalign(0);
    name_.set_ellipsize(Pango::ELLIPSIZE_END);
    line_.pack_start(name_, Gtk::PACK_SHRINK);
    badge_ = ui::buildVipBadge(true, {}, kInvitedBadgeBase);
    badge_->set_valign(Gtk::ALIGN_CENTER);
    // Its picture shown now: show_all stops at a widget that opts out of it.
    badge_->show_all();
    // Leaves the badge's visibility to bind alone: the show_all below, or one from a parent, would
    // otherwise show it for every invitee. The hide at the end affects the outer widget only, so
    // set_visible(true) later brings the picture back with it.
    badge_->set_no_show_all(true);
    line_.pack_start(*Gtk::manage(badge_), Gtk::PACK_SHRINK);
    pack_start(line_, Gtk::PACK_SHRINK);
    divider_.get_style_context()->add_class("invite-divider");
    pack_start(divider_, Gtk::PACK_SHRINK);
    show_all();
    badge_->hide();
  }

  void bind(const nlohmann::json& item) {
    const std::string url = textOf(item, "userAvatarUrl");
    // The avatar is built on the first bind, even for an empty URL, and afterwards updated only
    // when the URL differs from the last one.
    if (!avatar_) {
      avatar_ = ui::buildAvatar(url, kInvitedAvatar);
      avatarSlot_.pack_start(*Gtk::manage(avatar_), Gtk::PACK_SHRINK);
      avatar_->show_all();
    } else if (url != avatarUrl_) {
      ui::updateAvatar(*avatar_, url, kInvitedAvatar);
    }
    avatarUrl_ = url;
    name_.set_text(textOf(item, "userName"));
    auto vip = item.find("isVip");
    // The type is tested before get, so a missing isVip, true or the string "1" all mean no badge;
    // only the integer 1 shows it.
    vip_ = vip != item.end() && vip->is_number_integer() && vip->get<std::int64_t>() == 1;
    badge_->set_visible(vip_);
  }
  // What is drawn: the badge only for a member.
  bool showsBadge() const {
    auto* picture = static_cast<Gtk::Bin*>(badge_)->get_child();
    return badge_->get_mapped() && picture && picture->get_mapped();
  }

 private:
  // A missing key or a value that is not a string gives an empty string, where get would throw.
  static std::string textOf(const nlohmann::json& item, const char* key) {
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
  }

  Gtk::Box line_{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Box avatarSlot_;
  Gtk::Widget* avatar_ = nullptr;
  std::string avatarUrl_;
  Gtk::Label name_;
  Gtk::Widget* badge_ = nullptr;
  bool vip_ = false;
  Gtk::Box divider_;
};

}  // namespace

AllInvitationsPage::AllInvitationsPage(std::weak_ptr<ui::DialogRoute> route)
    : route_(std::move(route)) {
  ensureInviteCss();
  get_style_context()->add_class("invite-list-page");
}

core::Task<AllInvitationsPage::Rows> AllInvitationsPage::fetchPage(int page, int) {
  return loadInvitedPage(page);
}

Gtk::Widget* AllInvitationsPage::createRowWidget() { return new InvitedRow; }

void AllInvitationsPage::bindRowWidget(Gtk::Widget& row, const nlohmann::json& item, size_t) {
  static_cast<InvitedRow&>(row).bind(item);
}

// dynamic_cast passes null through, so an index without a row widget answers false.
bool AllInvitationsPage::rowShowsBadge(int index) const {
  auto* row = dynamic_cast<InvitedRow*>(rowWidget(index));
  return row && row->showsBadge();
}

Gtk::Widget* AllInvitationsPage::buildAppBar() {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  bar->get_style_context()->add_class("invite-app-bar");
  back_ = Gtk::make_managed<Gtk::Button>();
  back_->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_->set_relief(Gtk::RELIEF_NONE);
  back_->set_tooltip_text("返回");
  back_->signal_clicked().connect([this] {
    // The lock keeps the route alive during pop; once the route is gone, a click does nothing.
    if (auto route = route_.lock()) route->pop();
  });
  bar->pack_start(*back_, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>("全部邀请");
  title->get_style_context()->add_class("invite-app-bar-title");
  bar->set_center_widget(*title);
  bar->show_all();
  return bar;
}

std::shared_ptr<ui::DialogRoute> showAllInvitations(Gtk::Widget& context) {
  ui::ModalOptions options;
  options.fullWindow = true;
  return ui::pushDialog(
      context,
      [](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<AllInvitationsPage>(route.weak_from_this());
      },
      options);
}

}  // namespace me
