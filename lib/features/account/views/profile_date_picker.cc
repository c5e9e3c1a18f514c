/*
 * Shows a calendar in a modal dialog and passes the confirmed date to a callback. The dates travel
 * as CalendarDate with months from 1 to 12, while Gtk::Calendar and std::tm count months from 0,
 * so the conversions sit at those borders. The confirm button pops the route with the shown date
 * as its result, and the result handler unpacks it for the caller.
 */
#include "features/account/views/profile_date_picker.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/calendar.h>
#include <gtkmm/label.h>

#include <ctime>
#include <tuple>

#include "features/account/views/profile_css.h"

namespace account {

namespace {

constexpr int kDatePickerWidth = 340;
constexpr int kDatePickerSpacing = 12;

bool before(const CalendarDate& a, const CalendarDate& b) {
  // The tuples compare year first, then month, then day: 28 February comes before 1 March of one
  // year because 2 < 3 settles it before the days are read.
  return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

CalendarDate shownDate(Gtk::Calendar& calendar) {
  guint year = 0, month = 0, day = 0;
  calendar.get_date(year, month, day);
  // The calendar counts months from 0, so June arrives as 5 and leaves as 6.
  return {static_cast<int>(year), static_cast<int>(month) + 1, static_cast<int>(day)};
}

}  // namespace

CalendarDate todayDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0: 100 and 1 become February 2000.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::shared_ptr<ui::DialogRoute> openBirthdayPicker(Gtk::Widget& context,
                                                    std::optional<CalendarDate> initial,
                                                    std::function<void(CalendarDate)> onPicked) {
  addProfileCss();
  const CalendarDate start = initial.value_or(todayDate());
  auto build = [start](ui::DialogRoute& r) -> Gtk::Widget* {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kDatePickerSpacing);
    column->get_style_context()->add_class("profile-picker");
    auto* title = Gtk::make_managed<Gtk::Label>("选择生日");
    title->get_style_context()->add_class("profile-picker-title");
    title->set_xalign(0);
    column->pack_start(*title, false, false);
    auto* calendar = Gtk::make_managed<Gtk::Calendar>();
    calendar->set_name("birthday-calendar");
    calendar->select_month(static_cast<guint>(start.month - 1), static_cast<guint>(start.year));
    calendar->select_day(static_cast<guint>(start.day));
    column->pack_start(*calendar, true, true);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kDatePickerSpacing);
    buttons->set_halign(Gtk::ALIGN_END);
    auto* cancel = Gtk::make_managed<Gtk::Button>("取消");
    cancel->get_style_context()->add_class("profile-picker-cancel");
    cancel->signal_clicked().connect(ui::popWith(r));
    auto* ok = Gtk::make_managed<Gtk::Button>("确定");
    ok->get_style_context()->add_class("profile-picker-ok");
    std::weak_ptr<ui::DialogRoute> route = r.weak_from_this();
    ok->signal_clicked().connect([calendar, route] {
      // The weak route makes a click do nothing once the dialog's route is gone.
      if (auto open = route.lock()) open->pop(shownDate(*calendar));
    });
    // Only dates from the first allowed one to today can be confirmed.
    auto check = [calendar, ok] {
      const CalendarDate shown = shownDate(*calendar);
      // Both comparisons are strict, so the first allowed date and today itself can be confirmed.
      ok->set_sensitive(!before(shown, kFirstBirthday) && !before(todayDate(), shown));
    };
    calendar->signal_day_selected().connect(check);
    calendar->signal_month_changed().connect(check);
    // The start date was selected before the handlers were connected, so the button's first state
    // needs this direct call.
    check();
    buttons->pack_start(*cancel, false, false);
    buttons->pack_start(*ok, false, false);
    column->pack_start(*buttons, false, false);
    return column;
  };
  ui::ModalOptions options;
  options.maxWidth = kDatePickerWidth;
  return ui::pushDialog(context, build, options, [onPicked](std::any result) {
    // The pointer form of any_cast gives null for an empty result or one of another type, so only
    // a real date reaches the callback.
    if (const auto* date = std::any_cast<CalendarDate>(&result); date && onPicked) {
      onPicked(*date);
    }
  });
}

}  // namespace account
