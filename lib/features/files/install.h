#pragma once

#include <memory>
#include <string>

namespace Gtk {
class Widget;
}
namespace core {
class Container;
}
namespace ui {
class DialogRoute;
}

namespace files {

// The video page of an address over the window of `context`; its "保存" downloads the video.
std::shared_ptr<ui::DialogRoute> openVideoViewer(core::Container& container, Gtk::Widget& context,
                                                 const std::string& url);

// The files feature's part of the start-up: its sign-out reset, the file and image taps of
// the message bubbles and the image viewer's save menu.
void install();

// The downloads of the message menus (下载视频, 保存图片, the share list's file tap).
void installMessageMenuDownloads();

}  // namespace files
