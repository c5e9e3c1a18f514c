/*
 * Shows a chat's images as a full-window overlay and loads more of them when the user pages past
 * either end. openImageGallery fills the chat's gallery list from loaded messages, and
 * showImageGallery pushes the page as a dialog. The page, its pager and its coroutines all read
 * that one list through gallery_, and a listener passes changes of its length on to the pager.
 * Clicks and arrow keys both end in next() or previous(), which slide within the list or spawn a
 * load at its edge. paging_ is the shared flag that keeps a second step from starting while a load
 * is awaited.
 */
#include "features/files/views/image_gallery_page.h"

#include <gdk/gdkkeysyms.h>

#include "app/toast/toast.h"
#include "core/models/message_item.h"
#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/chat/message_media.h"
#include "features/files/gallery.h"
#include "features/files/views/gallery_pager.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/images/image_viewer.h"
#include "ui/images/zoomable_image.h"
#include "ui/theme/theme_css.h"

namespace files {

namespace {

constexpr int kGalleryArrowMargin = 10;
constexpr int kGalleryCloseMargin = 16;

// The radius of 22px is half the 44px minimum size, which makes an arrow at that size a circle.
void addGalleryCss() {
  ui::addThemeCss("files-gallery", [](const ui::AppPalette&) {
    return ".gallery-arrow { min-width: 44px; min-height: 44px; padding: 0; border: none;"
           " border-radius: 22px; background: rgba(255,255,255,0.16); box-shadow: none;"
           " color: white; }\n"
           ".gallery-arrow:hover { background: rgba(255,255,255,0.28); }\n"
           ".gallery-arrow image { color: white; }\n";
  });
}

void setUpArrow(Gtk::Button& button, const char* icon, const char* name, Gtk::Align side) {
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  button.set_tooltip_text(name);
  button.get_style_context()->add_class("gallery-arrow");
  button.set_halign(side);
  button.set_valign(Gtk::ALIGN_CENTER);
  button.set_margin_start(kGalleryArrowMargin);
  button.set_margin_end(kGalleryArrowMargin);
  // Without focus of their own the arrows leave it on the page after a click, so Left and Right go
  // on reaching on_key_press_event.
  button.set_can_focus(false);
}

}  // namespace

// gallery_ is looked up with the member chatId_, not the parameter, which has been moved from by
// then; this relies on chatId_ being declared before gallery_.
ImageGalleryPage::ImageGalleryPage(core::Container& container, int initialIndex,
                                   std::string chatId, proto::ChatType chatType,
                                   std::function<void()> close)
    : container_(container),
      chatId_(std::move(chatId)),
      chatType_(chatType),
      close_(std::move(close)),
      gallery_(container.get(galleryProvider, chatId_)) {
  addGalleryCss();
  get_style_context()->add_class("image-gallery");
  set_can_focus(true);
  // Both callbacks index the live list without a bounds check, so the pager may only ask for
  // indexes below the list's current size.
  pager_ = Gtk::make_managed<GalleryPager>(
      [this](int i) { return gallery_->state()[static_cast<std::size_t>(i)].msgId; },
      [this](int i) { return buildPage(i); });
  add(*pager_);
  pager_->setCount(static_cast<int>(gallery_->state().size()), initialIndex);

  setUpArrow(back_, "go-previous-symbolic", "上一张", Gtk::ALIGN_START);
  setUpArrow(forward_, "go-next-symbolic", "下一张", Gtk::ALIGN_END);
  back_.signal_clicked().connect([this] { previous(); });
  forward_.signal_clicked().connect([this] { next(); });
  add_overlay(back_);
  add_overlay(forward_);
  auto* chip = Gtk::make_managed<ui::CloseChip>(close_);
  chip->set_tooltip_text("关闭");
  chip->set_halign(Gtk::ALIGN_END);
  chip->set_valign(Gtk::ALIGN_START);
  chip->set_margin_top(kGalleryCloseMargin);
  chip->set_margin_end(kGalleryCloseMargin);
  add_overlay(*chip);
  showList();
  // Connected after the pager and arrows exist, because showList touches all three.
  listening_ = gallery_->listen([this](const GalleryList&) { showList(); });
  show_all();
}

ImageGalleryPage::~ImageGalleryPage() = default;

int ImageGalleryPage::page() const { return pager_->page(); }

// Brings the pager's count in line with the list. The shown page number is handed back unchanged,
// so when images are added in front the same number means another image until previousFromFirst
// jumps.
void ImageGalleryPage::showList() {
  const int n = static_cast<int>(gallery_->state().size());
  if (n != pager_->count()) pager_->setCount(n, pager_->page());
  const bool any = n > 0;
  back_.set_visible(any);
  forward_.set_visible(any);
}

// Called by the pager for a page it is about to hold. The message's own URL decides where the
// picture comes from, and whether this device sent it decides if a local file is acceptable.
Gtk::Widget* ImageGalleryPage::buildPage(int index) {
  const core::MessageItem& item = gallery_->state()[static_cast<std::size_t>(index)];
  const std::string& url = item.content.imageurl();
  // Only an image this device sent may name a file of this device.
  const bool sentHere =
      container_.get(chat::messageListProvider, chatId_)->sentFromThisDevice(item.msgId);
  const chat::MediaSource source = chat::mediaSourceOf(url, sentHere);
  ui::ZoomableImageOptions options;
  // An address that is not accepted becomes an empty source, yet a page is still built so that
  // page numbers keep matching list indexes.
  options.source = source == chat::MediaSource::none ? std::string() : url;
  options.allowLocalFile = source == chat::MediaSource::localFile;
  auto* image = Gtk::make_managed<ui::ZoomableImage>(std::move(options));
  image->onTap = close_;
  return image;
}

// With 5 images, page 3 slides to 4, while page 4 is the last and starts a load instead. An empty
// list or a running load makes the call do nothing.
void ImageGalleryPage::next() {
  const int n = static_cast<int>(gallery_->state().size());
  if (n == 0 || paging_) return;
  if (pager_->page() < n - 1) {
    pager_->slideTo(pager_->page() + 1);
    return;
  }
  // The task belongs to tasks_, the member declared last and so destroyed first, while the pager
  // pointer and gallery_ still exist.
  tasks_.spawn(nextFromLast());
}

void ImageGalleryPage::previous() {
  if (gallery_->state().empty() || paging_) return;
  if (pager_->page() > 0) {
    pager_->slideTo(pager_->page() - 1);
    return;
  }
  tasks_.spawn(previousFromFirst());
}

core::Task<void> ImageGalleryPage::nextFromLast() {
  paging_ = true;
  auto load = gallery_->loadNewerImages(chatType_);
  const bool more = co_await std::move(load);
  paging_ = false;
  if (more) {
    // The page is read again after the wait. The step needs the pager's count to have grown, which
    // happens through the listener and showList.
    pager_->slideTo(pager_->page() + 1);
  } else {
    app::showToast(kNoMoreImages);
  }
}

core::Task<void> ImageGalleryPage::previousFromFirst() {
  paging_ = true;
  // Copied, not referenced, since the load may change the list while this coroutine is suspended.
  const std::string firstId = gallery_->state().front().msgId;
  auto load = gallery_->loadOlderImages(chatType_);
  const int at = co_await std::move(load);
  paging_ = false;
  if (at != 0) {
    // For example, a result of 20 shows page 19, the image just before index 20. A jump is used
    // because the indexes have shifted under the shown page.
    pager_->jumpTo(at - 1);
  } else {
    // The list may have changed under the shown page: keep showing the former first.
    pager_->jumpTo(gallery_->indexOfGalleryItem(firstId));
    app::showToast(kNoMoreImages);
  }
}

// Returning true ends the handling of Left and Right here, even when paging_ makes the step a
// no-op. Other keys go to the base class.
bool ImageGalleryPage::on_key_press_event(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Left) {
    previous();
    return true;
  }
  if (event->keyval == GDK_KEY_Right) {
    next();
    return true;
  }
  return Gtk::Overlay::on_key_press_event(event);
}

std::shared_ptr<ui::DialogRoute> showImageGallery(Gtk::Widget& context,
                                                   core::Container& container, int index,
                                                   const std::string& chatId,
                                                   proto::ChatType chatType) {
  ui::ModalOptions options;
  options.fullWindow = true;
  options.barrierColor = ui::kViewerBackdrop;
  return ui::pushDialog(
      context,
      [&](ui::DialogRoute& route) -> Gtk::Widget* {
        // The builder captures this function's parameters by reference, so it is valid only during
        // this call; the page takes its own copy of chatId.
        auto* page = Gtk::make_managed<ImageGalleryPage>(container, index, chatId, chatType,
                                                         ui::popWith(route));
        // Focus is taken on mapping, once the page is in a window, so that the arrow keys work
        // without a first click.
        page->signal_map().connect([page] { page->grab_focus(); });
        return page;
      },
      options);
}

std::shared_ptr<ui::DialogRoute> openImageGallery(core::Container& container,
                                                   Gtk::Widget& context,
                                                   const core::MessageItem& message,
                                                   const std::string& chatId,
                                                   proto::ChatType chatType) {
  GalleryList images;
  const chat::MessageList& held = container.get(chat::messageListProvider, chatId)->messages();
  // Held newest first: walked from the last to the first, the images come oldest first.
  for (std::size_t i = held.size(); i-- > 0;) {
    // The index counts down from size - 1 to 0 and an empty list skips the loop. Held messages c,
    // b, a with b recalled give images a, c.
    const chat::MessageRef& m = held[i];
    if (m->contentType == proto::CONTENT_TYPE_IMAGE && m->isRecall == 0) images.push_back(*m);
  }
  auto gallery = container.get(galleryProvider, chatId);
  // Seeding comes before the index lookup, since the index must refer to the list the page will
  // show.
  gallery->seed(std::move(images));
  return showImageGallery(context, container, gallery->indexOfGalleryItem(message.msgId), chatId,
                          chatType);
}

}  // namespace files
