// Mends GTK 3's accessible objects that the accessibility bridge still reads after their
// widget is gone. Buttons, labels, entries, expanders, check menu items, scale buttons and
// windows then answer their states with none at all instead of "defunct", and a link inside a
// label whose text changed or that was destroyed asks for the states of a parent it no longer
// has. The bridge reads such objects whenever a screen reader fetches the application's tree,
// and each read printed Atk-CRITICAL (atk_state_set_contains_state) and GLib-GObject-CRITICAL
// (g_object_unref) lines. Mended, they answer "defunct", as a plain widget's accessible does.
//
//   ui::mendAccessibleStates();   // once, after GTK is initialised, before the first window
#pragma once

namespace ui {

// Idempotent; main loop only.
void mendAccessibleStates();

}  // namespace ui
