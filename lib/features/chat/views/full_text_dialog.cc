#include "features/chat/views/full_text_dialog.h"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <any>

#include "ui/dialogs/app_dialog.h"

namespace chat {

namespace {
constexpr int kTextWidth = 560;
constexpr int kTextHeight = 420;
constexpr char kCloseLabel[] = "关闭";
constexpr char kIcon[] = "text-x-generic-symbolic";
}  // namespace

void showFullTextDialog(Gtk::Widget& context, const std::string& text) {
  auto column = [text](ui::DialogRoute& route) -> Gtk::Widget* {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->pack_start(*Gtk::make_managed<ui::AppDialogHeader>(kIcon, kFullTextTitle, std::nullopt),
                    Gtk::PACK_SHRINK);
    // A text view lays out in pieces as it is scrolled, where a label would lay out the
    // whole text at once.
    auto* view = Gtk::make_managed<Gtk::TextView>();
    view->set_editable(false);
    view->set_cursor_visible(false);
    view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    view->get_buffer()->set_text(text);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_size_request(kTextWidth, kTextHeight);
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->add(*view);
    box->pack_start(*Gtk::make_managed<ui::AppDialogBody>("", scroller), Gtk::PACK_EXPAND_WIDGET);
    auto* close = Gtk::make_managed<ui::AppDialogButton>(
        kCloseLabel, [&route] { route.pop(); }, true, false);
    box->pack_start(*Gtk::make_managed<ui::AppDialogButtonRow>(std::vector<Gtk::Widget*>{close}),
                    Gtk::PACK_SHRINK);
    box->show_all();
    return box;
  };
  ui::pushAppDialog(context, column, ui::AppDialogSize::lg, true, [](std::any) {});
}

}  // namespace chat
