// The small centred confirm dialogs with the pill buttons "关 闭" and "确 认", the one-field
// name dialog, and the simple confirm card.
//
//   ui::TargetConfirmDialog::show(widget, "小明", "确认将", "移出群聊？", [&] { kick(); });
//   // "确认将 小明移出群聊？ ?"
//
// In this family the confirm callback runs first and the dialog closes after it; in
// SimpleConfirmDialog the dialog closes first and then the callback runs.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entrybuffer.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/dialogs/dialog_host.h"
#include "ui/theme/palette.h"

namespace ui {

// The question texts.
std::string targetConfirmQuestion(const std::string& name, const std::string& prefix,
                                  const std::string& suffix);
std::string phraseConfirmQuestion(const std::string& name, const std::string& prefix,
                                  const std::string& suffix);
std::string itemConfirmQuestion(const std::string& question);

inline constexpr int kSmallConfirmWidth = 395;

// A 106 by 34 pill button of this family ("pill-cancel" outlined, "pill-confirm" filled);
// the action may close the dialog that holds it.
Gtk::Button* pill(const std::string& label, const char* cssClass, std::function<void()> action);
inline constexpr int kSimpleConfirmWidth = 315;

class TargetConfirmDialog : public Gtk::Box {
 public:
  TargetConfirmDialog(DialogRoute& route, const std::string& name, const std::string& prefix,
                      const std::string& suffix, std::function<void()> onConfirm);
  static std::shared_ptr<DialogRoute> show(Gtk::Widget& context, const std::string& name,
                                           const std::string& prefix, const std::string& suffix,
                                           std::function<void()> onConfirm);
};

class PhraseConfirmDialog : public Gtk::Box {
 public:
  PhraseConfirmDialog(DialogRoute& route, const std::string& name, const std::string& prefix,
                      const std::string& suffix, std::function<void()> onConfirm);
  static std::shared_ptr<DialogRoute> show(Gtk::Widget& context, const std::string& name,
                                           const std::string& prefix, const std::string& suffix,
                                           std::function<void()> onConfirm);
};

class ItemConfirmDialog : public Gtk::Box {
 public:
  ItemConfirmDialog(DialogRoute& route, const std::string& itemName, const std::string& question,
                    std::function<void()> onConfirm);
  static std::shared_ptr<DialogRoute> show(Gtk::Widget& context, const std::string& itemName,
                                           const std::string& question,
                                           std::function<void()> onConfirm);
};

// `controller` is filled once with `initialText` (cursor after it); the callback reads it.
class NameInputDialog : public Gtk::Box {
 public:
  NameInputDialog(DialogRoute& route, std::function<void()> onConfirm, const std::string& title,
                  const std::string& initialText, Glib::RefPtr<Gtk::EntryBuffer> controller);
  static std::shared_ptr<DialogRoute> show(Gtk::Widget& context, std::function<void()> onConfirm,
                                           const std::string& title, const std::string& initialText,
                                           Glib::RefPtr<Gtk::EntryBuffer> controller);
};

class SimpleConfirmDialog : public Gtk::Box {
 public:
  SimpleConfirmDialog(DialogRoute& route, const std::string& message,
                      std::function<void()> onConfirm, std::function<void()> onCancel,
                      Argb backgroundColor);
  static std::shared_ptr<DialogRoute> show(Gtk::Widget& context, const std::string& message,
                                           std::function<void()> onConfirm,
                                           std::function<void()> onCancel, Argb backgroundColor);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Argb background_;
};

}  // namespace ui
