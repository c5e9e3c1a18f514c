#include "features/account/ban_appeal.h"

#include <nlohmann/json.hpp>

#include "core/text/json_text.h"
#include "features/account/answer_code.h"
#include "features/account/api.h"

namespace account {

namespace {

constexpr const char* kBlanks = " \t\r\n\f\v";

}  // namespace

std::string trimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

BanAppealModel::BanAppealModel(std::string userId, Hooks hooks)
    : userId_(std::move(userId)), hooks_(std::move(hooks)) {}

core::Task<void> BanAppealModel::submitAppeal() {
  const std::string trimmed = trimBlanks(reason);
  if (trimmed.empty()) co_return hooks_.toast("请输入申诉原因");
  if (submitting_) co_return;
  submitting_ = true;
  auto request = banAppeal(trimmed, userId_);
  const std::string answer = co_await std::move(request);
  submitting_ = false;
  const auto decoded = core::parseJson(answer);
  // A failed request gives "": no code, nothing to say; the sheet stays open.
  if (decoded.is_discarded() || !decoded.is_object()) co_return;
  const auto code = decoded.find("code");
  if (code != decoded.end() && code->is_number_integer() && code->get<int>() == kSuccess) {
    hooks_.toast("申诉已提交，请耐心等待");
    hooks_.closeSheet();
    co_return;
  }
  const auto msg = decoded.find("msg");
  if (msg != decoded.end() && msg->is_string() && !msg->get<std::string>().empty()) {
    hooks_.toast(msg->get<std::string>());
  }
}

}  // namespace account
