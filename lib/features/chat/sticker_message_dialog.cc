/*
 * Shows one sticker in a dialog and sends its id to the server when the add button is pressed. A
 * press starts a detached coroutine that turns the id text into a number, posts it and passes the
 * answer body to the toast logic. That logic is a free function of the body alone, so it needs no
 * dialog. On success it calls the reload callback kept in a process-wide slot, if one is set.
 */
#include "features/chat/sticker_message_dialog.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "app/toast/toast.h"
#include "core/api/quiet_post.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/network_image_view.h"
#include "ui/theme/theme_css.h"
#include "core/text/json_text.h"

namespace chat {

namespace {

constexpr char kAddExpressionPath[] = "v1/expression/add";
constexpr int kStickerButtonHeight = 40;
constexpr int kStickerTitleLines = 2;

void addStickerDialogCss() {
  // Once: adding a part reloads the whole stylesheet; theme changes rebuild it anyway.
  static bool added = false;
  if (added) return;
  added = true;
  ui::addThemeCss("sticker-message-dialog", [](const ui::AppPalette&) {
    return ".sticker-message-dialog { background-color: @surface; border-radius: 12px;"
           " padding: 16px; }\n"
           ".sticker-message-title { font-size: 14pt; color: @textPrimary; }\n";
  });
}

// The whole text must be one decimal number that fits 64 bits. "42" gives 42; "42a" stops before
// the end, " 42" and "+42" do not start a number for from_chars, and a value too large sets ec, so
// each of these gives nullopt.
std::optional<std::int64_t> wholeNumber(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

// One instance for the process, made on the first call; callers get a reference, so a callback
// assigned through it is seen by later answers.
ExpressionSlots& expressionSlots() {
  static ExpressionSlots slots;
  return slots;
}

core::Task<std::string> addExpression(std::int64_t id) {
  nlohmann::ordered_json body;
  body["id"] = id;
  auto request = core::postJsonOrEmpty(kAddExpressionPath, std::move(body));
  co_return co_await std::move(request);
}

// The id is taken by value, so the coroutine owns its text while it waits and does not read the
// dialog's member after the dialog is gone.
core::Task<void> addStickerFromMessage(std::string expressionId) {
  const std::optional<std::int64_t> id = wholeNumber(expressionId);
  if (!id) co_return;
  auto request = addExpression(*id);
  const std::string answer = co_await std::move(request);
  showExpressionAnswer(answer);
}

void showExpressionAnswer(const std::string& answer) {
  auto json = core::parseJson(answer);
  // An empty body, text that is not JSON, a JSON value other than an object and an object without
  // a code all end in the same network error toast.
  if (json.is_discarded() || !json.is_object() || !json.contains("code")) {
    app::showToast(kStickerAddFailed);
    return;
  }
  const auto& code = json["code"];
  // The type is tested before the value is read: a code sent as the string "1" does not count as
  // success and goes on to the msg branch.
  if (code.is_number_integer() && code.get<int>() == 1) {
    app::showToast(kStickerAdded);
    // The slot is read when the answer arrives, not when the button was pressed, so it uses the
    // callback set at that moment.
    if (auto& reload = expressionSlots().reloadExpressions) reload();
    return;
  }
  // A msg that is absent or not a string gives an empty toast text instead of a failed conversion.
  const auto msg = json.find("msg");
  app::showToast(msg != json.end() && msg->is_string() ? msg->get<std::string>() : "");
}

StickerMessageDialog::StickerMessageDialog(std::string imageUrl, std::string expressionId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      imageUrl_(std::move(imageUrl)),
      expressionId_(std::move(expressionId)) {
  addStickerDialogCss();
  get_style_context()->add_class("sticker-message-dialog");
  set_size_request(kStickerDialogWidth, kStickerDialogHeight);

  auto* title = Gtk::make_managed<Gtk::Label>(kStickerMessageTitle);
  title->get_style_context()->add_class("sticker-message-title");
  title->set_xalign(0);
  // The limit of two lines works only together with wrapping and an ellipsis, which is why the
  // next two calls belong to it.
  title->set_lines(kStickerTitleLines);
  title->set_line_wrap(true);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  pack_start(*title, Gtk::PACK_SHRINK);

  ui::NetworkImageSpec spec;
  spec.url = imageUrl_;
  spec.fit = ui::BoxFit::contain;
  // 350 - 32 = 318: the 32 is the stylesheet's padding of 16 pixels on both sides, so the two must
  // change together. The height comes to 450 - 140 = 310.
  spec.width = kStickerDialogWidth - 32;
  spec.height = kStickerDialogHeight - 140;
  auto* picture = Gtk::make_managed<ui::NetworkImageView>(std::move(spec));
  picture->set_halign(Gtk::ALIGN_CENTER);
  picture->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*picture, Gtk::PACK_EXPAND_WIDGET);

  // Each tap sends its own request; the dialog stays open, and an answer that comes after
  // it closed still shows its toast.
  add_ = ui::buildDialogButton([this] { addStickerFromMessage(expressionId_).detach(); },
                               kStickerAddLabel, true);
  add_->set_size_request(-1, kStickerButtonHeight);
  add_->set_halign(Gtk::ALIGN_END);
  pack_end(*add_, Gtk::PACK_SHRINK);
  show_all();
}

std::shared_ptr<ui::DialogRoute> showStickerMessageDialog(Gtk::Widget& context,
                                                          const std::string& imageUrl,
                                                          const std::string& expressionId) {
  // Both strings are captured by value, so the builder does not depend on the caller's references
  // staying alive.
  return ui::pushDialog(
      context,
      [imageUrl, expressionId](ui::DialogRoute&) -> Gtk::Widget* {
        return Gtk::make_managed<StickerMessageDialog>(imageUrl, expressionId);
      },
      ui::ModalOptions{.barrierDismissible = true,
                       .maxWidth = kStickerDialogWidth,
                       .fillMaxWidth = false});
}

}  // namespace chat
