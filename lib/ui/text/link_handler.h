// Where taps on links in the kit's text widgets go when a caller passes no handler of its
// own. The application installs its link opener here at start-up; until then taps only log.
//
//   ui::setLinkHandler([](const std::string& url) { app::openLink(url); });
//   ui::openLinkHook("https://example.com/a");
#pragma once

#include <functional>
#include <string>

namespace ui {

using LinkHandler = std::function<void(const std::string& url)>;

// Replaces the process-wide handler; an empty function restores the logging default.
void setLinkHandler(LinkHandler handler);
// Calls the current handler. Main loop only.
void openLinkHook(const std::string& url);

}  // namespace ui
