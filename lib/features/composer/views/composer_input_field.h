// ComposerInputField: the text area of the open chat. It shows the chat's own mention
// text controller, sends on Enter, breaks lines on Shift/Alt/Ctrl/Meta+Enter, pastes the
// clipboard on Ctrl+V (a copied file, text or image data: pasteFromClipboard), moves through the candidate popups with the arrows while they have rows,
// starts a mention on "@", filters instructions while the text begins with "/", mirrors
// changes to the user's other devices and shows the chip of the quoted message. With no
// chat open it is an empty box. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace Gtk {
class Label;
class Overlay;
class ScrolledWindow;
class TextView;
}  // namespace Gtk

namespace composer {

class ComposerInputBuffer;

inline constexpr char kHintDefault[] = "请输入消息";
inline constexpr char kHintWithInstructions[] = "请输入消息，输入/打开指令面板";

class ComposerInputField : public Gtk::Box {
 public:
  explicit ComposerInputField(core::Container& container);
  ~ComposerInputField() override;

  // For tests and the chat page.
  Gtk::TextView* textView() { return view_; }
  std::string hintText() const;
  bool hintShown() const;
  bool quoteChipShown() const;
  std::string quoteChipText() const;
  Gtk::Widget* quoteCloseButton();
  const std::string& chatId() const { return chatId_; }

 private:
  void buildWidgets();
  void bindChat();
  void refreshHint();
  void refreshQuote();
  void refreshHeight();
  bool onKeyPress(GdkEventKey* event);

  core::Container& container_;
  std::string chatId_;
  Gtk::Overlay* overlay_ = nullptr;
  Gtk::ScrolledWindow* scroll_ = nullptr;
  Gtk::TextView* view_ = nullptr;
  Gtk::Label* hint_ = nullptr;
  Gtk::Box* chip_ = nullptr;
  Gtk::Label* chipText_ = nullptr;
  Gtk::Widget* chipClose_ = nullptr;
  std::unique_ptr<ComposerInputBuffer> buffer_;
  std::vector<core::Subscription> chatSubs_;
  std::vector<core::Subscription> globalSubs_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace composer
