/*
 * Builds a dialog that shows a streaming server address and its key, each with a button that
 * copies it. show() hands both strings to pushDialog, whose builder creates the widget, and the
 * constructor lays everything out once. After that only the key label changes: the eye button
 * flips keyVisible_, and redrawKey() decides from it what the label holds. The copy buttons read
 * the stored strings rather than the labels.
 */
#include "features/calls/push_stream_info.h"

#include <gtkmm.h>

#include "core/async/task.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/platform/clipboard.h"
#include "ui/theme/theme_css.h"

namespace calls {

namespace {

constexpr int kDialogWidth = 440;
constexpr int kValueLines = 2;
constexpr char kExplanation[] =
    "要使用其他应用进行视频直播，请在你的推流软件中输入以下服务器地址和推流码。";

void addPushStreamCss() {
  // The palette argument is ignored: the colours come in through the names @dialogSurface and
  // @dialogBorder, so the text is the same for every palette.
  ui::addThemeCss("push-stream", [](const ui::AppPalette&) {
    return ".push-stream { background-color: @dialogSurface; border-radius: 12px;"
           " padding: 20px; }\n"
           ".push-stream-title { font-size: 17px; font-weight: 600; }\n"
           ".push-stream-box { border: 1px solid @dialogBorder; border-radius: 8px;"
           " padding: 12px; }\n"
           ".push-stream-label { font-weight: bold; }\n"
           ".push-stream-key { letter-spacing: 2px; }\n";
  });
}

Gtk::Button* iconButton(const char* icon, const char* tooltip) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_tooltip_text(tooltip);
  button->set_valign(Gtk::ALIGN_CENTER);
  return button;
}

void copy(std::string text) {
  // The text is a parameter because the closure is a temporary: a capture would be gone once the
  // coroutine suspends. The task is detached and does not depend on the dialog still being open.
  [](std::string t) -> core::Task<void> {
    auto copying = ui::copyText(std::move(t));
    co_await std::move(copying);
  }(std::move(text))
                           .detach();
}

// Breaks at characters, as an address or key may have no spaces to break at. GTK honours the line
// limit only when wrapping and ellipsizing are both on; a longer value ends in an ellipsis here
// but is still copied whole.
void valueLabel(Gtk::Label& label) {
  label.set_selectable(true);
  label.set_line_wrap(true);
  label.set_line_wrap_mode(Pango::WRAP_CHAR);
  label.set_lines(kValueLines);
  label.set_ellipsize(Pango::ELLIPSIZE_END);
  label.set_xalign(0);
}

}  // namespace

PushStreamInfoDialog::PushStreamInfoDialog(ui::DialogRoute& route, std::string url,
                                           std::string streamKey)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), url_(std::move(url)),
      streamKey_(std::move(streamKey)) {
  addPushStreamCss();
  get_style_context()->add_class("push-stream");
  set_size_request(kDialogWidth, -1);

  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  auto* title = Gtk::make_managed<Gtk::Label>("推流信息");
  title->get_style_context()->add_class("push-stream-title");
  titleRow->pack_start(*title, Gtk::PACK_SHRINK);
  auto* close = iconButton("window-close-symbolic", "关闭");
  close->signal_clicked().connect(ui::popWith(route));
  titleRow->pack_end(*close, Gtk::PACK_SHRINK);
  pack_start(*titleRow, Gtk::PACK_SHRINK);

  auto* explanation = Gtk::make_managed<Gtk::Label>(kExplanation);
  explanation->set_line_wrap(true);
  explanation->set_xalign(0);
  pack_start(*explanation, Gtk::PACK_SHRINK);

  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  box->get_style_context()->add_class("push-stream-box");
  auto heading = [box](const char* text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->get_style_context()->add_class("push-stream-label");
    label->set_xalign(0);
    box->pack_start(*label, Gtk::PACK_SHRINK);
  };
  heading("服务器地址");
  auto* urlRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* urlLabel = Gtk::make_managed<Gtk::Label>(url_);
  valueLabel(*urlLabel);
  urlRow->pack_start(*urlLabel, Gtk::PACK_EXPAND_WIDGET);
  auto* copyUrl = iconButton("edit-copy-symbolic", "复制服务器地址");
  // Capturing this is enough, as the button is a child of the dialog and reads url_ at the moment
  // of the click.
  copyUrl->signal_clicked().connect([this] { copy(url_); });
  urlRow->pack_end(*copyUrl, Gtk::PACK_SHRINK);
  box->pack_start(*urlRow, Gtk::PACK_SHRINK);

  heading("推流码");
  auto* keyRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  valueLabel(keyLabel_);
  keyLabel_.get_style_context()->add_class("push-stream-key");
  keyRow->pack_start(keyLabel_, Gtk::PACK_EXPAND_WIDGET);
  auto* copyKey = iconButton("edit-copy-symbolic", "复制推流码");
  copyKey->signal_clicked().connect([this] { copy(streamKey_); });
  auto* eye = iconButton("view-reveal-symbolic", "显示推流码");
  eye->signal_clicked().connect([this] {
    keyVisible_ = !keyVisible_;
    redrawKey();
  });
  // pack_end fills from the right edge, so the copy button comes outermost and the eye to its
  // left.
  keyRow->pack_end(*copyKey, Gtk::PACK_SHRINK);
  keyRow->pack_end(*eye, Gtk::PACK_SHRINK);
  box->pack_start(*keyRow, Gtk::PACK_SHRINK);
  pack_start(*box, Gtk::PACK_SHRINK);
  // The key label has had no text until now; this first call fills it with the placeholder, since
  // keyVisible_ starts false.
  redrawKey();
  show_all();
}

void PushStreamInfoDialog::redrawKey() {
  // The placeholder has a fixed length, so the hidden label does not show how long the key is.
  keyLabel_.set_text(keyVisible_ ? streamKey_ : std::string(kHiddenStreamKey));
}

void PushStreamInfoDialog::show(Gtk::Widget& context, std::string url, std::string streamKey) {
  ui::pushDialog(
      context,
      [&](ui::DialogRoute& route) {
        return Gtk::make_managed<PushStreamInfoDialog>(route, std::move(url),
                                                       std::move(streamKey));
      },
      {.barrierDismissible = true, .maxWidth = kDialogWidth});
}

}  // namespace calls
