// StickerMessageDialog: a sticker message that belongs to no pack, shown large under the
// title "表情消息", with "添加" to put it among the user's own stickers (v1/expression/add by
// its id). The dialog stays open whatever the answer; a click outside closes it.
//
//   chat::showStickerMessageDialog(widget, content.imageurl(), content.expressionid());
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

#include "core/async/task.h"

namespace Gtk {
class Button;
}

namespace ui {
class DialogRoute;
}

namespace chat {

inline constexpr char kStickerMessageTitle[] = "表情消息";
inline constexpr char kStickerAddLabel[] = "添加";
inline constexpr char kStickerAdded[] = "添加成功";
inline constexpr char kStickerAddFailed[] = "网络错误";
inline constexpr int kStickerDialogWidth = 350;
inline constexpr int kStickerDialogHeight = 450;

// What adding a sticker needs from the composer: reloading the user's own stickers into its
// sticker panel (filled by the composer at start-up; empty: nothing to reload).
struct ExpressionSlots {
  std::function<void()> reloadExpressions;
};
ExpressionSlots& expressionSlots();

// POST v1/expression/add {id}; the body, "" after a logged failure.
core::Task<std::string> addExpression(std::int64_t id);

// "添加": `expressionId` as a whole number (else nothing is sent); code 1 toasts "添加成功"
// and reloads the user's stickers, another code toasts the answer's msg, a failed request
// "网络错误".
core::Task<void> addStickerFromMessage(std::string expressionId);

// The toast (and reload) of an answer of v1/expression/add or v1/expression/create, as
// above; "" (a failed request) is "网络错误".
void showExpressionAnswer(const std::string& answer);

class StickerMessageDialog : public Gtk::Box {
 public:
  StickerMessageDialog(std::string imageUrl, std::string expressionId);

  Gtk::Button& addButton() const { return *add_; }

 private:
  std::string imageUrl_;
  std::string expressionId_;
  Gtk::Button* add_ = nullptr;
};

std::shared_ptr<ui::DialogRoute> showStickerMessageDialog(Gtk::Widget& context,
                                                          const std::string& imageUrl,
                                                          const std::string& expressionId);

}  // namespace chat
