// The chat message list in a real window: rows of a fixed height from an injected builder
// (counted), or the real message rows; frames waited for on the list's frame clock, row
// positions read on screen.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/models/message_item.h"
#include "core/state/container.h"
#include "features/chat/chat_scroll.h"
#include "features/chat/message_list.h"
#include "features/chat/views/chat_message_list.h"
#include "features/conversations/current_chat.h"
#include "tests/support/loop.h"
#include "ui/lists/lazy_list.h"

namespace listviewtest {

inline constexpr int kRowHeight = 50;
inline constexpr int kWidth = 420;
inline constexpr int kHeight = 600;

inline core::MessageItem textItem(const std::string& msgId, std::int64_t sequence) {
  core::MessageItem m;
  m.msgId = msgId;
  m.sequence = sequence;
  m.contentType = proto::CONTENT_TYPE_TEXT;
  m.content.set_text("消息 " + msgId);
  m.position = "left";
  return m;
}

// Items m<from> .. m<from - count + 1>, newest first.
inline std::vector<core::MessageItem> numbered(std::int64_t from, int count) {
  std::vector<core::MessageItem> items;
  // Counts down from `from`: numbered(200, 30) gives m200 to m171. A count above `from` would run
  // on to m0 and negative sequences.
  for (int i = 0; i < count; ++i)
    items.push_back(textItem("m" + std::to_string(from - i), from - i));
  return items;
}

// Owns the window and the list but only borrows the container, which must outlive it. Tests change
// the container's state, then call frame(), settle() or scrollTo() so the list catches up before
// positions are read.
class ListWindow {
 public:
  enum class Rows { fixed, real };

  explicit ListWindow(core::Container& container, Rows rows = Rows::fixed) : window_(initGtkmm()) {
    window_.set_default_size(kWidth, kHeight);
    chat::MessageRowBuilder fixed = [this](core::Container&, const core::MessageItem& item,
                                           int) -> Gtk::Widget* {
      // Counts fixed rows only: with Rows::real this builder is not passed on and built() stays 0.
      ++built_;
      auto* row = Gtk::make_managed<Gtk::Label>(item.msgId);
      row->set_size_request(-1, kRowHeight);
      return row;
    };
    view_ =
        std::make_unique<chat::ChatMessageList>(container, rows == Rows::fixed ? fixed : nullptr);
    window_.add(*view_);
    window_.show_all();
    // Needed before frame(), which reaches the scroll controller through this pointer.
    container_ = &container;
    // GTK widgets have a 1-pixel allocation until their first layout, so a greater height means
    // the list was laid out. EXPECT, because the return inside ASSERT does not compile in a
    // constructor.
    EXPECT_TRUE(testsupport::runLoopUntil(
        [&] { return view_->get_mapped() && view_->list().get_allocated_height() > 1; }));
    frame();
  }
  ~ListWindow() {
    // Detaches the view before it is deleted; the drain then runs what the teardown queued while
    // the window still exists.
    window_.remove();
    view_.reset();
    testsupport::drainLoop();
  }

  chat::ChatMessageList& view() { return *view_; }
  ui::LazyList& list() { return view_->list(); }
  chat::ChatScrollControllerRef controller() {
    return container_->get(chat::chatScrollControllerProvider)->get();
  }
  int built() const { return built_; }

  // Waits for the list's next frame and lets what it started run.
  void frame() {
    bool done = false;
    controller()->afterNextFrame([&] { done = true; });
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return done; }));
    testsupport::drainLoop();
  }
  void settle() {
    frame();
    frame();
  }
  void scrollTo(double offset) {
    // Offset 0 is the newest end and larger values go towards older messages: 1000 moves past 20
    // fixed rows.
    controller()->jumpTo(offset);
    settle();
  }

  // The row of `msgId` on screen: its top in the scrolled window's coordinates.
  std::optional<int> rowTop(const std::string& msgId) {
    const auto& messages = view_->model().messages();
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (messages[i]->msgId != msgId) continue;
      Gtk::Widget* row = list().rowWidget(static_cast<int>(i));
      if (!row || !row->get_mapped()) return std::nullopt;
      int x = 0, y = 0;
      // Negative for a row cut by the upper edge. At offset 0 in a 600-pixel viewport the newest
      // fixed row gives 550.
      if (!row->translate_coordinates(view_->scroller(), 0, 0, x, y)) return std::nullopt;
      return y;
    }
    return std::nullopt;
  }
  int viewportHeight() { return view_->scroller().get_allocated_height(); }

 private:
  // Called from window_'s initializer, since gtkmm must be initialised before the first widget is
  // constructed.
  static Gtk::WindowType initGtkmm() {
    Gtk::Main::init_gtkmm_internals();
    return Gtk::WINDOW_TOPLEVEL;
  }

  Gtk::Window window_;
  std::unique_ptr<chat::ChatMessageList> view_;
  core::Container* container_ = nullptr;
  int built_ = 0;
};

}  // namespace listviewtest
