// The pieces the chat information page is made of: a section with its small title, rows with
// a title, an optional subtitle and a value, switch or arrow at the end, linkified text and
// the outlined buttons. Every builder answers managed widgets. Main loop only.
#pragma once

#include <functional>
#include <string>

namespace Gtk {
class Box;
class Label;
class Switch;
class Widget;
}  // namespace Gtk

namespace chat {

inline constexpr char kInfoCameraAsset[] = "images/dashboard/dashboard_camera.png";
inline constexpr char kInfoVipAsset[] = "images/dashboard/vip_on.png";
inline constexpr char kInfoArrowAsset[] = "images/dashboard/dashboard_right_arrow.png";

void addChatInfoCss();

// A section: title above, rows below separated by dividers (add with addInfoRow).
Gtk::Box* infoSection(const std::string& title);
void addInfoRow(Gtk::Box& section, Gtk::Widget& row);

struct InfoRowSpec {
  std::string title;
  std::string subtitle;
  Gtk::Widget* titleBadge = nullptr;  // after the title (the membership badge)
  Gtk::Widget* end = nullptr;         // a value or a switch
  bool arrow = false;
  std::function<void()> onTap;  // empty: the row cannot be tapped
};
Gtk::Widget* infoRow(InfoRowSpec spec);

// A value at the row's end, 12 pt, cut with an ellipsis beyond maxWidth (-1: not cut).
Gtk::Label* infoValue(const std::string& text, int maxWidth = -1);

// Introduction and category text: the page's links as grey underlined spans; a tap opens the
// address externally.
Gtk::Label* infoLinkText(const std::string& text);

// A switch showing `on`; a change calls `changed` with the new position and puts the switch
// back: it moves only when the record it shows changes. Not sensitive when !enabled.
Gtk::Switch* infoSwitch(bool on, bool enabled, std::function<void(bool)> changed);

// An outlined button 180 by 32; the report button is a small text button.
Gtk::Widget* infoButton(const std::string& text, std::function<void()> onClick);
Gtk::Widget* infoTextButton(const std::string& text, std::function<void()> onClick);

// An asset picture at width x height, or an empty box of that size when it cannot be read.
Gtk::Widget* infoAssetImage(const std::string& asset, int width, int height);

}  // namespace chat
