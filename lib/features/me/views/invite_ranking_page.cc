/*
 * Shows the inviter rankings in a dialog that opens empty and fills in once the answer arrives.
 * The page's constructor builds the rounded frame and starts the load; the answer is kept in
 * data_, and render() turns it into three tabs. Each tab makes its own list from a copy of its
 * entries, and the list serves that copy to the paged-list base as a single page. A failed load or
 * an answer that is no object leaves the body blank.
 */
#include "features/me/views/invite_ranking_page.h"

#include <gtkmm/label.h>

#include "features/me/invitation.h"
#include "features/me/views/invitation_centre_page.h"
#include "features/me/views/invite_css.h"
#include "ui/avatar/avatar.h"
#include "ui/common/clip_frame.h"
#include "ui/controls/tab_bar.h"
#include "ui/dialogs/dialog_host.h"

namespace me {

namespace {

constexpr int kRankRowAvatar = 40;

// Gives an empty string when the key is missing or holds something other than a string, so a null
// name or picture does not throw.
std::string rankText(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Gtk::Label* rankLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

}  // namespace

InviteRankingList::InviteRankingList(std::vector<nlohmann::json> entries)
    : entries_(std::move(entries)) {
  ensureInviteCss();
  get_style_context()->add_class("invite-list-page");
}

// The requested size is ignored. Page 1 returns a copy of entries_, so asking for it again gives
// the same rows, and page 2 returns none.
core::Task<InviteRankingList::Rows> InviteRankingList::fetchPage(int page, int) {
  // The first page is the whole ranking; there is nothing after it.
  co_return page <= 1 ? entries_ : Rows{};
}

// The row itself is handed back unmanaged, while everything inside it is managed and goes when the
// row does.
Gtk::Widget* InviteRankingList::buildRow(const nlohmann::json& item, size_t index) {
  auto* row = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  line->get_style_context()->add_class("invite-row");
  // Positions are counted from one: index 0 shows as "1".
  auto* position = rankLabel(std::to_string(index + 1), "invite-row-index");
  line->pack_start(*position, Gtk::PACK_SHRINK);
  line->pack_start(*ui::buildAvatar(rankText(item, "userAvatarUrl"), kRankRowAvatar),
                   Gtk::PACK_SHRINK);
  auto* name = rankLabel(rankText(item, "userName"), "invite-row-name");
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  line->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  // A count that is missing, null, a string or a fraction shows as 0, while an integer 12 reads
  // "邀请12人".
  auto count = item.find("inviteCount");
  const std::string invited =
      count != item.end() && count->is_number_integer() ? std::to_string(count->get<std::int64_t>())
                                                        : std::string("0");
  line->pack_end(*rankLabel("邀请" + invited + "人", "invite-row-count"), Gtk::PACK_SHRINK);
  row->pack_start(*line, Gtk::PACK_SHRINK);
  auto* divider = Gtk::make_managed<Gtk::Box>();
  divider->get_style_context()->add_class("invite-divider");
  row->pack_start(*divider, Gtk::PACK_SHRINK);
  row->show_all();
  return row;
}

InviteRankingPage::InviteRankingPage() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  ensureInviteCss();
  set_size_request(kInvitationCentreWidth, kInvitationCentreHeight);
  auto* clip = Gtk::make_managed<ui::ClipFrame>(-1, -1, ui::ClipFrame::Shape::rounded, 12);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  body_->get_style_context()->add_class("invite-list-page");
  clip->add(*body_);
  pack_start(*clip, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // The page goes in as a parameter, not a capture: parameters are copied into the coroutine's
  // frame, whereas captures would die with this temporary lambda at the first suspension.
  tasks_.spawn([](InviteRankingPage* page) -> core::Task<void> {
    std::optional<nlohmann::json> data;
    try {
      auto rank = loadInviteRank();
      data = co_await std::move(rank);
    } catch (const std::exception&) {
      co_return;  // no answer: the body stays empty
    }
    if (!data || !data->is_object()) co_return;
    page->data_ = std::move(*data);
    page->render();
  }(this));
}

InviteRankingPage::~InviteRankingPage() = default;

void InviteRankingPage::render() {
  // Tabs are built once, and an answer without "weekRes" builds none, even if the other two lists
  // are there.
  if (tabs_ || !data_.contains("weekRes")) return;
  std::vector<ui::TabBarView::Tab> tabs;
  for (auto [label, key] : {std::pair{"周榜", "weekRes"}, std::pair{"月榜", "monthRes"},
                            std::pair{"总榜", "totalRes"}}) {
    // Captured by value below, so a tab can be made later without touching data_.
    std::vector<nlohmann::json> entries = inviteRankList(data_, key);
    tabs.push_back({label, [entries] { return Gtk::make_managed<InviteRankingList>(entries); }});
  }
  tabs_ = Gtk::make_managed<ui::TabBarView>(std::move(tabs), 0);
  body_->pack_start(*tabs_, Gtk::PACK_EXPAND_WIDGET);
  // The constructor's show_all ran before the tabs existed, so they need their own.
  tabs_->show_all();
}

std::shared_ptr<ui::DialogRoute> showInviteRanking(Gtk::Widget& context) {
  return ui::pushDialog(
      context, [](ui::DialogRoute&) -> Gtk::Widget* { return Gtk::make_managed<InviteRankingPage>(); },
      {.barrierDismissible = true,
       .maxWidth = kInvitationCentreWidth,
       .maxHeight = kInvitationCentreHeight});
}

}  // namespace me
