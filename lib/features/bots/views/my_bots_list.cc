#include "features/bots/views/my_bots_list.h"

#include <glibmm/main.h>
#include <gtkmm/label.h>

#include <memory>

#include "features/bots/bot_record.h"
#include "features/bots/views/console_parts.h"
#include "ui/avatar/avatar.h"
#include "ui/common/tap_area.h"

namespace bots {

namespace {

constexpr int kRowAvatarSize = 42;
constexpr int kRowSpacing = 12;
constexpr int kIntroLines = 2;

}  // namespace

Gtk::Widget* buildBotRow(const nlohmann::json& record, std::function<void()> onTap) {
  const std::string nickname = recordText(record, "nickname");
  auto* tap = Gtk::make_managed<ui::TapArea>(std::move(onTap), nickname);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kRowSpacing);
  row->get_style_context()->add_class("bot-row");
  Gtk::Widget* avatar = ui::buildAvatar(recordText(record, "avatarUrl"), kRowAvatarSize);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 3);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* name = Gtk::make_managed<Gtk::Label>(nickname);
  name->get_style_context()->add_class("bot-row-name");
  name->set_xalign(0);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  texts->pack_start(*name, Gtk::PACK_SHRINK);
  const std::string introduction = recordText(record, "introduction");
  if (!introduction.empty()) {
    auto* intro = Gtk::make_managed<Gtk::Label>(introduction);
    intro->get_style_context()->add_class("bot-row-intro");
    intro->set_xalign(0);
    intro->set_line_wrap(true);
    intro->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    intro->set_lines(kIntroLines);
    intro->set_ellipsize(Pango::ELLIPSIZE_END);
    intro->set_max_width_chars(1);
    texts->pack_start(*intro, Gtk::PACK_SHRINK);
  }
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(*rightArrow(), Gtk::PACK_SHRINK);
  tap->add(*row);
  return tap;
}

MyBotsList::MyBotsList(std::function<std::vector<nlohmann::json>()> shown, Refresh refresh,
                       OnTap onTap)
    : ui::PagedListState(ui::PagedRows::simple),
      shown_(std::move(shown)),
      refresh_(std::move(refresh)),
      onTap_(std::move(onTap)) {}

core::Task<MyBotsList::Rows> MyBotsList::fetchPage(int page, int) {
  // Everything came with the first page.
  if (page > 1) co_return Rows();
  // The list opens on rows the console has just loaded; only a pull asks again.
  if (!filled_) {
    filled_ = true;
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &MyBotsList::endFooter));
    co_return shown_();
  }
  std::weak_ptr<bool> watch = alive_;
  auto refreshing = refresh_();
  Rows rows = co_await std::move(refreshing);
  // The console may have closed meanwhile, with this list.
  if (watch.expired()) co_return rows;
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &MyBotsList::endFooter));
  co_return rows;
}

void MyBotsList::endFooter() {
  // The first fill shows rows already loaded: no refresh to report in the header.
  model().controller().setHeader(ui::HeaderStatus::idle);
  // Ask for the page after the only one, so the footer says there is no more.
  loadPage(true).detach();
}

Gtk::Widget* MyBotsList::buildRow(const nlohmann::json& item, size_t) {
  return buildBotRow(item, [this, item] {
    if (onTap_) onTap_(item);
  });
}

}  // namespace bots
