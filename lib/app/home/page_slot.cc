#include "app/home/page_slot.h"

#include <glibmm/main.h>
#include <gtkmm/widget.h>

#include <utility>

#include "core/state/container.h"

namespace app {

const core::Provider<KeptPages> homeKeptPagesProvider{
    "homeKeptPagesProvider", [](core::Container&) { return core::makeHolder<KeptPages>(); }};

void dropPageLater(std::unique_ptr<Gtk::Widget> page) {
  if (!page) return;
  Gtk::Widget* raw = page.release();
  Glib::signal_idle().connect_once([raw] { delete raw; });
}

KeptPages::~KeptPages() = default;

void KeptPages::put(const std::string& key, std::unique_ptr<Gtk::Widget> page) {
  if (disposed()) {
    dropPageLater(std::move(page));
    return;
  }
  pages_[key] = std::move(page);
}

std::unique_ptr<Gtk::Widget> KeptPages::take(const std::string& key) {
  auto at = pages_.find(key);
  if (at == pages_.end()) return nullptr;
  std::unique_ptr<Gtk::Widget> page = std::move(at->second);
  pages_.erase(at);
  return page;
}

// Waiting pages are out of every window, so none of their handlers can be running.
void KeptPages::disposeImpl() {
  auto taken = std::move(pages_);
  pages_.clear();
}

PageSlot::PageSlot(core::Container& container, Place attach, Place detach)
    : kept_(container.get(homeKeptPagesProvider)),
      attach_(std::move(attach)),
      detach_(std::move(detach)) {}

PageSlot::~PageSlot() { leave(); }

Gtk::Widget* PageSlot::show(const std::string& key, const std::function<HomePage()>& build) {
  leave();
  key_ = key;
  if (!kept_->disposed()) page_ = kept_->take(key);
  if (page_) {
    lifetime_ = PageLifetime::keep;
  } else {
    HomePage built = build();
    page_ = std::move(built.widget);
    lifetime_ = built.lifetime;
  }
  if (!page_) return nullptr;
  attach_(*page_);
  page_->show();
  return page_.get();
}

void PageSlot::leave() {
  if (!page_) return;
  detach_(*page_);
  if (lifetime_ == PageLifetime::keep) {
    kept_->put(key_, std::move(page_));
  } else {
    dropPageLater(std::move(page_));
  }
}

}  // namespace app
