// HeightChangeReporter: a box around one child that reports each change of the child's
// allocated height (new - old). The first layout only records. With a key, a change is
// reported only in a layout where the key differs from the previous layout's key.
#pragma once

#include <gtkmm/bin.h>

#include <functional>
#include <optional>

namespace ui {

class HeightChangeReporter : public Gtk::Bin {
 public:
  explicit HeightChangeReporter(std::function<void(double delta)> onHeightChanged);

  void setKey(std::optional<int> key) { key_ = key; }
  std::optional<int> key() const { return key_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::function<void(double)> onHeightChanged_;
  std::optional<int> key_;
  std::optional<int> previousHeight_;
  std::optional<int> previousKey_;
};

}  // namespace ui
