/*
 * Compares the new row counts with those of the last call and tells the list which rows came, went
 * or changed.
 */
#include "features/community/views/appended_rows.h"

#include "ui/lists/lazy_list.h"

namespace community {

void AppendedRows::sync(ui::LazyList& list, unsigned replacements, std::size_t lead,
                        std::size_t items, bool tail) {
  const auto at = [](std::size_t i) { return static_cast<int>(i); };
  if (!synced_ || replacements != replacements_ || lead != lead_ || items < items_) {
    list.standBy();
    list.reset();
  } else {
    if (lead > 0) list.changed(0, at(lead));
    // The old tail goes first, at its old place: with lead 1 and items growing from 20 to 40, row
    // 21 is removed, 20 rows enter at 21 and the tail returns at 41.
    if (tail_ && (items != items_ || !tail)) list.removed(at(lead + items_), 1);
    if (items > items_) list.inserted(at(lead + items_), at(items - items_));
    if (tail && (items != items_ || !tail_)) list.inserted(at(lead + items), 1);
    else if (tail) list.changed(at(lead + items), 1);
  }
  synced_ = true;
  replacements_ = replacements;
  lead_ = lead;
  items_ = items;
  tail_ = tail;
}

}  // namespace community
