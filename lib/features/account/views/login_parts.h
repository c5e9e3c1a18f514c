// The pieces the sign-in forms are built from: rounded fields with an optional trailing
// control, text links, the gradient submit button and the agreement row.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

namespace ui {
class TapArea;
}

namespace account {

inline constexpr int kFieldWidth = 330;
inline constexpr int kFieldHeight = 44;
inline constexpr int kFieldInset = 20;

// Shows the hand cursor over `widget` once it has a window.
void useHandCursor(Gtk::Widget& widget);

// A flat text button in the primary colour.
Gtk::Button* makeLinkButton(const std::string& text, std::function<void()> onClick,
                            bool small = false);

// 172 by 46, gradient filled, the hand cursor over it.
Gtk::Button* makeSubmitButton(const std::string& label, std::function<void()> onClick);

struct FieldOptions {
  std::string hint;
  std::string value;
  Gtk::InputPurpose purpose = Gtk::INPUT_PURPOSE_FREE_FORM;
  bool hidden = false;              // password: shown as "•"
  Gtk::Widget* trailing = nullptr;  // managed; placed inside the right end
  std::function<void(const std::string&)> onChanged;
  std::function<void()> onActivate;  // Enter in the field (the form's last one submits)
};

class LoginField : public Gtk::Overlay {
 public:
  explicit LoginField(FieldOptions options);
  Gtk::Entry& entry() { return entry_; }

 private:
  Gtk::Entry entry_;
  std::function<void(const std::string&)> onChanged_;
};

// The box picture (ticked or not), "   我已阅读并同意", "服务协议", "和", "隐私政策".
class AgreementRow : public Gtk::Box {
 public:
  AgreementRow(bool agreed, std::function<void()> onToggle,
               std::function<void(const std::string& path)> openSupport);
  void setAgreed(bool agreed);
  ui::TapArea& box() { return *box_; }

 private:
  ui::TapArea* box_ = nullptr;
  Gtk::Image* image_ = nullptr;
};

}  // namespace account
