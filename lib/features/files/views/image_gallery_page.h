// ImageGalleryPage: the chat's images over the whole window, one per page (zoomable), with
// a close chip and arrows to the previous and next image; at either end the arrows ask the
// service for more images of the chat. openImageGallery seeds the chat's gallery list from
// the loaded messages and opens the page at the tapped image.
//
//   files::openImageGallery(container, bubble, message, chatId, proto::CT_GROUP);
//
// Escape, the chip or a tap on the picture closes it; Left and Right page. Main loop only.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <string>

#include "core/async/task_scope.h"
#include "core/proto/enums.pb.h"
#include "core/state/subscription.h"

namespace core {
class Container;
struct MessageItem;
}  // namespace core

namespace ui {
class DialogRoute;
}

namespace files {

class GalleryNotifier;
class GalleryPager;

inline constexpr const char* kNoMoreImages = "没有更多";

class ImageGalleryPage : public Gtk::Overlay {
 public:
  ImageGalleryPage(core::Container& container, int initialIndex, std::string chatId,
                   proto::ChatType chatType, std::function<void()> close);
  ~ImageGalleryPage() override;

  // The arrows.
  void next();
  void previous();

  int page() const;
  GalleryPager& pager() { return *pager_; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  core::Task<void> nextFromLast();
  core::Task<void> previousFromFirst();
  Gtk::Widget* buildPage(int index);
  void showList();

  core::Container& container_;
  std::string chatId_;
  proto::ChatType chatType_;
  std::function<void()> close_;
  std::shared_ptr<GalleryNotifier> gallery_;
  GalleryPager* pager_ = nullptr;
  Gtk::Button back_;
  Gtk::Button forward_;
  bool paging_ = false;
  core::Subscription listening_;
  core::TaskScope tasks_;
};

// Pushes the gallery of the chat over the window of `context`, without an animation.
std::shared_ptr<ui::DialogRoute> showImageGallery(Gtk::Widget& context,
                                                   core::Container& container, int index,
                                                   const std::string& chatId,
                                                   proto::ChatType chatType);

// The chat's loaded, not recalled image messages, oldest first, into its gallery list, then
// the gallery at the tapped message (0 when the list lacks it).
std::shared_ptr<ui::DialogRoute> openImageGallery(core::Container& container,
                                                   Gtk::Widget& context,
                                                   const core::MessageItem& message,
                                                   const std::string& chatId,
                                                   proto::ChatType chatType);

}  // namespace files
