// The live " 字" count of a text buffer, kept up to date edit by edit: only the stretch
// around the edit is counted again, between the nearest places where a cluster break
// cannot depend on the other side, so a key in a long post costs a few characters' count
// instead of the whole text's. Main loop only.
#pragma once

#include <gtkmm/textbuffer.h>

#include <cstddef>
#include <functional>

namespace community {

class EditorWordCounter {
 public:
  // `onChange` runs after every change of the buffer, with the count already updated.
  EditorWordCounter(Glib::RefPtr<Gtk::TextBuffer> buffer, std::function<void()> onChange);
  ~EditorWordCounter();
  EditorWordCounter(const EditorWordCounter&) = delete;
  EditorWordCounter& operator=(const EditorWordCounter&) = delete;

  std::size_t count() const { return count_; }

 private:
  void beforeEdit(const Gtk::TextIter& start, const Gtk::TextIter& end);
  void afterEdit();
  std::size_t countBetween(const Gtk::TextIter& start, const Gtk::TextIter& end) const;

  Glib::RefPtr<Gtk::TextBuffer> buffer_;
  std::function<void()> onChange_;
  // The stretch being edited, as marks so that the edit moves them along.
  Glib::RefPtr<Gtk::TextMark> from_;
  Glib::RefPtr<Gtk::TextMark> to_;
  std::size_t count_ = 0;
  std::size_t stretchBefore_ = 0;
  bool pending_ = false;
  std::vector<sigc::connection> connections_;
};

}  // namespace community
