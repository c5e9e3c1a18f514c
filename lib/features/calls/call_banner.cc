/*
 * Shows the banner of an incoming call and plays its ringtone. showCallBanner starts the player,
 * builds the card, wires the accept and decline actions, then hands the card to the notification
 * layer under one fixed key. The actions close the banner through that key, and the notification's
 * close callback stops the sound. The player is shared between the playing coroutine and that
 * callback.
 */
#include "features/calls/call_banner.h"

#include <gtkmm.h>

#include <memory>

#include "app/toast/toast.h"
#include "app/toast/toast_notification.h"
#include "core/channels/audio_player.h"
#include "core/log/log.h"
#include "ui/avatar/avatar.h"
#include "ui/theme/assets.h"
#include "ui/theme/theme_css.h"

namespace calls {

namespace {

constexpr int kBannerWidth = 340;
constexpr int kAvatarSize = 42;
constexpr int kBannerIconSize = 22;

// The palette is ignored, so the rules are the same whichever one is passed in.
void addBannerCss() {
  ui::addThemeCss("call-banner", [](const ui::AppPalette&) {
    return ".call-banner { border-radius: 10px; padding: 4px; }\n"
           ".call-banner-title { font-weight: bold; font-size: 16px; }\n"
           ".call-banner-nickname { font-size: 14px; }\n"
           ".call-banner-decline { color: #FFFFFF; background: #F04848; border-radius: 18px;"
           " padding: 6px; }\n"
           ".call-banner-accept { color: #FFFFFF; background: #2DBB55; border-radius: 18px;"
           " padding: 6px; }\n";
  });
}

// The round shape comes from cssClass: a 22 px icon with 6 px of padding on both sides is at least
// 34 px across, close to twice the 18 px radius. Changing the icon size means checking that radius
// too.
Gtk::Button* roundButton(const char* icon, const char* tooltip, const char* cssClass) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(kBannerIconSize);
  button->add(*image);
  button->set_tooltip_text(tooltip);
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_valign(Gtk::ALIGN_CENTER);
  button->get_style_context()->add_class(cssClass);
  return button;
}

}  // namespace

void showCallBanner(const std::string& title, const std::string& avatarUrl,
                    const std::string& nickname, std::function<void()> accept,
                    std::function<void()> decline) {
  addBannerCss();
  auto player = std::make_shared<core::AudioPlayer>();
  // The player is passed as a parameter, not captured. A parameter is copied into the coroutine's
  // frame, while a capture would live in this temporary lambda, which is gone once the statement
  // ends.
  [](std::shared_ptr<core::AudioPlayer> p) -> core::Task<void> {
    try {
      auto playing = p->play(ui::assetPath(kCallRingtoneAsset));
      co_await std::move(playing);
    } catch (...) {
      // A ringtone that cannot play is only logged; the banner still appears and can be answered.
      core::appLog("来电铃声播放失败");
    }
  }(player).detach();

  // A tap anywhere on the card accepts, as the green button does.
  auto* card = Gtk::make_managed<Gtk::EventBox>();
  card->get_style_context()->add_class("call-banner");
  card->set_size_request(kBannerWidth, -1);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  card->add(*row);
  row->pack_start(*ui::buildBadgedAvatar(avatarUrl, false, {}), Gtk::PACK_SHRINK);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
  titleLabel->get_style_context()->add_class("call-banner-title");
  titleLabel->set_xalign(0);
  auto* nameLabel = Gtk::make_managed<Gtk::Label>(nickname);
  nameLabel->get_style_context()->add_class("call-banner-nickname");
  nameLabel->set_xalign(0);
  // Lets the label be narrower than its text, so a long nickname does not force the card wider.
  nameLabel->set_ellipsize(Pango::ELLIPSIZE_END);
  column->pack_start(*titleLabel, Gtk::PACK_SHRINK);
  column->pack_start(*nameLabel, Gtk::PACK_SHRINK);
  row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  auto* declineButton = roundButton("call-stop-symbolic", "挂断", "call-banner-decline");
  auto* acceptButton = roundButton("call-start-symbolic", "接听", "call-banner-accept");
  row->pack_start(*declineButton, Gtk::PACK_SHRINK);
  row->pack_start(*acceptButton, Gtk::PACK_SHRINK);

  // Each action runs after the notification is gone (the card with it).
  auto closeThen = [](std::function<void()> action) {
    // The action is captured by value because the handler runs long after showCallBanner has
    // returned. An empty action just closes the banner.
    return [action] {
      app::removeNotification(kCallBannerKey);
      if (action) action();
    };
  };
  declineButton->signal_clicked().connect(closeThen(decline));
  acceptButton->signal_clicked().connect(closeThen(accept));
  // The card is an event box because a plain Gtk::Box has no window of its own to receive button
  // events. Returning true ends the handling of the release here.
  card->signal_button_release_event().connect([run = closeThen(accept)](GdkEventButton*) {
    run();
    return true;
  });
  card->show_all();

  app::NotificationOptions options;
  // When the time runs out neither action is called, since both are connected only to the card and
  // its buttons.
  options.duration = kCallBannerDuration;
  options.animation = kCallBannerAnimation;
  options.swipeOff = true;
  // Holding the player here keeps it alive for as long as the notification keeps the callback,
  // even if the coroutine has finished.
  options.onClose = [player] { player->stop(); };
  app::showNotification(kCallBannerKey, GTK_WIDGET(card->gobj()), options);
}

}  // namespace calls
