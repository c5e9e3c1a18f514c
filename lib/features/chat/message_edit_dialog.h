// MessageEditDialog: "消息编辑", where the user rewrites a sent message's text and may change
// its content type among text, Markdown, HTML and A2UI. In a group only the types the group
// allows are offered, and always the message's own. The dialog sends nothing: "确 认" closes
// it and then hands the text and the chosen type to the caller (the message menu, which
// sends the edit); "关 闭", Escape and a tap outside hand over nothing.
//
//   chat::MessageEditDialog::show(widget, container, message.content.text(),
//                                 message.contentType, [](const std::string& text,
//                                                         proto::ContentType type) { ... });
//
// In the field Enter never confirms: Enter with or without Shift, Ctrl, Alt or Meta puts in
// one line break; Ctrl+V and Meta+V paste the clipboard's plain text. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/textbuffer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/proto/enums.pb.h"

namespace Gtk {
class ComboBoxText;
class Label;
class TextView;
}  // namespace Gtk

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
}

namespace chat {

inline constexpr char kMessageEditTitle[] = "消息编辑";
inline constexpr char kMessageEditHint[] = "请输入消息";
inline constexpr int kMessageEditWidth = 600;
inline constexpr int kMessageEditFieldHeight = 220;

// What the composer lends the dialog; filled when the composer is installed.
struct MessageEditSlots {
  // Ctrl+V: the clipboard's plain text in place of the buffer's selection.
  std::function<void(const Glib::RefPtr<Gtk::TextBuffer>& buffer)> pasteClipboardText;
};
MessageEditSlots& messageEditSlots();

struct EditChoice {
  std::string name;
  proto::ContentType type;
};
using EditChoices = std::vector<EditChoice>;

// "文本", "Markdown", "Html", "A2UI", in that order.
EditChoices initContentTypeChoices();
// `choices` less the types `msgTypeLimit` (a comma list of forbidden content-type numbers)
// forbids, except `own`, which is always kept. Other numbers change nothing.
EditChoices allowedEditChoices(EditChoices choices, const std::string& msgTypeLimit,
                               proto::ContentType own);

class MessageEditDialog : public Gtk::Box {
 public:
  using OnConfirm = std::function<void(const std::string& text, proto::ContentType type)>;

  MessageEditDialog(ui::DialogRoute& route, core::Container& container, const std::string& text,
                    proto::ContentType type, OnConfirm onConfirm);
  ~MessageEditDialog() override;

  // Opens the dialog over the window of `context`; `closesOnOutsideTap` false keeps it open
  // on a tap beside it (the message menu's edit: a stray click loses no typed text).
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& text, proto::ContentType type,
                                               OnConfirm onConfirm, bool closesOnOutsideTap = true);

  const EditChoices& editChoices() const { return choices_; }
  const std::string& selectedName() const { return selected_; }
  // The type handed over on "确 认": the selected name's, or the message's own when no name
  // is offered.
  proto::ContentType selectedType() const;
  // The selection replaced by one line break, the caret after it.
  void insertLineBreak();

  Gtk::TextView& field() { return *field_; }
  Gtk::ComboBoxText& typeChooser() { return *chooser_; }

 private:
  bool onFieldKey(GdkEventKey* event);
  void confirm();
  void refreshHint();

  std::function<void()> close_;
  proto::ContentType ownType_;
  OnConfirm onConfirm_;
  EditChoices choices_;
  std::string selected_;
  bool confirmed_ = false;
  Gtk::ComboBoxText* chooser_ = nullptr;
  Gtk::TextView* field_ = nullptr;
  Gtk::Label* hint_ = nullptr;
};

}  // namespace chat
