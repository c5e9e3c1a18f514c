/*
 * Turns the body of a sticker pack request into a toast and a three-way result, and keeps the
 * loading indicator tied to a scope. Decoding problems are thrown and caught within
 * showStickerAnswer, so they reach the caller as the failed result.
 */
#include "features/composer/stickers/sticker_answers.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/text/json_text.h"

namespace composer {

StickerAnswer showStickerAnswer(const std::string& body, const std::string& successText,
                                const std::string& failureText) {
  try {
    const nlohmann::json answer = core::parseJson(body);
    if (answer.is_discarded()) throw std::runtime_error("the answer is not JSON");
    if (core::requireAnswerCode(answer) == 1) {
      if (!successText.empty()) app::showToast(successText);
      return StickerAnswer::success;
    }
    auto msg = answer.find("msg");
    // A missing or non-string msg shows an empty text and still counts as refused.
    app::showToast(msg != answer.end() && msg->is_string() ? msg->get<std::string>() : "");
    return StickerAnswer::refused;
  } catch (const std::exception& e) {
    core::appLog(std::string("sticker pack answer error: ") + e.what());
    if (!failureText.empty()) app::showToast(failureText);
    return StickerAnswer::failed;
  }
}

// The flag is not owned and must outlive this object, since closing writes to it.
StickerLoadingShown::StickerLoadingShown(bool* flag) : flag_(flag) {
  if (flag_) *flag_ = true;
  app::showLoading();
}

StickerLoadingShown::~StickerLoadingShown() { close(); }

void StickerLoadingShown::close() {
  // Makes an early close() and the destructor's later one close the indicator just once.
  if (!open_) return;
  open_ = false;
  app::closeLoading();
  if (flag_) *flag_ = false;
}

}  // namespace composer
