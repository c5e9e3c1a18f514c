#include "ui/text/link_handler.h"

#include "core/log/log.h"

namespace ui {

namespace {
LinkHandler& handler() {
  static LinkHandler h;
  return h;
}
}  // namespace

void setLinkHandler(LinkHandler h) { handler() = std::move(h); }

void openLinkHook(const std::string& url) {
  if (handler()) {
    handler()(url);
  } else {
    core::appLog("link tapped without a link handler: " + url);
  }
}

}  // namespace ui
