// The birthday's calendar picker: dark scheme, dates from 1 January 1900 to today.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "features/account/user_data.h"
#include "ui/dialogs/dialog_host.h"

namespace account {

inline constexpr CalendarDate kFirstBirthday{1900, 1, 1};

CalendarDate todayDate();

// Opens over `context` at `initial` (today when none); `onPicked` gets the confirmed date,
// nothing on cancel.
std::shared_ptr<ui::DialogRoute> openBirthdayPicker(Gtk::Widget& context,
                                                    std::optional<CalendarDate> initial,
                                                    std::function<void(CalendarDate)> onPicked);

}  // namespace account
