/*
 * Shows the current chat's menu as a scrolling row and carries out what its items do. bindChat
 * follows the current chat and listens to that chat's menu list, and rebuild draws the row again
 * from the list's state. Toggles and drop-down choices write a new status into the list and leave
 * the redraw to its listener, while plain buttons open a link or send an event through
 * pressMenuButton. The open drop-down is held in variables shared by all bars, so opening one
 * closes the one before.
 */
#include "features/composer/views/bot_menu_bar.h"

#include <gtkmm.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/links/link_opener.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/composer/menu_event_api.h"
#include "features/composer/menu_list.h"
#include "features/conversations/current_chat.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/theme_mode.h"

namespace composer {

namespace {

constexpr int kMenuBarRowHeight = 24;
constexpr int kMenuBarSideGap = 10;
constexpr int kMenuBarVerticalGap = 6;
constexpr int kMenuItemGap = 10;
constexpr int kMenuOptionHeight = 32;
constexpr int kMenuOptionBoxLift = 20;
constexpr int kMenuEventOk = 1;
constexpr char kMenuOptionSeparator = '#';
constexpr ui::Argb kMenuLayerColor = 0x00000000;

// Weak, so this does not keep a closed dialog alive. openLayerBox is a bare pointer into that
// dialog and may be used only while the route is open, which openMenuDropDownBox checks.
std::weak_ptr<ui::DialogRoute> openLayer;
Gtk::Widget* openLayerBox = nullptr;

void addMenuBarCss() {
  ui::ensureKitCss("bot-menu-bar", [](const ui::AppPalette&) {
    return std::string(
        ".bot-menu-bar, .bot-menu-bar viewport { background-color: @background; }\n"
        ".bot-menu-bar scrollbar { opacity: 0; min-height: 0; }\n"
        ".bot-menu-item { min-height: 20px; padding: 2px 12px; border-radius: 4px; "
        "border: none; box-shadow: none; background-image: none; background-color: @background; "
        "color: @textSecondary; font-size: 12px; }\n"
        ".bot-menu-item:hover { background-color: alpha(@accent, 0.1); }\n"
        ".bot-menu-item.on { background-color: @accent; color: @background; }\n"
        ".bot-menu-item.on:hover { background-color: alpha(@accent, 0.8); }\n"
        ".bot-menu-item.chip:hover { background-color: @background; }\n"
        ".bot-menu-options { background-color: @dialogSurface; border-radius: 5px; "
        "padding: 10px; box-shadow: 0 2px 8px alpha(black, 0.15); }\n"
        ".bot-menu-option { min-height: 32px; padding: 0 12px; border: none; box-shadow: none; "
        "background-image: none; background-color: transparent; color: @textPrimary; "
        "font-size: 14px; border-radius: 4px; }\n"
        ".bot-menu-option:hover { background-color: @itemHover; }\n");
  });
}

// Splits at each separator and keeps empty pieces: "a#b" gives two options, "a##b" three with an
// empty one in the middle, and a text without a separator gives itself. The result has at least
// one entry.
std::vector<std::string> dropDownOptions(const std::string& param) {
  std::vector<std::string> out;
  std::string::size_type from = 0;
  while (true) {
    const auto at = param.find(kMenuOptionSeparator, from);
    if (at == std::string::npos) {
      out.push_back(param.substr(from));
      return out;
    }
    out.push_back(param.substr(from, at - from));
    from = at + 1;
  }
}

Gtk::Button* itemButton(const std::string& text) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  button->get_style_context()->add_class("bot-menu-item");
  button->set_valign(Gtk::ALIGN_CENTER);
  // The composer keeps the focus: the next message is typed right after a click here.
  button->set_focus_on_click(false);
  return button;
}

void setStatusOf(core::Container& c, const std::string& chatId, std::int64_t id,
                 const std::string& status) {
  c.get(menuListProvider, chatId)->setMenuStatus(id, status);
}

}  // namespace

// Places the box above the press point, higher by one row height per option plus the lift. A press
// at (150.7, 600) with 3 options gives 600 - 96 - 20 = 484, so (150, 484). At y = 100 the sum is
// -16 and is held at 0, so the box does not start above the window.
std::pair<int, int> menuDropDownOrigin(double x, double y, std::size_t options) {
  const double top = y - static_cast<double>(kMenuOptionHeight) * static_cast<double>(options) -
                     kMenuOptionBoxLift;
  return {std::max(0, static_cast<int>(x)), std::max(0, static_cast<int>(top))};
}

// Callers detach this task, so the entry and chat id are taken by value: the button that was
// clicked may be gone before the answer comes. An action other than the two handled here does
// nothing.
core::Task<void> pressMenuButton(proto::Menu entry, std::string chatId, proto::ChatType chatType) {
  if (entry.menuaction() == kMenuOpenLink) {
    app::openLink(entry.param());
    co_return;
  }
  if (entry.menuaction() != kMenuEventPush) co_return;
  const std::int64_t generation = core::sessionGeneration;
  auto request = sendMenuEvent(entry.id(), std::move(chatId), chatType);
  const std::string body = co_await std::move(request);
  // Empty: the failure is logged. An answer after a sign-out is not shown.
  if (body.empty() || generation != core::sessionGeneration) co_return;
  const auto answer = core::parseJson(body);
  // The key is tested before it is read because operator[] on a const json needs the key to exist.
  // A code that is text, such as "1", is refused too.
  if (!answer.is_object() || !answer.contains("code") || !answer["code"].is_number_integer()) {
    core::appLog("menu event: an answer that does not decode");
    co_return;
  }
  // Success is silent; the user sees a toast only for another code that comes with a non-empty
  // text message.
  if (core::answerCode(answer) == kMenuEventOk) co_return;
  const auto msg = answer.find("msg");
  if (msg != answer.end() && msg->is_string() && !msg->get<std::string>().empty()) {
    app::showToast(msg->get<std::string>());
  }
}

// Can be called with nothing open. The locked pointer keeps the route alive during pop, and the
// variables are cleared here as well, so the state is empty on return whether or not the dialog's
// own close callback has run yet.
void closeMenuDropDown() {
  if (auto route = openLayer.lock()) route->pop();
  openLayer.reset();
  openLayerBox = nullptr;
}

Gtk::Widget* openMenuDropDownBox() {
  auto route = openLayer.lock();
  return route && route->isOpen() ? openLayerBox : nullptr;
}

BotMenuBar::BotMenuBar(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container) {
  addMenuBarCss();
  get_style_context()->add_class("bot-menu-bar");
  scroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll_->get_style_context()->add_class("bot-menu-bar");
  scroll_->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroll_->set_overlay_scrolling(true);
  scroll_->set_size_request(-1, kMenuBarRowHeight);
  row_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kMenuItemGap);
  row_->set_margin_start(kMenuBarSideGap);
  row_->set_margin_end(kMenuBarSideGap);
  scroll_->add(*row_);
  scroll_->set_margin_top(kMenuBarVerticalGap);
  scroll_->set_margin_bottom(kMenuBarVerticalGap);
  pack_start(*scroll_, Gtk::PACK_SHRINK);
  // The listener covers later changes of chat; the direct bindChat call below draws the chat that
  // is already open.
  chatSub_ =
      container_.get(conversations::currentChatProvider)->listen([this](auto&) { bindChat(); });
  bindChat();
}

// The drop-down was pushed from this widget, so it is closed along with the bar.
BotMenuBar::~BotMenuBar() {
  *alive_ = false;
  closeMenuDropDown();
}

void BotMenuBar::bindChat() {
  const auto chat = conversations::currentChat(container_);
  const std::string chatId = chat ? chat->chatId : std::string();
  // The list subscription is replaced only when the id differs, and the old one is dropped first
  // so that the former chat's changes no longer redraw this bar. With no chat open the id is empty
  // and nothing is listened to. The rebuild below runs in either case.
  if (chatId != chatId_) {
    chatId_ = chatId;
    listSub_ = {};
    if (!chatId_.empty()) {
      listSub_ = container_.get(menuListProvider, chatId_)->listen([this](auto&) { rebuild(); });
    }
  }
  rebuild();
}

void BotMenuBar::rebuild() {
  // The old buttons leave the row before the pointers are cleared; items_ is the only record here
  // of what to remove.
  for (auto* item : items_) ui::discardChild(*row_, *item);
  items_.clear();
  const auto chat = conversations::currentChat(container_);
  if (!chat || chatId_.empty()) {
    // hide() alone would not last: a parent's later show_all() would bring the empty bar back. The
    // flag is lifted again once there are entries.
    set_no_show_all(true);
    hide();
    return;
  }
  const MenuList& entries = container_.get(menuListProvider, chatId_)->state();
  for (const auto& entry : entries) {
    // An entry of an unknown type gives null and is left out of the row.
    if (Gtk::Widget* item = buildItem(entry)) {
      row_->pack_start(*item, Gtk::PACK_SHRINK);
      items_.push_back(item);
    }
  }
  if (entries.empty()) {
    set_no_show_all(true);
    hide();
    return;
  }
  set_no_show_all(false);
  show_all();
}

Gtk::Widget* BotMenuBar::buildItem(const proto::Menu& entry) {
  auto* c = &container_;
  const std::string chatId = chatId_;
  switch (entry.menutype()) {
    case kMenuButton: {
      auto* button = itemButton(entry.name());
      button->signal_clicked().connect([c, entry] {
        // The chat is looked up at the click, since its type is needed too and only the id is
        // stored. The entry is a copy and does not depend on the list.
        const auto chat = conversations::currentChat(*c);
        if (!chat) return;
        pressMenuButton(entry, chat->chatId, chat->chatType).detach();
      });
      return button;
    }
    case kMenuToggle: {
      auto* button = itemButton(entry.name());
      const bool on = entry.status() == kMenuToggleOn;
      if (on) button->get_style_context()->add_class("on");
      // The state is fixed when the button is built, so a click writes the opposite of what was
      // drawn. A second click goes back only if a rebuild has replaced the button in between.
      button->signal_clicked().connect([c, chatId, id = entry.id(), on] {
        setStatusOf(*c, chatId, id, on ? kMenuToggleOff : kMenuToggleOn);
      });
      return button;
    }
    case kMenuDropDown: {
      // The chip shows the chosen option once there is one: with the options "a#b", picking b
      // stores b as the status, and the next rebuild labels the chip b.
      auto* chip = itemButton(entry.status().empty() ? entry.name() : entry.status());
      chip->get_style_context()->add_class("chip");
      // The box opens where the pointer went down; from the keyboard, at the chip.
      chip->signal_button_press_event().connect(
          [this, chip, entry](GdkEventButton* event) {
            // The handler is connected ahead of the button's default one, so returning true keeps
            // the button from handling the press itself. Other mouse buttons and the extra
            // double-click event are passed on.
            if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) {
              return false;
            }
            int x = 0, y = 0;
            // The layer covers the whole window, so the point is turned from the chip's
            // coordinates into the toplevel's.
            if (auto* top = chip->get_toplevel()) {
              chip->translate_coordinates(*top, static_cast<int>(event->x),
                                          static_cast<int>(event->y), x, y);
            }
            openDropDown(entry, x, y);
            return true;
          },
          false);
      chip->signal_activate().connect([this, chip, entry] {
        int x = 0, y = 0;
        if (auto* top = chip->get_toplevel()) chip->translate_coordinates(*top, 0, 0, x, y);
        openDropDown(entry, x, y);
      });
      return chip;
    }
    default:
      return nullptr;
  }
}

void BotMenuBar::openDropDown(const proto::Menu& entry, double x, double y) {
  // The old layer goes first because both use the same shared variables; closing it after the push
  // would clear the new layer's entries.
  closeMenuDropDown();
  const auto options = dropDownOptions(entry.param());
  const std::pair<int, int> origin = menuDropDownOrigin(x, y, options.size());
  const int left = origin.first;
  const int top = origin.second;
  auto* c = &container_;
  const std::string chatId = chatId_;
  const std::int64_t id = entry.id();
  ui::ModalOptions modal;
  modal.fullWindow = true;
  modal.barrierColor = kMenuLayerColor;
  modal.barrierDismissible = true;
  // Filled in by the builder below and read after pushDialog returns. The builder captures locals
  // by reference, so it must run within that call.
  Gtk::Widget* boxOut = nullptr;
  auto route = ui::pushDialog(
      *this,
      [&](ui::DialogRoute& r) -> Gtk::Widget* {
        auto* layer = Gtk::make_managed<Gtk::EventBox>();
        layer->set_visible_window(false);
        auto* fixed = Gtk::make_managed<Gtk::Fixed>();
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        box->get_style_context()->add_class("bot-menu-options");
        for (const auto& option : options) {
          auto* button = Gtk::make_managed<Gtk::Button>(option);
          button->get_style_context()->add_class("bot-menu-option");
          button->set_size_request(-1, kMenuOptionHeight);
          if (auto* label = dynamic_cast<Gtk::Label*>(button->get_child())) label->set_xalign(0);
          // Captured by value, because the click comes after openDropDown has returned and its
          // locals are gone. The bar itself is not captured, only the container pointer.
          button->signal_clicked().connect([c, chatId, id, option, close = ui::popWith(r)] {
            setStatusOf(*c, chatId, id, option);
            close();
          });
          box->pack_start(*button, Gtk::PACK_SHRINK);
        }
        fixed->put(*box, left, top);
        layer->add(*fixed);
        // A press beside the box closes the layer without a change.
        layer->signal_button_press_event().connect([close = ui::popWith(r)](GdkEventButton*) {
          close();
          return true;
        });
        layer->show_all();
        boxOut = box;
        return layer;
      },
      modal,
      [](std::any) {
        // Clears the shared state when the dialog closes by itself, after a choice or a press
        // beside the box, where closeMenuDropDown is not involved.
        openLayer.reset();
        openLayerBox = nullptr;
      });
  openLayer = route;
  openLayerBox = boxOut;
}

}  // namespace composer
