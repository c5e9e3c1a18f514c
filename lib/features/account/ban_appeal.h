// The appeal of a banned account: the reason text and its sending.
#pragma once

#include <functional>
#include <string>

#include "core/async/task.h"

namespace account {

// Blanks (spaces, tabs, line breaks) cut from both ends.
std::string trimBlanks(const std::string& text);

class BanAppealModel {
 public:
  struct Hooks {
    std::function<void(const std::string&)> toast;
    std::function<void()> closeSheet;
  };

  BanAppealModel(std::string userId, Hooks hooks);

  // The reason field's text; it survives closing and reopening the sheet.
  std::string reason;

  // Sends the trimmed reason; a tap while one is being sent does nothing.
  core::Task<void> submitAppeal();
  bool submitting() const { return submitting_; }

 private:
  std::string userId_;
  Hooks hooks_;
  bool submitting_ = false;
};

}  // namespace account
