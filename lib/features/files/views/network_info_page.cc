/*
 * Draws the network information page and keeps it in step with one state object. refresh() spawns
 * a load that writes to state_, the listener on state_ calls render(), and render() rebuilds the
 * Wi-Fi card and the interface area from scratch. The fixed frame of header, summary and scroller
 * is built once in the constructor. A tapped row comes back through the copy action to copy(),
 * which spawns its work in the same task scope as the loads.
 */
#include "features/files/views/network_info_page.h"

#include <gtkmm/window.h>

#include "ui/common/discard.h"
#include "ui/dialogs/dialog_host.h"

namespace files {

namespace {

constexpr int kNetworkInfoDialogWidth = 460;
constexpr int kNetworkInfoMaxContentHeight = 620;
constexpr char kWifiIcon[] = "network-wireless-symbolic";
constexpr char kWifiOffIcon[] = "network-wireless-offline-symbolic";
constexpr char kWiredIcon[] = "network-wired-symbolic";
constexpr char kHourglassIcon[] = "larkbay-hourglass-symbolic";
constexpr char kInboxIcon[] = "larkbay-inbox-symbolic";
constexpr char kLoadingInterfaces[] = "正在加载网络接口...";
constexpr char kNoInterfaces[] = "暂无网络接口信息";

Gtk::Widget* netinfoSection(const char* icon, const char* text) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->get_style_context()->add_class("netinfo-section");
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  row->pack_start(*image, Gtk::PACK_SHRINK);
  row->pack_start(*Gtk::make_managed<Gtk::Label>(text), Gtk::PACK_SHRINK);
  return row;
}

// Turns a missing value into the pending text, which lets the card show a row for it. A value that
// is present passes through unchanged, even an empty one.
std::string netinfoShown(const std::optional<std::string>& value) {
  return value.value_or(kPendingNetworkValue);
}

}  // namespace

// The order at the end matters: the widgets are assembled, the listener is attached, the initial
// state is drawn, and only then does the first load start, so its changes find a complete page.
NetworkInfoPage::NetworkInfoPage(NetworkInfoSource source)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), source_(std::move(source)) {
  ensureNetworkInfoCss();
  get_style_context()->add_class("netinfo-page");

  top_.get_style_context()->add_class("netinfo-top");
  title_.set_text("网络信息");
  title_.set_xalign(0);
  title_.get_style_context()->add_class("netinfo-title");
  refresh_.set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  refresh_.set_tooltip_text("刷新");
  // The button shows only an icon, so assistive tools need a name set for it.
  refresh_.get_accessible()->set_name("刷新");
  refresh_.set_relief(Gtk::RELIEF_NONE);
  refresh_.get_style_context()->add_class("netinfo-refresh");
  refresh_.signal_clicked().connect([this] { refresh(); });
  top_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  top_.pack_end(refresh_, Gtk::PACK_SHRINK);
  pack_start(top_, Gtk::PACK_SHRINK);

  summary_.get_style_context()->add_class("netinfo-card");
  summary_.get_style_context()->add_class("netinfo-summary");
  summaryIcon_.set_pixel_size(32);
  summaryIcon_.get_style_context()->add_class("netinfo-summary-icon");
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  summaryTitle_.set_xalign(0);
  summaryTitle_.set_line_wrap(true);
  summaryTitle_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // The limit of two lines takes effect only together with wrapping and ellipsizing, which are
  // both set here. Breaking inside words lets a long network name without spaces wrap as well.
  summaryTitle_.set_lines(2);
  summaryTitle_.set_ellipsize(Pango::ELLIPSIZE_END);
  summaryTitle_.get_style_context()->add_class("netinfo-summary-title");
  summarySubtitle_.set_xalign(0);
  summarySubtitle_.get_style_context()->add_class("netinfo-summary-subtitle");
  texts->pack_start(summaryTitle_, Gtk::PACK_SHRINK);
  texts->pack_start(summarySubtitle_, Gtk::PACK_SHRINK);
  texts->set_valign(Gtk::ALIGN_CENTER);
  summary_.pack_start(summaryIcon_, Gtk::PACK_SHRINK);
  summary_.pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);

  body_.get_style_context()->add_class("netinfo-body");
  body_.pack_start(summary_, Gtk::PACK_SHRINK);
  body_.pack_start(*netinfoSection(kWifiIcon, "WiFi 信息"), Gtk::PACK_SHRINK);
  body_.pack_start(wifiSlot_, Gtk::PACK_SHRINK);
  body_.pack_start(*netinfoSection(kWiredIcon, "网络接口"), Gtk::PACK_SHRINK);
  body_.pack_start(interfaceArea_, Gtk::PACK_SHRINK);

  // With no horizontal scrolling the content must fit the width, so long values wrap. The scroller
  // asks for its content's natural height up to 620 pixels and scrolls beyond that.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_propagate_natural_height(true);
  scroller_.set_max_content_height(kNetworkInfoMaxContentHeight);
  scroller_.add(body_);
  // A pull past the top edge loads again, even while a load runs: the last one to end wins.
  scroller_.signal_edge_overshot().connect([this](Gtk::PositionType pos) {
    // The signal also reports the bottom edge, which must not start a load.
    if (pos == Gtk::POS_TOP) refresh();
  });
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

  shown_ = state_.listen([this](const NetworkInfoState& s) { render(s); });
  render(state_.get());
  show_all();
  refresh();
}

// Earlier loads are not cancelled here. state_ and source_ are used by the running task, so tasks_
// has to be destroyed before them, as the member order ensures.
void NetworkInfoPage::refresh() { tasks_.spawn(loadNetworkInfo(state_, source_)); }

void NetworkInfoPage::copy(const std::string& value, const std::string& label) {
  tasks_.spawn(copyNetworkValue(value, label));
}

// placeholder_ is null whenever interface cards are shown, and the result is then empty.
std::string NetworkInfoPage::placeholderText() const {
  return placeholder_ ? std::string(placeholder_->get_text()) : std::string();
}

// Redraws everything that depends on the state. Widgets from the previous call are discarded, so
// pointers from wifiCard() or interfaceCards() hold only until the next state change.
void NetworkInfoPage::render(const NetworkInfoState& s) {
  refresh_.set_sensitive(!s.loading);

  const bool connected = isWifiConnected(s);
  summaryIcon_.set_from_icon_name(connected ? kWifiIcon : kWifiOffIcon, Gtk::ICON_SIZE_DIALOG);
  summaryIcon_.set_pixel_size(32);
  // The icon widget survives between renders, so the class must be removed as well as added, or a
  // reconnect would leave it grey.
  if (connected) {
    summaryIcon_.get_style_context()->remove_class("offline");
  } else {
    summaryIcon_.get_style_context()->add_class("offline");
  }
  // Loading wins over the connection in the title, whereas the icon and subtitle follow the
  // connection alone. wifiName is dereferenced only when connected, which relies on
  // isWifiConnected being true only for a state that has a name.
  summaryTitle_.set_text(s.loading ? "加载中..." : connected ? *s.wifiName : "未连接 WiFi");
  summarySubtitle_.set_text(connected ? "当前网络环境" : "请检查网络连接");

  auto copyAction = [this](const std::string& value, const std::string& label) {
    copy(value, label);
  };
  // The slot keeps the card's place between the two section headings, so a replacement lands in
  // the same position.
  ui::discardChildren(wifiSlot_);
  wifiCard_ = Gtk::make_managed<InfoCard>(
      std::vector<std::pair<std::string, std::string>>{
          {"IPv4 地址", netinfoShown(s.ipv4Address)},
          {"IPv6 地址", netinfoShown(s.ipv6Address)},
          {"网关 IP", netinfoShown(s.gatewayIp)},
          {"子网掩码", netinfoShown(s.subnetMask)},
          {"广播地址", netinfoShown(s.broadcastAddress)},
      },
      copyAction);
  wifiSlot_.pack_start(*wifiCard_, Gtk::PACK_SHRINK);

  ui::discardChildren(interfaceArea_);
  // These raw pointers refer to the children just discarded, so they are reset before anything new
  // is recorded.
  interfaceCards_.clear();
  placeholder_ = nullptr;
  // Interfaces already known are hidden during a reload: with loading set, the hourglass shows
  // even if the list has entries.
  if (s.loading || s.interfaces.empty()) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    box->get_style_context()->add_class("netinfo-card");
    box->get_style_context()->add_class("netinfo-placeholder");
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(s.loading ? kHourglassIcon : kInboxIcon, Gtk::ICON_SIZE_DIALOG);
    icon->set_pixel_size(36);
    placeholder_ = Gtk::make_managed<Gtk::Label>(s.loading ? kLoadingInterfaces : kNoInterfaces);
    box->pack_start(*icon, Gtk::PACK_SHRINK);
    box->pack_start(*placeholder_, Gtk::PACK_SHRINK);
    interfaceArea_.pack_start(*box, Gtk::PACK_SHRINK);
  } else {
    for (const auto& interface : s.interfaces) {
      auto* card = Gtk::make_managed<InterfaceCard>(interface, copyAction);
      interfaceCards_.push_back(card);
      interfaceArea_.pack_start(*card, Gtk::PACK_SHRINK);
    }
  }
  // Widgets made after the constructor's show_all start hidden, and the placeholder box does not
  // show itself. The cards call show_all in their own constructors, which is why wifiSlot_ needs
  // no such call.
  interfaceArea_.show_all();
}

std::shared_ptr<ui::DialogRoute> openNetworkInfoDialog(Gtk::Window& parent,
                                                       NetworkInfoSource source) {
  return ui::pushDialog(parent,
                        [source = std::move(source)](ui::DialogRoute&) -> Gtk::Widget* {
                          // The page gets a copy, because the builder keeps its source as a const
                          // capture.
                          return Gtk::make_managed<NetworkInfoPage>(source);
                        },
                        {.barrierDismissible = true, .maxWidth = kNetworkInfoDialogWidth});
}

}  // namespace files
