#include "features/files/install.h"

#include "app/menus/context_menu_region.h"
#include "app/neighbours/network_info.h"
#include "app/app_container.h"
#include "app/nav/session_reset.h"
#include "app/startup/platform_slots.h"
#include "core/channels/video_player.h"
#include "core/state/container.h"
#include "features/agent_cards/views/a2ui_media.h"
#include "features/chat/message_menu_media_actions.h"
#include "features/chat/views/bubble_slots.h"
#include "features/chat/views/row_slots.h"
#include "features/chat/views/video_viewer_page.h"
#include "features/files/chat_download.h"
#include "features/files/download_controller.h"
#include "features/files/gallery.h"
#include "features/files/image_save.h"
#include "features/files/media_thumbnails.h"
#include "features/files/video_download.h"
#include "features/files/views/card_media_player.h"
#include "features/files/views/image_gallery_page.h"
#include "features/files/views/network_info_page.h"
#include "ui/images/image_viewer.h"

namespace files {

namespace {

// A download still running belongs to the account that started it: it is stopped before its
// bookkeeping goes, so no late progress reaches the next session's maps.
void resetDownloadsOnSignOut(core::Container& c) {
  if (c.contains(downloadControllerProvider.name())) {
    auto controller = c.get(downloadControllerProvider);
    if (const auto& token = controller->chatCancelToken()) token->cancel(kDownloadCancelled);
    controller->cancelAllDiskDownloads();
  }
  c.discard(downloadControllerProvider);
  c.discard(chatDownloadProgressProvider);
  c.discard(diskDownloadProgressProvider);
}

// The viewer's picture inside the right-click menu with "保存图片".
Gtk::Widget* withSaveMenu(Gtk::Widget* picture, const std::string& source, bool localFile) {
  auto* region = Gtk::make_managed<app::ContextMenuRegion>();
  region->add(*picture);
  region->setItems({app::ContextMenuItem::entry(kSaveImageTitle, [source, localFile] {
    saveViewedImage(source, localFile).detach();
  })});
  return region;
}

}  // namespace

void installMessageMenuDownloads() {
  auto& slots = chat::mediaMenuSlots();
  slots.downloadVideo = &downloadVideo;
  slots.saveImage = &saveMessageImage;
  slots.downloadChatFile = [](core::Container& container, Gtk::Widget& context,
                              const std::string& chatId, const core::MessageItem& message) {
    downloadChatFile(container, context, fileTapOf(container, chatId, message)).detach();
  };
}

std::shared_ptr<ui::DialogRoute> openVideoViewer(core::Container& container, Gtk::Widget& context,
                                                 const std::string& url) {
  return chat::openVideoViewerPage(context, createVideoController(url), [&container, url] {
    downloadVideo(container, url, videoFileNameOf(url), "").detach();
  });
}

void install() {
  app::addSessionResetStep(app::SessionResetStage::downloadProgress, &resetDownloadsOnSignOut);
  app::addSessionResetStep(app::SessionResetStage::galleries,
                           [](core::Container& c) { c.discard(galleryProvider); });
  ui::setImageViewerMenu(&withSaveMenu);
  chat::bubbleSlots().onFileTap = [](core::Container& container, Gtk::Widget& bubble,
                                     const std::string& chatId, const core::MessageItem& message) {
    onFileTap(container, bubble, fileTapOf(container, chatId, message));
  };
  chat::bubbleSlots().openImageGallery = [](core::Container& container, Gtk::Widget& bubble,
                                            const std::string& chatId, proto::ChatType chatType,
                                            const core::MessageItem& message) {
    openImageGallery(container, bubble, message, chatId, chatType);
  };
  chat::bubbleSlots().imageThumbnail = &buildImageThumbnail;
  installMessageMenuDownloads();
  chat::rowSlots().openVideoViewer = [](Gtk::Widget& context, const std::string& url) {
    openVideoViewer(app::appContainer(), context, url);
  };
  // The video back end is the runner's video-player plugin: its events are heard from now.
  app::setVideoBackendRegistrar([](const std::vector<std::string>&) { core::attachVideoPlayer(); });
  chat::bubbleSlots().videoThumbnail = &buildVideoThumbnail;
  agent_cards::cardMediaSlot() = &buildCardMediaPlayer;
  app::networkInfoSlot().open = [](Gtk::Window* parent, core::Container&) {
    if (parent) openNetworkInfoDialog(*parent);
  };
}

}  // namespace files
