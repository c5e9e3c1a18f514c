// One place of the home frame that shows one page at a time: the tab page, the cover, the
// end drawer. Leaving a page drops it, unless it was registered as kept: then it waits,
// taken out of the frame, in the session's kept pages for its next visit. The session
// reset discards those, so a kept page never crosses a sign-out. Main loop only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/home/home_registry.h"
#include "core/state/holder.h"
#include "core/state/provider.h"

namespace app {

struct HomePage {
  std::unique_ptr<Gtk::Widget> widget;
  PageLifetime lifetime = PageLifetime::dropOnLeave;
};

// Kept pages that no frame shows now, by place key.
class KeptPages : public core::HolderBase {
 public:
  KeptPages() = default;
  ~KeptPages() override;
  // After dispose the page is dropped instead.
  void put(const std::string& key, std::unique_ptr<Gtk::Widget> page);
  std::unique_ptr<Gtk::Widget> take(const std::string& key);

 protected:
  void disposeImpl() override;

 private:
  std::map<std::string, std::unique_ptr<Gtk::Widget>> pages_;
};

extern const core::Provider<KeptPages> homeKeptPagesProvider;

// Deletes a page that is out of the frame once this loop turn is over: leaving often runs
// inside one of the page's own handlers (a cover's close button).
void dropPageLater(std::unique_ptr<Gtk::Widget> page);

class PageSlot {
 public:
  using Place = std::function<void(Gtk::Widget&)>;
  // attach puts a page into the frame, detach takes it out again.
  PageSlot(core::Container& container, Place attach, Place detach);
  ~PageSlot();
  PageSlot(const PageSlot&) = delete;
  PageSlot& operator=(const PageSlot&) = delete;

  // Leaves the page shown and shows the one of `key`: the kept one if it waits, else what
  // `build` makes (nothing for a null widget).
  Gtk::Widget* show(const std::string& key, const std::function<HomePage()>& build);
  void leave();

  Gtk::Widget* page() const { return page_.get(); }
  const std::string& key() const { return key_; }

 private:
  // The kept pages of the session this frame started in.
  std::shared_ptr<KeptPages> kept_;
  Place attach_, detach_;
  std::unique_ptr<Gtk::Widget> page_;
  PageLifetime lifetime_ = PageLifetime::dropOnLeave;
  std::string key_;
};

}  // namespace app
