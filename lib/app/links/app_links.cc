#include "app/links/app_links.h"

#include <memory>
#include <optional>
#include <utility>

#include "core/state/listener_list.h"

namespace app {

namespace {

struct IncomingLinks {
  std::shared_ptr<core::detail::ListenerList<std::string>> listeners =
      std::make_shared<core::detail::ListenerList<std::string>>();
  std::optional<std::string> startLink;
};

IncomingLinks& incoming() {
  static IncomingLinks links;
  return links;
}

}  // namespace

core::Subscription watchIncomingLinks(std::function<void(const std::string& uri)> fn) {
  auto& links = incoming();
  if (links.startLink) {
    std::string start = std::exchange(links.startLink, std::nullopt).value();
    fn(start);
  }
  return links.listeners->add(std::move(fn));
}

}  // namespace app
