// The share picture's preview: a dismissible dialog 700 pixels wide with the title
// "消息分享图片预览", a save button and the selected messages drawn by
// MessageShareImageList; the button saves that list's whole column (saveShareImage) into
// the downloads folder. Main loop only.
//
//   chat::showShareImagePreview(barWidget, container);
#pragma once

#include <memory>

namespace Gtk {
class Widget;
}

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
}

namespace chat {

inline constexpr char kShareImagePreviewTitle[] = "消息分享图片预览";
inline constexpr char kShareImageSaveLabel[] = "保存图片";
inline constexpr int kShareImagePreviewWidth = 700;

// Opens the preview over the window of `context`; null (nothing opens) for an empty
// selection.
std::shared_ptr<ui::DialogRoute> showShareImagePreview(Gtk::Widget& context,
                                                       core::Container& container);

}  // namespace chat
