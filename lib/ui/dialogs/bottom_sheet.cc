#include "ui/dialogs/bottom_sheet.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <utility>

#include "ui/common/draw.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_css.h"

namespace ui {

namespace {

constexpr int kSheetRowHeight = 48;
// The part of a sheet whose background hides the barrier: below its rounded top corners
// (radius 16 at most) and inside its side borders.
constexpr int kSheetHoleTop = 24;
constexpr int kSheetHoleSide = 1;
constexpr int kSheetCheckSize = 16;

std::string bottomSheetCss(const AppPalette&) {
  return ".bottom-sheet { background-color: @dialogSurface; border: 1px solid @dialogBorder;"
         " border-bottom: none; border-radius: 16px 16px 0 0; }\n"
         ".bottom-sheet-header { background-color: @sheetHeader; border-radius: 16px 16px 0 0;"
         " padding: 14px 20px; }\n"
         ".bottom-sheet-title { color: @sheetTitle; font-size: 15px; font-weight: 600; }\n"
         ".bottom-sheet-body { padding: 4px 0 12px 0; }\n"
         "button.bottom-sheet-row { background-image: none; background-color: transparent;"
         " border: none; box-shadow: none; border-radius: 0; padding: 0 20px; }\n"
         "button.bottom-sheet-row:hover { background-color: @sheetCloseButton; }\n"
         ".bottom-sheet-row label { color: @sheetTitle; font-size: 14px; }\n"
         ".bottom-sheet-check { color: @primary; }\n";
}

Gtk::Widget* choiceSheetRow(const SheetChoice& choice, std::function<void()> tapped) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("bottom-sheet-row");
  button->set_size_request(-1, kSheetRowHeight);
  button->set_relief(Gtk::RELIEF_NONE);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* label = Gtk::make_managed<Gtk::Label>(choice.label);
  label->set_halign(Gtk::ALIGN_START);
  line->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  if (choice.checked) {
    auto* check = Gtk::make_managed<Gtk::Image>();
    check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
    check->set_pixel_size(kSheetCheckSize);
    check->get_style_context()->add_class("bottom-sheet-check");
    check->get_accessible()->set_name("已选");
    line->pack_end(*check, Gtk::PACK_SHRINK);
  }
  button->add(*line);
  button->get_accessible()->set_name(choice.label);
  button->signal_clicked().connect([tapped = std::move(tapped)] {
    auto run = tapped;  // closing the sheet destroys this button
    run();
  });
  return button;
}

// The whole window: the sheet on its bottom edge, at most kBottomSheetMaxWidth wide and its
// share of the height; a press beside the sheet is a press on the barrier.
// It has a window of its own (transparent: the barrier shows through) so that it places the
// sheet itself: the event box's own allocate gives the child the whole layer first, and a
// sheet laid out at the window's height, then at its own, lays out all it holds twice a frame
// (and a list in it clamps its offset to the taller view).
class SheetPlacement : public Gtk::EventBox {
 public:
  SheetPlacement(DialogRoute& route, BottomSheet& sheet, Argb barrier, double heightShare)
      : route_(route.weak_from_this()), barrier_(barrier), heightShare_(heightShare) {
    set_visible_window(true);
    set_app_paintable(true);
    add_events(Gdk::BUTTON_PRESS_MASK);
    add(sheet);
  }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override {
    set_allocation(allocation);
    if (get_realized()) {
      get_window()->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(),
                                allocation.get_height());
    }
    Gtk::Widget* sheet = get_child();
    if (!sheet || !sheet->get_visible()) return;
    // The sheet's place is in this widget's own window.
    const int w = std::min(allocation.get_width(), kBottomSheetMaxWidth);
    int minH = 0, natH = 0;
    sheet->get_preferred_height_for_width(w, minH, natH);
    const int h = std::min(natH, static_cast<int>(allocation.get_height() * heightShare_));
    Gtk::Allocation inner((allocation.get_width() - w) / 2, allocation.get_height() - h, w, h);
    sheet->size_allocate(inner);
  }

  // The barrier, but not under the sheet below its rounded top corners: the sheet's opaque
  // background covers that, and a list scrolling in it would blend the barrier under every
  // frame for nothing.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cairo_t* c = cr->cobj();
    setSourceArgb(c, barrier_);
    cairo_rectangle(c, 0, 0, get_allocated_width(), get_allocated_height());
    Gtk::Widget* sheet = get_child();
    if (sheet && sheet->get_visible()) {
      const Gtk::Allocation a = sheet->get_allocation();
      const int holeWidth = a.get_width() - 2 * kSheetHoleSide;
      const int holeHeight = a.get_height() - kSheetHoleTop;
      if (holeWidth > 0 && holeHeight > 0) {
        cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(c, a.get_x() + kSheetHoleSide, a.get_y() + kSheetHoleTop, holeWidth,
                        holeHeight);
      }
    }
    cairo_fill(c);
    return Gtk::EventBox::on_draw(cr);
  }

  bool on_button_press_event(GdkEventButton* event) override {
    if (event->type != GDK_BUTTON_PRESS) return true;
    Gtk::Widget* sheet = get_child();
    if (sheet && pressIsOn(*event, *this, *sheet)) return true;
    if (auto route = route_.lock()) route->dismiss();
    return true;
  }

 private:
  std::weak_ptr<DialogRoute> route_;
  Argb barrier_;
  double heightShare_;
};

}  // namespace

BottomSheet::BottomSheet(const std::string& title, Gtk::Widget& body)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  ensureDialogCss();
  ensureKitCss("bottom-sheet", bottomSheetCss);
  get_style_context()->add_class("bottom-sheet");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  header->get_style_context()->add_class("bottom-sheet-header");
  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->get_style_context()->add_class("bottom-sheet-title");
  heading->set_halign(Gtk::ALIGN_START);
  header->pack_start(*heading, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*header, Gtk::PACK_SHRINK);
  body.get_style_context()->add_class("bottom-sheet-body");
  pack_start(body, Gtk::PACK_EXPAND_WIDGET);
  get_accessible()->set_name(title);
  show_all();
}

BottomSheet::BottomSheet(Gtk::Widget& body, const std::string& name)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  ensureDialogCss();
  ensureKitCss("bottom-sheet", bottomSheetCss);
  get_style_context()->add_class("bottom-sheet");
  pack_start(body, Gtk::PACK_EXPAND_WIDGET);
  get_accessible()->set_name(name);
  show_all();
}

std::shared_ptr<DialogRoute> pushBottomSheet(Gtk::Widget& context,
                                             const std::function<BottomSheet*(DialogRoute&)>& build,
                                             std::function<void(std::any)> onClose,
                                             double heightShare) {
  ModalOptions options;
  options.fullWindow = true;
  // The placement paints the barrier itself, around its sheet.
  const Argb barrier = options.barrierColor;
  options.barrierColor = 0;
  return pushDialog(
      context,
      [&](DialogRoute& route) -> Gtk::Widget* {
        BottomSheet* sheet = build(route);
        if (!sheet) return nullptr;
        return Gtk::make_managed<SheetPlacement>(route, *sheet, barrier, heightShare);
      },
      options, std::move(onClose));
}

std::shared_ptr<DialogRoute> showChoiceSheet(Gtk::Widget& context, const std::string& title,
                                             std::vector<SheetChoice> choices,
                                             std::function<void(int index)> chosen) {
  auto picked = std::make_shared<std::function<void(int)>>(std::move(chosen));
  return pushBottomSheet(
      context,
      [&](DialogRoute& route) {
        auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        for (std::size_t i = 0; i < choices.size(); ++i) {
          if (i > 0) {
            rows->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL),
                             Gtk::PACK_SHRINK);
          }
          std::weak_ptr<DialogRoute> weak = route.weak_from_this();
          const int index = static_cast<int>(i);
          rows->pack_start(*choiceSheetRow(choices[i],
                                           [weak, picked, index] {
                                             if (auto r = weak.lock()) r->pop();
                                             if (*picked) (*picked)(index);
                                           }),
                           Gtk::PACK_SHRINK);
        }
        return Gtk::make_managed<BottomSheet>(title, *rows);
      });
}

}  // namespace ui
