#include "features/files/install.h"

#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/files/download_controller.h"

namespace files {

namespace {

// A download still running belongs to the account that started it: it is stopped before its
// bookkeeping goes, so no late progress reaches the next session's maps.
void resetDownloadsOnSignOut(core::Container& c) {
  if (c.contains(downloadControllerProvider.name())) {
    auto controller = c.get(downloadControllerProvider);
    if (const auto& token = controller->chatCancelToken()) token->cancel(kDownloadCancelled);
    if (const auto& token = controller->diskCancelToken()) token->cancel(kDownloadCancelled);
  }
  c.discard(downloadControllerProvider);
  c.discard(chatDownloadProgressProvider);
  c.discard(diskDownloadProgressProvider);
}

}  // namespace

void install() { app::addSessionResetStep(app::SessionResetStage::downloadProgress, &resetDownloadsOnSignOut); }

}  // namespace files
