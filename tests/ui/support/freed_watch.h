// Whether a widget's GTK object is really gone (finalised), for tests of code that
// throws widgets away.
//
//   uitest::FreedWatch watch(*row);
//   rebuildTheList();
//   testsupport::drainLoop();
//   EXPECT_TRUE(watch.freed());
#pragma once

#include <glib-object.h>

namespace uitest {

class FreedWatch {
 public:
  template <typename W>
  explicit FreedWatch(W& widget) : object_(G_OBJECT(widget.gobj())) {
    g_object_weak_ref(object_, &FreedWatch::onFinalized, this);
  }
  ~FreedWatch() {
    if (!freed_) g_object_weak_unref(object_, &FreedWatch::onFinalized, this);
  }
  FreedWatch(const FreedWatch&) = delete;
  FreedWatch& operator=(const FreedWatch&) = delete;

  bool freed() const { return freed_; }

 private:
  static void onFinalized(gpointer self, GObject*) {
    static_cast<FreedWatch*>(self)->freed_ = true;
  }

  GObject* object_;
  bool freed_ = false;
};

}  // namespace uitest
