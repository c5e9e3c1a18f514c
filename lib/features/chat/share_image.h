// The share picture of selected messages: the preview's column (the capture boundary,
// allocated at its full height by its viewport, so rows out of view are drawn too) saved
// as one PNG in the downloads folder under a fresh compactUuid() + ".png".
//
//   saveBtn.signal_clicked().connect([&] { chat::saveShareImage(column).detach(); });
//
// The column is drawn at 4 device pixels a pixel, in bands of at most kShareImageBandRows
// rows, one band per UI-loop turn; a worker compresses each band while the next is drawn,
// so no turn draws the whole picture and memory holds two bands and the file's bytes. A
// column too tall for that ratio is drawn at a lower one (down to 1). Main loop only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/async/task.h"
#include "ui/theme/palette.h"

namespace Gtk {
class Widget;
}

namespace chat {

inline constexpr int kShareImageRatio = 4;
inline constexpr int kShareImageBandRows = 2048;
// The tallest picture kept to Cairo's image surface limit, which viewers share.
inline constexpr int kMaxShareImageHeight = 32767;
inline constexpr char kShareImageSaved[] = "保存成功，文件保存在下载目录";
inline constexpr char kShareImageFileError[] = "文件错误";

// The ratio for a column `height` pixels tall: kShareImageRatio, lowered by one until the
// picture is at most kMaxShareImageHeight tall; 0 when not even 1 fits.
int shareImageRatio(int height);

// The PNG of `boundary`'s whole allocation at `ratio` over `background`; none when the
// widget has no size, stops being shown on the way, or encoding fails (logged).
core::Task<std::optional<std::vector<std::uint8_t>>> captureSharePng(Gtk::Widget& boundary,
                                                                     int ratio,
                                                                     ui::Argb background);

// The preview's save: captures `boundary` (over the dialog's surface colour) and saves it;
// toasts kShareImageSaved, or kShareImageFileError when the picture cannot be made or
// written, for 2 s.
core::Task<void> saveShareImage(Gtk::Widget& boundary);

}  // namespace chat
