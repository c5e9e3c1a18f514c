// GalleryPager: a horizontal pager of full-size pages, one shown at a time, that holds only
// the shown page and its two neighbours (so only they load and decode their pictures) and
// slides between pages in 300 ms, ease-in-out. Pages are keyed, so a list that grows at
// either end keeps the pages it already built.
//
//   auto* pager = Gtk::make_managed<files::GalleryPager>(
//       [&](int i) { return items[i].msgId; }, [&](int i) { return buildPage(i); });
//   pager->setCount(items.size(), start);
//   pager->slideTo(pager->page() + 1);
#pragma once

#include <gtkmm/container.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "ui/common/animation.h"

namespace files {

inline constexpr std::chrono::milliseconds kGallerySlide{300};

class GalleryPager : public Gtk::Container {
 public:
  using KeyOf = std::function<std::string(int index)>;
  using Build = std::function<Gtk::Widget*(int index)>;  // a managed widget

  GalleryPager(KeyOf keyOf, Build build);
  ~GalleryPager() override;

  // The number of pages and the one shown (clamped); no animation.
  void setCount(int count, int page);
  int count() const { return count_; }
  int page() const { return page_; }
  // Moves to `page` at once, or sliding.
  void jumpTo(int page);
  void slideTo(int page);
  bool sliding() const { return slide_.running(); }

  // The widget of a page while it is held; null otherwise.
  Gtk::Widget* pageWidget(int index) const;
  int heldCount() const { return static_cast<int>(pages_.size()); }

 protected:
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_remove(Gtk::Widget* child) override;
  GType child_type_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_realize() override;
  void on_unrealize() override;

 private:
  // Builds the pages from..to (and their neighbours), drops the others.
  void holdPages(int from, int to);
  double position() const;

  KeyOf keyOf_;
  Build build_;
  int count_ = 0;
  int page_ = 0;
  int slideFrom_ = 0;
  struct Held {
    Gtk::Widget* widget = nullptr;
    int index = 0;
  };
  std::map<std::string, Held> pages_;
  ui::Tween slide_{kGallerySlide, ui::kEaseInOut};
  ui::FrameTicker ticker_{*this};
  Glib::RefPtr<Gdk::Window> window_;
};

}  // namespace files
