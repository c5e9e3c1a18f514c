/*
 * Builds the management dialog for one board from a JSON map shared with its opener; the roles
 * read at construction decide which parts exist. Taps change only the page's own fields, and the
 * show methods copy those fields to the widgets. Saving sends the choices and writes them into the
 * shared map once the server accepts them. Save and delete run as detached coroutines that can
 * outlast the page, so they check a shared alive flag before touching it. A successful save or
 * delete ends by passing a result map to done_.
 */
#include "features/community/views/board_settings_page.h"

#include <gtkmm/image.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

#include <cmath>
#include <exception>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/text/json_text.h"
#include "features/community/api.h"
#include "features/community/community_answer.h"
#include "features/community/views/board_avatar_preview.h"
#include "features/community/views/board_dialog.h"
#include "features/community/views/board_form_page.h"
#include "features/community/views/board_members_page.h"
#include "ui/dialogs/action_confirm.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/palette.h"

namespace community {

namespace {

constexpr int kSettingsInset = 20;
constexpr int kSettingsCardAvatar = 48;
constexpr int kSettingsFooterHeight = 44;
constexpr int kSettingsSpinner = 18;
constexpr int kOptionIconBox = 32;
constexpr int kOptionIcon = 18;
constexpr int kRadioSide = 18;
constexpr double kRadioRing = 2;
constexpr double kRadioDot = 8;
constexpr char kSettingsDeleteAction[] = "确认删除此社区";

// Ignores the colour's alpha and draws fully opaque.
void setSourceArgb(const Cairo::RefPtr<Cairo::Context>& cr, ui::Argb color) {
  cr->set_source_rgba(ui::redOf(color), ui::greenOf(color), ui::blueOf(color), 1.0);
}

Gtk::Label* settingsLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

Gtk::Image* themeIcon(const std::string& name, int size) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  // The pixel size overrides the symbolic button size given above.
  icon->set_pixel_size(size);
  return icon;
}

// True only for a body that parses to a JSON object; arrays, bare values and unparsable text give
// false. Both requests check this before decoding the answer.
bool answerIsJson(const std::string& body) {
  const nlohmann::json doc = core::parseJson(body);
  return !doc.is_discarded() && doc.is_object();
}

}  // namespace

OptionRadioMark::OptionRadioMark() {
  set_size_request(kRadioSide, kRadioSide);
  set_valign(Gtk::ALIGN_CENTER);
}

// Redraws only on a real change, as showChoices() calls this for every tile on every tap.
void OptionRadioMark::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  queue_draw();
}

// Draws around the centre of the allocation, with the palette read at each draw, so a repaint
// picks up the current colours.
bool OptionRadioMark::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double cx = get_allocated_width() / 2.0;
  const double cy = get_allocated_height() / 2.0;
  const ui::AppPalette& p = ui::palette();
  setSourceArgb(cr, selected_ ? p.accent : p.border);
  cr->set_line_width(kRadioRing);
  // A stroke lies half on each side of its path, so the radius is 18 / 2 - 2 / 2 = 8: the ring
  // covers 7 to 9 and just fits the 18 pixel side. The dot's radius is 4, which leaves a gap of 3.
  cr->arc(cx, cy, kRadioSide / 2.0 - kRadioRing / 2, 0, 2 * M_PI);
  cr->stroke();
  if (selected_) {
    setSourceArgb(cr, p.accent);
    cr->arc(cx, cy, kRadioDot / 2, 0, 2 * M_PI);
    cr->fill();
  }
  return true;
}

// The styled row is the tap area's only child; setSelected() finds it again through get_child() to
// switch its CSS class.
PublishOptionTile::PublishOptionTile(const PublishOption& option, std::function<void()> onTap)
    : ui::TapArea(std::move(onTap), option.title), key_(option.key) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->get_style_context()->add_class("board-option");
  auto* iconBox = Gtk::make_managed<Gtk::Box>();
  iconBox->get_style_context()->add_class("board-option-icon-box");
  iconBox->set_size_request(kOptionIconBox, kOptionIconBox);
  iconBox->set_valign(Gtk::ALIGN_CENTER);
  auto* icon = themeIcon(option.icon, kOptionIcon);
  icon->set_halign(Gtk::ALIGN_CENTER);
  iconBox->set_center_widget(*icon);
  row->pack_start(*iconBox, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(*settingsLabel(option.title, "board-option-title"), Gtk::PACK_SHRINK);
  auto* subtitle = settingsLabel(option.subtitle, "board-option-subtitle");
  subtitle->set_line_wrap(true);
  subtitle->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  texts->pack_start(*subtitle, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  // The mark is a member rather than a managed widget, so the tile owns it and selected() can ask
  // it directly.
  row->pack_end(mark_, Gtk::PACK_SHRINK);
  add(*row);
  setHoverTarget(*row);
  show_all();
}

// Updates both signs of the choice, the radio mark and the row's "selected" class, so they cannot
// disagree.
void PublishOptionTile::setSelected(bool selected) {
  mark_.setSelected(selected);
  auto* row = get_child();
  if (!row) return;
  if (selected) {
    row->get_style_context()->add_class("selected");
  } else {
    row->get_style_context()->remove_class("selected");
  }
}

// A null board is replaced by an empty object, so the rest of the page can dereference board_
// without checks. Widgets that the role does not get keep their null pointers, which the show
// methods test.
BoardSettingsPage::BoardSettingsPage(ui::DialogRoute& route, BoardHolder board)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      board_(board ? std::move(board)
                   : std::make_shared<nlohmann::json>(nlohmann::json::object())) {
  ensureBoardAdminCss();
  get_style_context()->add_class("board-settings");
  done_ = popWithMap(route);
  // Read once: the layout keeps these roles for the page's lifetime, even if the map changes
  // later.
  roles_ = boardRolesOf(*board_);
  // initBoardSettings.
  onlyMe_ = onlyMeVisible(*board_);
  publishKey_ = publishKeyOf(*board_);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  header->set_margin_start(kSettingsInset);
  header->set_margin_end(kSettingsInset - 8);
  header->set_margin_top(14);
  header->set_margin_bottom(8);
  header->pack_start(*settingsLabel("板块管理", "board-dialog-title"), Gtk::PACK_EXPAND_WIDGET);
  close_.add(*themeIcon("window-close-symbolic", 16));
  close_.get_style_context()->add_class("board-flat");
  close_.set_tooltip_text("关闭");
  // Closes the dialog without going through done_, so no result map is passed.
  close_.signal_clicked().connect(ui::popWith(route));
  header->pack_end(close_, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Lets the scroller ask for its content's full height, so a page with few parts stays short and
  // scrolling starts only when the dialog's height runs out.
  scroller->set_propagate_natural_height(true);
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 18);
  body->set_margin_start(kSettingsInset);
  body->set_margin_end(kSettingsInset);
  body->set_margin_bottom(8);

  // The header card: avatar, name, followers; "更多" for the owner, a chevron otherwise.
  card_ = Gtk::make_managed<ui::TapArea>([this] { openMembers(); }, "板块成员");
  auto* cardRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  cardRow->get_style_context()->add_class("board-card");
  cardAvatar_ = Gtk::make_managed<BoardAvatarPreview>(kSettingsCardAvatar,
                                                      BoardAvatarPreview::Empty::withIcon);
  cardRow->pack_start(*cardAvatar_, Gtk::PACK_SHRINK);
  auto* cardTexts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  cardTexts->set_valign(Gtk::ALIGN_CENTER);
  cardName_.get_style_context()->add_class("board-card-name");
  cardName_.set_xalign(0);
  cardName_.set_ellipsize(Pango::ELLIPSIZE_END);
  cardName_.set_single_line_mode(true);
  // Together with the ellipsis this keeps a long board name from widening the dialog; the label
  // still takes the width its column is given.
  cardName_.set_max_width_chars(1);
  cardTexts->pack_start(cardName_, Gtk::PACK_SHRINK);
  auto* countRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* people = themeIcon("system-users-symbolic", 14);
  people->get_style_context()->add_class("board-icon");
  countRow->pack_start(*people, Gtk::PACK_SHRINK);
  cardCount_.get_style_context()->add_class("board-card-count");
  countRow->pack_start(cardCount_, Gtk::PACK_SHRINK);
  cardTexts->pack_start(*countRow, Gtk::PACK_SHRINK);
  cardRow->pack_start(*cardTexts, Gtk::PACK_EXPAND_WIDGET);
  if (roles_.owner) {
    more_ = Gtk::make_managed<Gtk::Button>();
    more_->add(*themeIcon("view-more-horizontal-symbolic", 16));
    more_->get_style_context()->add_class("board-flat");
    more_->set_tooltip_text("更多");
    more_->set_valign(Gtk::ALIGN_CENTER);
    more_->signal_clicked().connect([this] {
      // Built once; it goes with the button.
      if (!moreMenu_) {
        auto* menu = Gtk::make_managed<Gtk::Popover>(*more_);
        auto* entry = Gtk::make_managed<Gtk::Button>("编辑板块");
        entry->set_relief(Gtk::RELIEF_NONE);
        entry->get_style_context()->add_class("board-menu-entry");
        entry->signal_clicked().connect([this, menu] {
          // The menu is taken down before the form opens over the page.
          menu->popdown();
          openBoardFormFromSettings();
        });
        menu->add(*entry);
        // popup() shows the popover but not its child, and the page's show_all() ran before this
        // button existed, so it is shown here.
        entry->show();
        moreMenu_ = menu;
      }
      static_cast<Gtk::Popover*>(moreMenu_)->popup();
    });
    cardRow->pack_end(*more_, Gtk::PACK_SHRINK);
  } else {
    auto* chevron = themeIcon("go-next-symbolic", 16);
    chevron->get_style_context()->add_class("board-icon");
    cardRow->pack_end(*chevron, Gtk::PACK_SHRINK);
  }
  card_->add(*cardRow);
  card_->setHoverTarget(*cardRow);
  body->pack_start(*card_, Gtk::PACK_SHRINK);

  // For other roles the two halves stay null and tiles_ stays empty, which makes showChoices() a
  // no-op.
  if (roles_.owner) {
    section_ = buildSection();
    body->pack_start(*section_, Gtk::PACK_SHRINK);
  }
  scroller->add(*body);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  // The footer: the owner saves, an administrator who is not the owner deletes.
  if (roles_.owner || roles_.admin) {
    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    footer->set_margin_start(kSettingsInset);
    footer->set_margin_end(kSettingsInset);
    footer->set_margin_top(12);
    footer->set_margin_bottom(kSettingsInset);
    if (roles_.owner) {
      save_ = Gtk::make_managed<Gtk::Button>();
      save_->get_style_context()->add_class("board-footer-save");
      save_->set_size_request(-1, kSettingsFooterHeight);
      // Label and spinner share one box inside the button; showSaving() keeps exactly one of them
      // visible.
      auto* face = Gtk::make_managed<Gtk::Box>();
      face->set_halign(Gtk::ALIGN_CENTER);
      auto* label = Gtk::make_managed<Gtk::Label>("保存设置");
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->set_size_request(kSettingsSpinner, kSettingsSpinner);
      face->pack_start(*label, Gtk::PACK_SHRINK);
      face->pack_start(*spinner, Gtk::PACK_SHRINK);
      saveLabel_ = label;
      saveSpinner_ = spinner;
      save_->add(*face);
      // The button has a custom child instead of its own label, so its accessible name is set by
      // hand, and it stays the same while the spinner shows.
      save_->get_accessible()->set_name("保存设置");
      save_->signal_clicked().connect([this] { saveBoardSettings(); });
      footer->pack_start(*save_, Gtk::PACK_SHRINK);
    } else {
      delete_ = Gtk::make_managed<Gtk::Button>("删除板块");
      delete_->get_style_context()->add_class("board-delete");
      delete_->set_size_request(-1, kSettingsFooterHeight);
      delete_->signal_clicked().connect([this] { confirmDeleteBoard(); });
      footer->pack_start(*delete_, Gtk::PACK_SHRINK);
    }
    pack_end(*footer, Gtk::PACK_SHRINK);
  }
  // Comes before the three calls below because it reveals the label and the spinner alike;
  // showSaving() then hides the one not wanted.
  show_all();
  showCard();
  showChoices();
  showSaving();
}

// Coroutines and dialog callbacks hold the same flag, and this tells them that the page pointer is
// no longer valid. Everything runs on the main loop, so a plain bool is enough.
BoardSettingsPage::~BoardSettingsPage() { *alive_ = false; }

// Creates the owner's controls without any selection; the constructor calls showChoices()
// afterwards to mark the current values.
Gtk::Widget* BoardSettingsPage::buildSection() {
  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  section->pack_start(*settingsLabel("板块设置", "board-section-title"), Gtk::PACK_SHRINK);
  section->pack_start(*settingsLabel("可见范围", "board-label"), Gtk::PACK_SHRINK);
  section->pack_start(*settingsLabel("板块对其他用户的可见性", "board-hint"), Gtk::PACK_SHRINK);
  auto* halves = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  halves->set_homogeneous(true);
  halves->get_style_context()->add_class("board-switch");
  onlyMeHalf_ = Gtk::make_managed<Gtk::Button>("仅自己可见");
  everyoneHalf_ = Gtk::make_managed<Gtk::Button>("所有人可见");
  for (Gtk::Button* half : {onlyMeHalf_, everyoneHalf_}) {
    half->get_style_context()->add_class("board-switch-half");
    halves->pack_start(*half, Gtk::PACK_EXPAND_WIDGET);
  }
  onlyMeHalf_->signal_clicked().connect([this] { chooseVisibility(true); });
  everyoneHalf_->signal_clicked().connect([this] { chooseVisibility(false); });
  section->pack_start(*halves, Gtk::PACK_SHRINK);

  auto* publishLabel = settingsLabel("发布权限", "board-label");
  publishLabel->set_margin_top(8);
  section->pack_start(*publishLabel, Gtk::PACK_SHRINK);
  section->pack_start(*settingsLabel("谁可以在板块内发布内容", "board-hint"), Gtk::PACK_SHRINK);
  auto* options = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  options->get_style_context()->add_class("board-options");
  for (const PublishOption& option : publishOptions()) {
    // tiles_ is still empty for the first option, so dividers appear only between tiles: three
    // options would get two.
    if (!tiles_.empty()) {
      auto* divider = Gtk::make_managed<Gtk::Box>();
      divider->get_style_context()->add_class("board-divider");
      options->pack_start(*divider, Gtk::PACK_SHRINK);
    }
    // The tap handler gets its own copy of the key and so does not depend on the option object
    // after the loop.
    const std::string key = option.key;
    auto* tile = Gtk::make_managed<PublishOptionTile>(option, [this, key] { choosePublish(key); });
    tiles_.push_back(tile);
    options->pack_start(*tile, Gtk::PACK_SHRINK);
  }
  section->pack_start(*options, Gtk::PACK_SHRINK);
  return section;
}

// Reads everything from the shared map, so calling it again after an edit is enough to refresh the
// card. A memberNum of 12 shows "12 人关注".
void BoardSettingsPage::showCard() {
  const nlohmann::json& board = *board_;
  cardAvatar_->setValue(boardTextOf(board, "avatar"));
  cardName_.set_text(boardTextOf(board, "name"));
  cardCount_.set_text(std::to_string(boardIntOf(board, "memberNum")) + " 人关注");
}

void BoardSettingsPage::showChoices() {
  if (onlyMeHalf_ && everyoneHalf_) {
    // The second half takes the negated flag, so exactly one half is selected at any time.
    for (auto [half, on] : {std::pair{onlyMeHalf_, onlyMe_}, std::pair{everyoneHalf_, !onlyMe_}}) {
      if (on) {
        half->get_style_context()->add_class("selected");
      } else {
        half->get_style_context()->remove_class("selected");
      }
    }
  }
  // Tiles are matched by key; a publishKey_ that equals no tile's key leaves them all unselected.
  for (PublishOptionTile* tile : tiles_) tile->setSelected(tile->key() == publishKey_);
}

// Brings the button in line with *saving_. Call it after each change of that flag; without a save
// button it does nothing.
void BoardSettingsPage::showSaving() {
  if (!save_) return;
  const bool busy = *saving_;
  saveLabel_->set_visible(!busy);
  saveSpinner_->set_visible(busy);
  auto* spinner = static_cast<Gtk::Spinner*>(saveSpinner_);
  if (busy) {
    spinner->start();
    save_->get_style_context()->add_class("saving");
  } else {
    spinner->stop();
    save_->get_style_context()->remove_class("saving");
  }
}

// Changes the page's field only; the map and the server learn of it through saveBoardSettings().
void BoardSettingsPage::chooseVisibility(bool onlyMe) {
  onlyMe_ = onlyMe;
  showChoices();
}

void BoardSettingsPage::choosePublish(const std::string& key) {
  publishKey_ = key;
  showChoices();
}

// Sends both choices and returns at once; the coroutine handles the answer. The busy flag is set
// before the request starts, so a second tap stops at the first line.
void BoardSettingsPage::saveBoardSettings() {
  if (*saving_) return;
  *saving_ = true;
  showSaving();
  // Both values are fixed here, so a choice tapped during the request changes neither what is sent
  // nor what is written to the map afterwards.
  const int visibleRange = onlyMe_ ? kVisibleOnlyMe : kVisibleAll;
  const int publishAuthority = publishAuthorityOf(publishKey_);
  // The lambda captures nothing and takes all it needs as parameters: those are copied into the
  // coroutine's frame, while the lambda object itself is gone once this method returns. The shared
  // pointers keep the flags and the map alive beyond the page.
  auto run = [](BoardSettingsPage* self, std::shared_ptr<bool> alive, std::shared_ptr<bool> saving,
                BoardHolder board, int visibleRange, int publishAuthority) -> core::Task<void> {
    app::LoadingScope loading;
    std::string body;
    try {
      auto sending = manageBoard(boardIntOf(*board, "id"), visibleRange, publishAuthority);
      body = co_await std::move(sending);
    } catch (...) {
      core::appLog("保存板块设置失败: " + core::describeError(std::current_exception()));
      // An empty body fails answerIsJson() below, so a request that throws ends in the same
      // network toast as an unreadable answer.
      body.clear();
    }
    // Ends the loading indicator before any toast or closing of the dialog, rather than when the
    // coroutine finishes.
    loading.close();
    // The page may have been destroyed during the wait. self must not be used before this check.
    if (!*alive) co_return;
    *saving = false;
    self->showSaving();
    if (!answerIsJson(body)) {
      app::showToast("网络异常，保存失败");
      co_return;
    }
    const CommunityAnswer answer = decodeCommunityAnswer(body);
    // The server refused: its own message is shown if it sent one, otherwise the general text. The
    // map keeps its old values and the dialog stays open for another try.
    if (!answer.ok()) {
      app::showToast(answer.msg.empty() ? "保存失败" : answer.msg);
      co_return;
    }
    app::showToast("设置保存成功");
    (*board)["visibleRange"] = visibleRange;
    (*board)["publishAuthority"] = publishAuthority;
    // Comes last because done_ closes the dialog, so self is not touched after it. Name and avatar
    // are read from the map, which already holds any edit made through the form.
    if (self->done_) {
      self->done_({{"name", boardTextOf(*board, "name")},
                   {"avatar", boardTextOf(*board, "avatar")},
                   {"visibleRange", visibleRange},
                   {"publishAuthority", publishAuthority}});
    }
  };
  run(this, alive_, saving_, board_, visibleRange, publishAuthority).detach();
}

// Only opens the confirmation and returns its route; the request starts from the callback when the
// user confirms.
std::shared_ptr<ui::DialogRoute> BoardSettingsPage::confirmDeleteBoard() {
  auto run = [](BoardSettingsPage* self, std::shared_ptr<bool> alive,
                std::int64_t id) -> core::Task<void> {
    std::string body;
    try {
      auto sending = deleteBoard(id);
      body = co_await std::move(sending);
    } catch (...) {
      // A request that throws is logged and leaves the page as it was.
      core::appLog("删除板块失败: " + core::describeError(std::current_exception()));
      co_return;
    }
    if (!*alive || !answerIsJson(body)) co_return;
    const CommunityAnswer answer = decodeCommunityAnswer(body);
    if (!answer.ok()) {
      if (!answer.msg.empty()) app::showToast(answer.msg);
      co_return;
    }
    app::showToast("删除成功");
    // The nested braces build an object with one key, {"delete": 1}, by which the opener tells a
    // deletion from a save.
    if (self->done_) self->done_({{"delete", 1}});
  };
  // Read before the confirmation opens, so the callback deletes the board that was asked about
  // without reading the map again.
  const std::int64_t id = boardIntOf(*board_, "id");
  return ui::ActionConfirmDialog::show(*this, "", kSettingsDeleteAction,
                                       [this, alive = alive_, run, id] {
                                         // The page may be gone by the time the user confirms, in
                                         // which case no request is sent. The id and flag are
                                         // passed as parameters because the coroutine must not
                                         // depend on this callback's captures.
                                         if (*alive) run(this, alive, id).detach();
                                       });
}

void BoardSettingsPage::openBoardFormFromSettings() {
  // The menu entry exists only for the owner, but the method is public, so the role is checked
  // here too.
  if (!roles_.owner) return;
  // The form's callback does not keep the flag alive by itself. The map, in contrast, is held
  // strongly, so an edit can be written even after this page is gone.
  std::weak_ptr<bool> alive = alive_;
  BoardHolder board = board_;
  pushBoardForm(*this, *board_, [this, alive, board](std::optional<nlohmann::json> result) {
    if (!result || !result->is_object()) return;
    // The map is shared with the list row: the rename reaches it even if this dialog
    // closes without a result afterwards.
    for (const char* key : {"name", "avatar"}) {
      // Copies only the keys the form returned; a result with just a name leaves the avatar as it
      // was.
      if (result->contains(key)) (*board)[key] = (*result)[key];
    }
    // Both tests are needed: a running save or delete may still hold the flag after the page is
    // destroyed, so lock() can succeed while the value is already false.
    auto open = alive.lock();
    if (open && *open) showCard();
  });
}

void BoardSettingsPage::openMembers() { pushBoardMembers(*this, *board_); }

// The page is built inside the callback, once the dialog's route exists, and shares the caller's
// map rather than a copy of it. The size limits are handed over as modal options.
std::shared_ptr<ui::DialogRoute> pushBoardSettings(Gtk::Widget& context, BoardHolder board,
                                                   BoardDialogDone done) {
  ui::ModalOptions options;
  options.maxWidth = kBoardSettingsMaxWidth;
  options.maxHeight = kBoardSettingsMaxHeight;
  return pushBoardDialog(
      context,
      [board = std::move(board)](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<BoardSettingsPage>(route, board);
      },
      options, std::move(done));
}

// Awaitable form of pushBoardSettings(): the dialog's done callback supplies the task's result.
// context is captured by reference, so it must still exist when the lambda runs.
core::Task<std::optional<nlohmann::json>> showBoardSettings(Gtk::Widget& context,
                                                            BoardHolder board) {
  return awaitBoardDialog([&context, board = std::move(board)](BoardDialogDone done) {
    pushBoardSettings(context, board, std::move(done));
  });
}

}  // namespace community
