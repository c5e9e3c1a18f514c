#include "ui/dialogs/small_confirm.h"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "ui/common/draw.h"
#include "ui/dialogs/dialog_css.h"

namespace ui {

namespace {

constexpr int kQuestionCardHeight = 160;
constexpr int kItemCardHeight = 185;
constexpr int kNameCardHeight = 300;
constexpr int kSimpleCardRadius = 16;
constexpr int kConfirmColumnSpacing = 12;
constexpr int kSimpleButtonGap = 24;
constexpr int kSimpleSpacing = 28;
constexpr const char* kCloseLabel = "关 闭";
constexpr const char* kConfirmLabel = "确 认";
constexpr const char* kNameHint = "请输入文件夹名称";

enum class Spread { evenly, around };

// "关 闭" closes; "确 认" runs the callback and then closes.
Gtk::Box* pillRow(DialogRoute& route, std::function<void()> onConfirm, Spread spread) {
  auto close = popWith(route);
  auto* cancel = pill(kCloseLabel, "pill-cancel", close);
  auto* confirm = pill(kConfirmLabel, "pill-confirm", [onConfirm = std::move(onConfirm), close] {
    if (onConfirm) onConfirm();
    close();
  });
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  if (spread == Spread::around) {
    row->set_homogeneous(true);
    cancel->set_halign(Gtk::ALIGN_CENTER);
    confirm->set_halign(Gtk::ALIGN_CENTER);
    row->pack_start(*cancel, true, true);
    row->pack_start(*confirm, true, true);
  } else {
    auto gap = [] { return Gtk::make_managed<Gtk::Box>(); };
    row->pack_start(*gap(), true, true);
    row->pack_start(*cancel, false, false);
    row->pack_start(*gap(), true, true);
    row->pack_start(*confirm, false, false);
    row->pack_start(*gap(), true, true);
  }
  return row;
}

Gtk::Label* question(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("small-confirm-question");
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_max_width_chars(1);
  return label;
}

void makeCard(Gtk::Box& card, int height) {
  ensureDialogCss();
  card.set_orientation(Gtk::ORIENTATION_VERTICAL);
  card.set_spacing(kConfirmColumnSpacing);
  card.get_style_context()->add_class("small-confirm-card");
  card.set_size_request(-1, height);
}

ModalOptions smallOptions(int width) {
  ModalOptions o;
  o.maxWidth = width;
  return o;
}

// A question card: the question centred in the free space, the buttons at the bottom.
void fillQuestionCard(Gtk::Box& card, DialogRoute& route, Gtk::Widget& content,
                      std::function<void()> onConfirm, int height) {
  makeCard(card, height);
  content.set_valign(Gtk::ALIGN_CENTER);
  card.pack_start(content, true, true);
  card.pack_start(*pillRow(route, std::move(onConfirm), Spread::evenly), false, false);
}

}  // namespace

Gtk::Button* pill(const std::string& label, const char* cssClass, std::function<void()> action) {
  auto* b = Gtk::make_managed<Gtk::Button>(label);
  b->get_style_context()->add_class(cssClass);
  b->signal_clicked().connect([action = std::move(action)] {
    auto copy = action;  // closing the dialog destroys this button
    copy();
  });
  return b;
}

std::string targetConfirmQuestion(const std::string& name, const std::string& prefix,
                                  const std::string& suffix) {
  return prefix + " " + name + suffix + " ?";
}

std::string phraseConfirmQuestion(const std::string& name, const std::string& prefix,
                                  const std::string& suffix) {
  return prefix + " " + name + (suffix.empty() ? "" : " " + suffix) + " ?";
}

std::string itemConfirmQuestion(const std::string& q) { return q + "  ?"; }

TargetConfirmDialog::TargetConfirmDialog(DialogRoute& route, const std::string& name,
                                         const std::string& prefix, const std::string& suffix,
                                         std::function<void()> onConfirm) {
  fillQuestionCard(*this, route, *question(targetConfirmQuestion(name, prefix, suffix)),
                   std::move(onConfirm), kQuestionCardHeight);
}

std::shared_ptr<DialogRoute> TargetConfirmDialog::show(Gtk::Widget& context,
                                                       const std::string& name,
                                                       const std::string& prefix,
                                                       const std::string& suffix,
                                                       std::function<void()> onConfirm) {
  return pushDialog(
      context,
      [&](DialogRoute& r) {
        return Gtk::make_managed<TargetConfirmDialog>(r, name, prefix, suffix, onConfirm);
      },
      smallOptions(kSmallConfirmWidth));
}

PhraseConfirmDialog::PhraseConfirmDialog(DialogRoute& route, const std::string& name,
                                         const std::string& prefix, const std::string& suffix,
                                         std::function<void()> onConfirm) {
  fillQuestionCard(*this, route, *question(phraseConfirmQuestion(name, prefix, suffix)),
                   std::move(onConfirm), kQuestionCardHeight);
}

std::shared_ptr<DialogRoute> PhraseConfirmDialog::show(Gtk::Widget& context,
                                                       const std::string& name,
                                                       const std::string& prefix,
                                                       const std::string& suffix,
                                                       std::function<void()> onConfirm) {
  return pushDialog(
      context,
      [&](DialogRoute& r) {
        return Gtk::make_managed<PhraseConfirmDialog>(r, name, prefix, suffix, onConfirm);
      },
      smallOptions(kSmallConfirmWidth));
}

ItemConfirmDialog::ItemConfirmDialog(DialogRoute& route, const std::string& itemName,
                                     const std::string& q, std::function<void()> onConfirm) {
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kConfirmColumnSpacing / 2);
  texts->pack_start(*question(itemConfirmQuestion(q)), false, false);
  auto* item = Gtk::make_managed<Gtk::Label>(itemName);
  item->get_style_context()->add_class("small-confirm-item");
  item->set_ellipsize(Pango::ELLIPSIZE_END);
  item->set_single_line_mode(true);
  item->set_max_width_chars(1);
  texts->pack_start(*item, false, false);
  fillQuestionCard(*this, route, *texts, std::move(onConfirm), kItemCardHeight);
}

std::shared_ptr<DialogRoute> ItemConfirmDialog::show(Gtk::Widget& context,
                                                     const std::string& itemName,
                                                     const std::string& q,
                                                     std::function<void()> onConfirm) {
  return pushDialog(
      context,
      [&](DialogRoute& r) {
        return Gtk::make_managed<ItemConfirmDialog>(r, itemName, q, onConfirm);
      },
      smallOptions(kSmallConfirmWidth));
}

NameInputDialog::NameInputDialog(DialogRoute& route, std::function<void()> onConfirm,
                                 const std::string& title, const std::string& initialText,
                                 Glib::RefPtr<Gtk::EntryBuffer> controller) {
  makeCard(*this, kNameCardHeight);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kConfirmColumnSpacing);
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(*question(title), false, false);
  controller->set_text(initialText);
  auto* field = Gtk::make_managed<Gtk::Entry>(controller);
  field->get_style_context()->add_class("name-input");
  field->set_placeholder_text(kNameHint);
  field->set_activates_default(false);
  field->signal_map().connect([field] {
    field->grab_focus_without_selecting();
    field->set_position(-1);
  });
  texts->pack_start(*field, false, false);
  pack_start(*texts, true, true);
  pack_start(*pillRow(route, std::move(onConfirm), Spread::around), false, false);
}

std::shared_ptr<DialogRoute> NameInputDialog::show(Gtk::Widget& context,
                                                   std::function<void()> onConfirm,
                                                   const std::string& title,
                                                   const std::string& initialText,
                                                   Glib::RefPtr<Gtk::EntryBuffer> controller) {
  return pushDialog(
      context,
      [&](DialogRoute& r) {
        return Gtk::make_managed<NameInputDialog>(r, onConfirm, title, initialText, controller);
      },
      smallOptions(kSmallConfirmWidth));
}

SimpleConfirmDialog::SimpleConfirmDialog(DialogRoute& route, const std::string& message,
                                         std::function<void()> onConfirm,
                                         std::function<void()> onCancel, Argb backgroundColor)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kSimpleSpacing), background_(backgroundColor) {
  ensureDialogCss();
  set_app_paintable(true);
  get_style_context()->add_class("simple-confirm-card");
  auto* text = question(message);
  text->get_style_context()->add_class("simple-confirm-message");
  pack_start(*text, false, false);
  auto close = popWith(route);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kSimpleButtonGap);
  row->set_halign(Gtk::ALIGN_CENTER);
  row->pack_start(*pill(kCloseLabel, "simple-cancel",
                        [close, onCancel = std::move(onCancel)] {
                          close();
                          if (onCancel) onCancel();
                        }),
                  false, false);
  row->pack_start(*pill(kConfirmLabel, "simple-confirm",
                        [close, onConfirm = std::move(onConfirm)] {
                          close();
                          if (onConfirm) onConfirm();
                        }),
                  false, false);
  pack_start(*row, false, false);
}

bool SimpleConfirmDialog::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  setSourceArgb(cr->cobj(), background_);
  roundedRectanglePath(cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height(),
                       kSimpleCardRadius);
  cairo_fill(cr->cobj());
  return Gtk::Box::on_draw(cr);
}

std::shared_ptr<DialogRoute> SimpleConfirmDialog::show(Gtk::Widget& context,
                                                       const std::string& message,
                                                       std::function<void()> onConfirm,
                                                       std::function<void()> onCancel,
                                                       Argb backgroundColor) {
  return pushDialog(
      context,
      [&](DialogRoute& r) {
        return Gtk::make_managed<SimpleConfirmDialog>(r, message, onConfirm, onCancel,
                                                      backgroundColor);
      },
      smallOptions(kSimpleConfirmWidth));
}

}  // namespace ui
