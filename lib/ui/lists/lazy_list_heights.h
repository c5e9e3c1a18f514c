// Row heights of a LazyList: measured heights where known, an estimate for the rest, and
// the cumulative offsets over them for binary search. The offsets are rebuilt lazily from
// the first changed row, so a burst of inserts at 0 costs one pass over the rows.
#pragma once

#include <vector>

namespace ui {

class LazyListHeights {
 public:
  // `fixedEstimate` > 0: the height counted for rows not yet measured; 0: the average of
  // the measured rows.
  explicit LazyListHeights(int fixedEstimate = 0);

  int count() const { return static_cast<int>(heights_.size()); }
  void reset(int count);
  void insert(int at, int count);
  void erase(int at, int count);
  void move(int from, int to);

  // Records a measurement; returns whether the height counted for the row changed.
  bool setMeasured(int index, int height);
  bool measured(int index) const { return heights_[index] >= 0; }
  int height(int index) const;
  int estimate() const { return estimate_; }

  // Offset of the row's start edge; start(count()) is the total.
  double start(int index) const;
  double total() const { return start(count()); }
  // The row covering `offset`, clamped to the rows; -1 without rows.
  int indexAt(double offset) const;

 private:
  // Offsets are summed only as far as asked: rows measured one by one from the start edge
  // cost one step each.
  void ensure(int upTo) const;
  void invalidateFrom(int index) const;
  void updateEstimate();

  int fixed_;
  int estimate_;
  std::vector<int> heights_;  // measured height, or -1
  double measuredSum_ = 0.0;
  int measuredCount_ = 0;
  mutable std::vector<double> prefix_{0.0};  // prefix_[i] = start of row i
  mutable int validUpTo_ = 0;                // prefix_[0 .. validUpTo_] are right
};

}  // namespace ui
