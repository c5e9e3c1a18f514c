// The small dialog every pack and sticker name is typed into: a title, one field of at most
// 20 characters and the buttons "取消" and "确定".
//
//   std::optional<std::string> name =
//       co_await composer::showNameInputDialog(widget, "新建表情包", "请输入表情包名称");
//   if (!name || name->empty()) co_return;
//
// "确定" gives the text with the white space around it removed; "取消", Escape and a click
// beside the dialog give none. Main loop only.
#pragma once

#include <optional>
#include <string>

#include "core/async/task.h"

namespace Gtk {
class Widget;
}

namespace composer {

inline constexpr int kStickerNameMaxChars = 20;
inline constexpr char kNameInputDefaultHint[] = "请输入名称";
inline constexpr char kNameInputCancel[] = "取消";
inline constexpr char kNameInputConfirm[] = "确定";

// Leading and trailing white space removed (Unicode blanks too).
std::string trimName(const std::string& text);

core::Task<std::optional<std::string>> showNameInputDialog(Gtk::Widget& context, std::string title,
                                                           std::string hint = kNameInputDefaultHint,
                                                           std::string initialText = "");

}  // namespace composer
