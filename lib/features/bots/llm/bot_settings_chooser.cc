/*
 * Shows a dialog with two options for the bot of the current chat and leads on to its LLM settings
 * or its developer settings. installLlmSettings puts the opener into the chat page's slot, and
 * openBotSettingsChooser reads the current chat and pushes the dialog. A tap on a tile then closes
 * the dialog and opens the chosen page from the same window. The chooser holds its route weakly,
 * so a tap after the route is gone does nothing.
 */
#include "features/bots/llm/bot_settings_chooser.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "core/state/container.h"
#include "features/bots/llm/llm_editors.h"
#include "features/bots/llm/llm_settings_page.h"
#include "features/chat/chat_page_actions.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/conversations/current_chat.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_parts.h"

namespace bots {

namespace {

constexpr int kChooserSpacing = 12;
constexpr int kTileSpacing = 12;
constexpr int kTileIconPixels = 24;
constexpr char kRobotIconName[] = "larkbay-robot-symbolic";
constexpr char kCodeIconName[] = "utilities-terminal-symbolic";

// The widgets are managed, so the container each is added to owns it; the caller must pack the
// returned tile.
ui::TapArea* optionTile(const char* icon, const std::string& title, const std::string& text,
                        std::function<void()> onTap) {
  auto* tap = Gtk::make_managed<ui::TapArea>(std::move(onTap), title);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kTileSpacing);
  row->get_style_context()->add_class("llm-chooser-tile");
  auto* square = Gtk::make_managed<Gtk::Box>();
  square->get_style_context()->add_class("llm-chooser-icon");
  square->set_size_request(44, 44);
  square->set_valign(Gtk::ALIGN_CENTER);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  image->set_pixel_size(kTileIconPixels);
  // Keeps the 24 pixel icon in the middle of the 44 by 44 square.
  square->set_center_widget(*image);
  row->pack_start(*square, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
  titleLabel->set_xalign(0);
  titleLabel->get_style_context()->add_class("llm-chooser-tile-title");
  texts->pack_start(*titleLabel, Gtk::PACK_SHRINK);
  auto* textLabel = Gtk::make_managed<Gtk::Label>(text);
  textLabel->set_xalign(0);
  textLabel->set_line_wrap(true);
  textLabel->get_style_context()->add_class("llm-chooser-tile-text");
  texts->pack_start(*textLabel, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  auto* chevron = Gtk::make_managed<Gtk::Image>();
  chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_MENU);
  chevron->get_style_context()->add_class("llm-arrow");
  row->pack_end(*chevron, Gtk::PACK_SHRINK);
  tap->add(*row);
  return tap;
}

}  // namespace

// `route` must already be owned by a shared pointer, or route_ stays empty and the tiles do
// nothing.
BotSettingsChooser::BotSettingsChooser(ui::DialogRoute& route, core::Container& container,
                                       std::string botId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kChooserSpacing),
      route_(route.weak_from_this()),
      container_(container),
      botId_(std::move(botId)) {
  llmui::addLlmCss();
  get_style_context()->add_class("llm-chooser");
  set_margin_start(kChooserSideMargin);
  set_margin_end(kChooserSideMargin);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* title = Gtk::make_managed<Gtk::Label>(kChooserTitle);
  title->set_xalign(0);
  title->get_style_context()->add_class("llm-chooser-title");
  header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  header->pack_end(*Gtk::make_managed<ui::CloseChip>(ui::popWith(route)), Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  llmOption_ = optionTile(kRobotIconName, kLlmOptionTitle, kLlmOptionText, [this] {
    // The lock keeps the route alive while the called function pops it.
    if (auto r = route_.lock()) openLlmBotSettings(*r, container_, botId_);
  });
  pack_start(*llmOption_, Gtk::PACK_SHRINK);
  devOption_ = optionTile(kCodeIconName, kDevOptionTitle, kDevOptionText, [this] {
    if (auto r = route_.lock()) openBotDeveloperSettings(*r, botId_);
  });
  pack_start(*devOption_, Gtk::PACK_SHRINK);
  // GTK 3 widgets start hidden, so this comes after the last tile is packed.
  show_all();
}

std::shared_ptr<ui::DialogRoute> openBotSettingsChooser(core::Container& container,
                                                        Gtk::Widget& context) {
  const conversations::ConversationRow chat =
      container.get(conversations::currentChatProvider)->state();
  // Without a current chat there is no bot to set up, and the caller gets a null route.
  if (!chat) return nullptr;
  // The chat's id serves as the bot's id.
  const std::string botId = chat->chatId;
  // The builder keeps its own copy of the id but holds the container by reference, so the
  // container must outlive the dialog. The side margins count towards the dialog's width, so both
  // are added to leave kChooserMaxWidth for the content.
  return ui::pushDialog(context,
                        [&container, botId](ui::DialogRoute& r) {
                          return Gtk::make_managed<BotSettingsChooser>(r, container, botId);
                        },
                        {.barrierDismissible = true,
                         .maxWidth = kChooserMaxWidth + 2 * kChooserSideMargin,
                         .fillMaxWidth = false});
}

void openLlmBotSettings(ui::DialogRoute& chooser, core::Container& container,
                        const std::string& botId) {
  // The window is looked up before pop(), since the layer of a closed dialog may no longer lead to
  // it. Without a layer the chooser still closes, but nothing opens.
  Gtk::Widget* layer = chooser.layer();
  Gtk::Widget* window = layer ? layer->get_toplevel() : nullptr;
  chooser.pop();
  if (window) openLlmBotSettingsPage(*window, container, botId);
}

void openBotDeveloperSettings(ui::DialogRoute& chooser, const std::string& botId) {
  Gtk::Widget* layer = chooser.layer();
  Gtk::Widget* window = layer ? layer->get_toplevel() : nullptr;
  chooser.pop();
  // This function is no coroutine and cannot await the task, so it lets the task run on by itself.
  if (window) chat::openBotDeveloperSettings(*window, botId).detach();
}

void installLlmSettings() {
  // The chat reference handed in is ignored; the bot comes from the current chat in the container.
  chat::chatPageSlots().botSettingsChooser = [](core::Container& container, const chat::ChatRef&,
                                                Gtk::Window* parent) {
    if (parent) openBotSettingsChooser(container, *parent);
  };
}

}  // namespace bots
