#include "ui/share/share_services.h"

#include <gtkmm/drawingarea.h>

#include "core/config/settings.h"
#include "core/session/session.h"
#include "ui/common/draw.h"
#include "ui/share/share_api.h"
#include "ui/theme/palette.h"

namespace ui {

namespace {

core::Task<bool> noForwardDialog(std::string, ShareChatType) { co_return false; }

// A plain circle in the primary colour, until the app plugs in the avatar kit's picture.
Gtk::Widget* initialAvatar(const std::string&, int size) {
  auto* area = Gtk::make_managed<Gtk::DrawingArea>();
  area->set_size_request(size, size);
  area->signal_draw().connect([area](const Cairo::RefPtr<Cairo::Context>& cr) {
    const double s = std::min(area->get_allocated_width(), area->get_allocated_height());
    setSourceArgb(cr->cobj(), palette().primary);
    cr->arc(s / 2, s / 2, s / 2, 0, 2 * G_PI);
    cr->fill();
    return true;
  });
  return area;
}

ShareCardServices defaults() {
  ShareCardServices s;
  s.createShareLink = createShareLink;
  s.showLoading = [] {};
  s.dismissLoading = [] {};
  s.toast = [](const std::string&, std::chrono::milliseconds) {};
  s.removeAllToasts = [] {};
  s.openForwardDialog = noForwardDialog;
  s.avatar = initialAvatar;
  s.userId = [] { return core::currentUser.userid(); };
  s.webSiteOrigin = [] { return core::settings().webSiteOrigin; };
  return s;
}

}  // namespace

ShareCardServices& shareCardServices() {
  static ShareCardServices services = defaults();
  return services;
}

}  // namespace ui
