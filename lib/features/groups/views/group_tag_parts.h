// What the tag pages and dialogs share: their stylesheet, the round colour swatch, the
// dialog card with its header, and the empty-list text.
#pragma once

#include <gtkmm/drawingarea.h>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Box;
class Label;
}  // namespace Gtk

namespace ui {
class DialogRoute;
}

namespace groups {

inline constexpr int kTagPageWidth = 400;
inline constexpr int kTagListPageHeight = 500;
inline constexpr int kTagMembersPageHeight = 520;

void addGroupTagsCss();

// A filled circle of one colour; a selected swatch has a ring around it.
class TagColorSwatch : public Gtk::DrawingArea {
 public:
  TagColorSwatch(int diameter, std::uint32_t argb);
  void setColor(std::uint32_t argb);
  void setSelected(bool selected);
  std::uint32_t color() const { return argb_; }
  bool selected() const { return selected_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::uint32_t argb_;
  bool selected_ = false;
};

// The card of a tag page or dialog, `width` wide (`height` when above 0), with the header:
// the back arrow (runs `onBack`), the title and, at its end, `end` when given.
Gtk::Box* groupTagCard(const std::string& title, int width, int height,
                       std::function<void()> onBack, Gtk::Widget* end = nullptr);

// A tag page or dialog over the window of `context`: 400 wide, closed by a click outside.
std::shared_ptr<ui::DialogRoute> pushGroupTagDialog(
    Gtk::Widget& context, const std::function<Gtk::Widget*(ui::DialogRoute&)>& build,
    std::function<void(std::any)> onClose);

// The centred grey line a list shows while it has no rows.
Gtk::Label* groupTagEmptyLabel();

}  // namespace groups
