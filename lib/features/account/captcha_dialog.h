// The image captcha dialog: fetches a captcha, shows it in the view of its kind, and hands
// the user's answer to the caller's onVerify. true closes the dialog with true; false or an
// error counts as a failure and loads a new captcha; the fifth failure closes with false.
//
//   bool passed = co_await account::showCaptchaDialog(button, [](account::CaptchaAnswer a) {
//     return sendCodeRequest(std::move(a));            // core::Task<bool>
//   });
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "features/account/captcha_data.h"

namespace account {

using CaptchaVerify = std::function<core::Task<bool>(CaptchaAnswer)>;

inline constexpr int kCaptchaMaxFailures = 5;
inline constexpr int kCaptchaCardWidth = 340;

class CaptchaDialog : public Gtk::Box {
 public:
  // `close` ends the dialog with its result; it is called at most once. `isOpen` tells
  // whether the dialog is still shown (a tap outside may have closed it).
  CaptchaDialog(CaptchaVerify onVerify, std::function<void(bool)> close,
                std::function<bool()> isOpen = {});
  ~CaptchaDialog() override;

  void loadCaptcha();
  void submitAnswer(CaptchaAnswer answer);
  // Closes with false (the close button).
  void closeDialog(bool result);

  bool loading() const { return loading_; }
  bool submitting() const { return submitting_; }
  int failures() const { return failures_; }
  const std::optional<CaptchaData>& data() const { return data_; }
  const std::optional<std::string>& loadError() const { return loadError_; }
  // The view of the shown captcha, null while there is none.
  Gtk::Widget* view() const { return view_; }
  Gtk::Button& refreshButton() { return refresh_; }
  Gtk::Button& closeButton() { return close_; }
  // The line under the header after a refused answer ("验证失败，请重试"); hidden otherwise.
  const Gtk::Label& failureLine() const { return failureLine_; }

  struct Life;

 private:
  void rebuild();
  void recordFailure();

  CaptchaVerify onVerify_;
  std::function<void(bool)> close_fn_;
  std::shared_ptr<Life> life_;
  std::optional<CaptchaData> data_;
  bool loading_ = true;
  bool submitting_ = false;
  std::optional<std::string> loadError_;
  int failures_ = 0;
  int loadSerial_ = 0;

  Gtk::Box header_;
  Gtk::Button refresh_;
  Gtk::Button close_;
  Gtk::Label failureLine_;
  Gtk::Box body_;
  Gtk::Widget* view_ = nullptr;
};

// Shows the dialog over the window of `context`; a tap outside closes it. Yields true only
// when onVerify accepted an answer. The dialog opens at once, before the task is awaited.
core::Task<bool> showCaptchaDialog(Gtk::Widget& context, CaptchaVerify onVerify);

}  // namespace account
