/*
 * Lists blocked authors page by page and lets the user lift a block. The base list gets its rows
 * from fetchPage and their widgets from buildRow; a row's button opens a question, and confirming
 * it starts unblockAuthor as a detached task. After an accepted unblock the list is loaded anew
 * instead of the row being taken out by hand. Dialog and task can both outlast the page, so they
 * check the shared alive_ flag before going on.
 */
#include "features/community/views/blocked_authors_page.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "features/community/api.h"
#include "features/community/community_answer.h"
#include "features/community/records.h"
#include "features/community/views/my_lists_css.h"
#include "ui/avatar/avatar.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/theme/palette.h"

namespace community {

namespace {

constexpr int kBlockedAvatarSize = 40;
constexpr int kBlockedDividerInset = 15;
constexpr char kUnblockQuestion[] = "是否从黑名单中移除？";

}  // namespace

BlockedAuthorsPage::BlockedAuthorsPage() {
  ensureMyListsCss();
  get_style_context()->add_class("blocked-authors");
}

BlockedAuthorsPage::~BlockedAuthorsPage() { *alive_ = false; }

core::Task<BlockedAuthorsPage::Rows> BlockedAuthorsPage::fetchBlockedAuthors(int page) {
  CommunityAnswer answer = decodeCommunityAnswer(co_await getCommunityBlacklist(page));
  if (!answer.ok()) {
    // A refusal is a failed load: the list keeps its rows rather than showing none.
    if (!answer.msg.empty()) app::showToast(answer.msg);
    throw std::runtime_error("blocked authors refused: " + answer.msg);
  }
  // An accepted answer without a list throws too, so it cannot pass for an empty blacklist.
  if (!answer.data.is_object() || !answer.data.contains("list") || !answer.data["list"].is_array())
    throw std::runtime_error("blocked authors: the answer has no list");
  Rows rows;
  for (auto& item : answer.data["list"]) {
    if (item.is_object()) rows.push_back(std::move(item));
  }
  co_return rows;
}

// The size is not passed on: the request takes a page number alone.
core::Task<BlockedAuthorsPage::Rows> BlockedAuthorsPage::fetchPage(int page, int) {
  return fetchBlockedAuthors(page);
}

core::Task<void> BlockedAuthorsPage::unblockAuthor(std::string userId) {
  // The task's own share of the flag stays readable after the page is destroyed, when the member
  // alive_ is gone.
  std::shared_ptr<bool> alive = alive_;
  std::string text;
  try {
    text = co_await setAuthorBlocked(false, userId);
  } catch (...) {
    core::appLog("移除屏蔽失败: " + core::describeError(std::current_exception()));
    co_return;
  }
  // No member may be touched before this check. If the page was destroyed during the request, the
  // outcome is not shown either.
  if (!*alive) co_return;
  CommunityAnswer answer = decodeCommunityAnswer(text);
  if (!answer.ok()) {
    app::showToast(answer.msg);
    co_return;
  }
  app::showToast("移除成功");
  co_await loadPage(false);
}

Gtk::Widget* BlockedAuthorsPage::buildRow(const nlohmann::json& item, size_t) {
  const CommunityBlockedAuthor author{item};
  auto* row = new Gtk::Box(Gtk::ORIENTATION_VERTICAL);
  row->get_style_context()->add_class("blocked-row");
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  line->get_style_context()->add_class("blocked-row-body");
  line->pack_start(*ui::buildAvatar(author.avatarUrl(), kBlockedAvatarSize), Gtk::PACK_SHRINK);
  auto* name = Gtk::make_managed<Gtk::Label>(author.nickname());
  name->get_style_context()->add_class("blocked-name");
  name->set_xalign(0);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  // Together with the ellipsis this keeps the label's natural width to about one character, so a
  // long nickname does not widen the row; the expanding pack then gives it the space left.
  name->set_max_width_chars(1);
  line->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  auto* remove = Gtk::make_managed<Gtk::Button>("移除");
  remove->set_relief(Gtk::RELIEF_NONE);
  remove->set_valign(Gtk::ALIGN_CENTER);
  remove->get_style_context()->add_class("blocked-remove");
  const std::string userId = author.userId();
  remove->signal_clicked().connect([this, remove, userId] {
    std::weak_ptr<bool> alive = alive_;
    ui::SimpleConfirmDialog::show(
        *remove, kUnblockQuestion,
        [this, alive, userId] {
          // Both tests are needed: the flag is usually gone with the page, but an unblock still
          // running can keep it in memory with the value false.
          if (alive.lock() && *alive.lock()) unblockAuthor(userId).detach();
        },
        [] {}, ui::palette().surface);
  });
  line->pack_end(*remove, Gtk::PACK_SHRINK);
  row->pack_start(*line, Gtk::PACK_SHRINK);
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  divider->get_style_context()->add_class("blocked-divider");
  divider->set_margin_start(kBlockedDividerInset);
  divider->set_margin_end(kBlockedDividerInset);
  row->pack_start(*divider, Gtk::PACK_SHRINK);
  return row;
}

}  // namespace community
