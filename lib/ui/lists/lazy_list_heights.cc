/*
 * Turns row indices into offsets and back while some heights are still unknown. Edits lower
 * validUpTo_, and the const queries sum forward from there when asked. Positions given to the
 * edits are not checked and must fit the current rows.
 */
#include "ui/lists/lazy_list_heights.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Counted for rows not yet measured before any row was measured.
constexpr int kFirstEstimate = 48;
}  // namespace

LazyListHeights::LazyListHeights(int fixedEstimate)
    : fixed_(std::max(0, fixedEstimate)), estimate_(fixed_ > 0 ? fixed_ : kFirstEstimate) {}

void LazyListHeights::reset(int count) {
  heights_.assign(std::max(0, count), -1);
  measuredSum_ = 0.0;
  measuredCount_ = 0;
  prefix_.resize(heights_.size() + 1);
  invalidateFrom(0);
  updateEstimate();
}

// New rows are unmeasured, so the average stays as it is; prefix_[at] depends on earlier rows
// alone and stays right.
void LazyListHeights::insert(int at, int count) {
  heights_.insert(heights_.begin() + at, count, -1);
  prefix_.resize(heights_.size() + 1);
  invalidateFrom(at);
}

void LazyListHeights::erase(int at, int count) {
  for (int i = at; i < at + count; ++i) {
    if (heights_[i] < 0) continue;
    measuredSum_ -= heights_[i];
    --measuredCount_;
  }
  heights_.erase(heights_.begin() + at, heights_.begin() + at + count);
  prefix_.resize(heights_.size() + 1);
  invalidateFrom(at);
  updateEstimate();
}

void LazyListHeights::move(int from, int to) {
  const int h = heights_[from];
  heights_.erase(heights_.begin() + from);
  heights_.insert(heights_.begin() + to, h);
  invalidateFrom(std::min(from, to));
}

bool LazyListHeights::setMeasured(int index, int height) {
  height = std::max(0, height);
  // Read before the write: a row estimated at 48 and measured at 48 returns false and keeps its
  // offset, yet now counts in the average.
  const int before = this->height(index);
  if (heights_[index] >= 0) {
    measuredSum_ -= heights_[index];
  } else {
    ++measuredCount_;
  }
  heights_[index] = height;
  measuredSum_ += height;
  if (height != before) invalidateFrom(index);
  updateEstimate();
  return height != before;
}

int LazyListHeights::height(int index) const {
  return heights_[index] >= 0 ? heights_[index] : estimate_;
}

double LazyListHeights::start(int index) const {
  index = std::clamp(index, 0, count());
  ensure(index);
  return prefix_[index];
}

int LazyListHeights::indexAt(double offset) const {
  if (heights_.empty()) return -1;
  ensure(count());
  // The first start beyond the offset, less one: two rows of 48 start at 0 and 48 and end at 96,
  // so offset 48 gives row 1, and 96 gives 2, clamped to 1.
  const auto it = std::upper_bound(prefix_.begin(), prefix_.end(), offset);
  const int index = static_cast<int>(it - prefix_.begin()) - 1;
  return std::clamp(index, 0, count() - 1);
}

void LazyListHeights::ensure(int upTo) const {
  for (int i = validUpTo_; i < upTo; ++i) prefix_[i + 1] = prefix_[i] + height(i);
  validUpTo_ = std::max(validUpTo_, upTo);
}

void LazyListHeights::invalidateFrom(int index) const { validUpTo_ = std::min(validUpTo_, index); }

void LazyListHeights::updateEstimate() {
  if (fixed_ > 0) return;
  const int estimate = measuredCount_ > 0
                           ? static_cast<int>(std::lround(measuredSum_ / measuredCount_))
                           : kFirstEstimate;
  // Measured heights 40 and 60 make the estimate 50; a new estimate shifts unmeasured rows
  // anywhere, so all sums are dropped.
  if (estimate == estimate_) return;
  estimate_ = estimate;
  invalidateFrom(0);
}

}  // namespace ui
