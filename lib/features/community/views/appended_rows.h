// Keeps a ui::LazyList in step with a paged list shown as: `lead` fixed rows, the items,
// then an optional tail strip. A page appended inserts only its rows, so the rows on screen
// stay bound; a replaced list (a first page, a new search) binds again from scratch.
#pragma once

#include <cstddef>

namespace ui {
class LazyList;
}

namespace community {

class AppendedRows {
 public:
  // `replacements`: the list's count of replaced pages; a change of it resets the rows.
  void sync(ui::LazyList& list, unsigned replacements, std::size_t lead, std::size_t items,
            bool tail);

 private:
  bool synced_ = false;
  unsigned replacements_ = 0;
  std::size_t lead_ = 0;
  std::size_t items_ = 0;
  bool tail_ = false;
};

}  // namespace community
