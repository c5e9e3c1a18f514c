// LazyList: a virtual list for long lists (conversations, messages, members, posts). It
// creates row widgets only for the rows on screen plus a margin, recycles rows that leave
// that range (a pool per row kind), caches measured heights (rows not yet measured count at
// an estimate) and finds the rows on screen by binary search over cumulative offsets.
//
// Put it in a Gtk::ScrolledWindow (it is scrollable itself, no viewport needed):
//
//   MyModel model;                                  // implements ui::LazyListModel
//   auto* list = Gtk::make_managed<ui::LazyList>(model);
//   scrolled.add(*list);
//   model.prepend(item); list->inserted(0, 1);      // tell the list after each change
//
// Offsets are measured from the list's start edge: the top, or in bottomUp mode the bottom
// (offset 0 = index 0 = the newest row, where the list starts).
//
// Anchoring: a change keeps the row at the start edge of the viewport still on screen
// (the first visible row; in bottomUp mode the row at the bottom edge), so rows inserted,
// removed or changing height on the far side of it move nothing on screen (in topDown mode
// rows inserted at 0 while at the very top go above the first row and stay out of sight
// until scrolled to; scrollToOffset(0) shows them). In bottomUp mode
// at the bottom (offset 0) the list stays pinned there instead, so rows inserted at 0 show.
// standBy() changes how the next change is treated: more than 5 px from the newest end the
// rows on screen stay still (found again by key after a reset()); at 5 px or less the list
// shows the newest row.
//
// In bottomUp mode the list installs ui::AnchoredListPhysics on its scrolled window, so
// collapsible sections inside its rows record their corrections for it; the list applies
// them, and the content above an opened section stays still.
//
// Row height changes are seen from the rows' own size requests (a picture that loaded, a
// section that opened): no call is needed for those.
#pragma once

#include <gtkmm/layout.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class AnchoredListPhysics;
class LazyListHeights;

// What the list shows. The owner keeps the items and tells the list of each change.
class LazyListModel {
 public:
  virtual ~LazyListModel() = default;

  virtual int rowCount() const = 0;
  // Rows of one kind are recycled for each other; kinds are small numbers >= 0.
  virtual int rowKind(int /*index*/) const { return 0; }
  // A new, empty row widget of `kind`. The list takes ownership (it manages the widget)
  // and shows the row itself; the row's children are shown by the factory.
  virtual Gtk::Widget* createRow(int kind) = 0;
  // Shows item `index` in `row`, a row of rowKind(index), new or recycled.
  virtual void bindRow(Gtk::Widget& row, int index) = 0;
  // `row` left the range and waits in the pool: drop what it holds for its item.
  virtual void unbindRow(Gtk::Widget& /*row*/) {}
  // A stable identity of item `index` (empty: none). Lets standBy() find the rows on
  // screen again after a reset().
  virtual std::string rowKey(int /*index*/) const { return {}; }
  // The index whose rowKey() is `key`; the default walks from index 0 upwards.
  virtual std::optional<int> indexOfKey(const std::string& key) const;
};

class LazyList : public Gtk::Layout {
 public:
  enum class Direction { topDown, bottomUp };

  struct Options {
    Direction direction = Direction::topDown;
    // Height counted for rows not yet measured; 0: the average of the measured rows.
    int estimatedRowHeight = 0;
    // Rows are kept this many viewport heights beyond each edge of the viewport.
    double margin = 1.0;
    // The list asks for the height of its rows, so that a scrolled window whose scroll bar
    // comes and goes knows they do not fit before laying them out. Without it that window
    // lays the rows out at its full width and then again beside the bar at every layout.
    bool requestRowsHeight = false;
    // The margin of the first layout after reset() (negative: `margin`): a list that shows
    // other rows (another chat) binds little more than the viewport for its first frame and
    // the rest of the margin when the loop is next idle.
    double resetMargin = -1.0;
  };

  // Index range of the rows on screen (first <= last; in bottomUp mode first is the one at
  // the bottom). Empty (-1, -1) without rows.
  struct Range {
    int first = -1;
    int last = -1;
    bool empty() const { return first < 0; }
    bool operator==(const Range&) const = default;
  };

  explicit LazyList(LazyListModel& model);
  LazyList(LazyListModel& model, Options options);
  ~LazyList() override;
  LazyList(const LazyList&) = delete;
  LazyList& operator=(const LazyList&) = delete;

  Direction direction() const { return options_.direction; }

  // Row heights measured so far and the width they were measured at, to hand back to
  // reset() when the same rows come back (a chat shown again after another one).
  struct KeptHeights;
  std::shared_ptr<const KeptHeights> keepHeights() const;

  // Changes of the model, told right after they happened.
  void reset();  // all items replaced
  // All items replaced by ones whose heights `kept` holds (ignored when it counts another
  // number of rows or was measured at another width).
  void reset(std::shared_ptr<const KeptHeights> kept);
  void inserted(int at, int count);  // new items at at .. at+count-1
  void removed(int at, int count);   // items that were at at .. at+count-1
  void changed(int at, int count);   // content changed in place (height may change)
  void moved(int from, int to);      // one item; `to` is its index after the move

  // Scrolls so that row `index` sits at `alignment` of the viewport: 0 = its leading edge
  // at the start edge (top; bottom in bottomUp mode), 1 = its trailing edge at the far edge,
  // 0.5 = centred. The row stays there while heights around it become known.
  void jumpToIndex(int index, double alignment = 0.0);
  // Scrolls to a distance from the start edge (clamped to 0 .. maxExtent()).
  void scrollToOffset(double offset);
  // The rows on screen stay still through the next change (see above).
  void standBy();

  double offset() const;
  double maxExtent() const;
  Range visibleRange() const { return visible_; }
  sigc::signal<void(Range)>& signalVisibleRangeChanged() { return visibleChanged_; }
  // The row widget bound to item `index`, or null when that row is not in the range.
  Gtk::Widget* rowWidget(int index) const;

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_parent_changed(Gtk::Widget* previous) override;

 private:
  struct Slot {
    int index;
    int kind;
    Gtk::Widget* widget;
  };
  // Where the next layout puts the viewport.
  struct Anchor {
    enum class Kind { row, pinned, offset } kind = Kind::row;
    int index = 0;                    // row: the item kept still
    double delta = 0.0;               // row: item's start - viewport's start; offset: offset
    std::optional<double> alignment;  // row: placed by alignment once its height is known
  };

  // Viewport, in offsets from the start edge.
  double pageSize() const;
  double maxStart() const;
  double targetStart() const;
  Anchor anchorAt(double start) const;
  void captureAnchor(double start);
  double startFromAdjustment() const;
  double layoutHeight() const;

  // Rows.
  bool bindRange(double start);
  bool remeasure();
  Gtk::Widget* takeRow(int kind);
  // `hide` false: the row stays shown until the end of the bindRange pass (parked_).
  void release(const Slot& slot, bool hide = true);
  int measure(Gtk::Widget& row) const;
  Slot bind(int index);
  void placeRows(double height);
  void updateVisible();

  void layout();
  void noteChange();
  void onValueChanged();
  void connectAdjustment();
  void ensurePhysics();

  LazyListModel& model_;
  Options options_;
  std::unique_ptr<LazyListHeights> heights_;
  int width_ = 0;
  double start_ = 0.0;                           // viewport start after the last layout
  std::vector<Slot> bound_;                      // sorted by index
  std::vector<std::vector<Gtk::Widget*>> pool_;  // by kind
  std::vector<Gtk::Widget*> parked_;             // in the pool, still shown
  Anchor anchor_;
  bool rowsOverflow_ = false;  // requestRowsHeight: the rows were taller than the viewport
  bool standingBy_ = false;
  bool changedSinceStandBy_ = false;
  std::string standByKey_;
  bool applying_ = false;
  bool narrowMargin_ = false;  // resetMargin applies until the idle after the reset's layout
  sigc::connection widenMargin_;
  Range visible_;
  sigc::signal<void(Range)> visibleChanged_;
  sigc::connection valueChanged_;
  sigc::connection adjustmentSet_;
  std::unique_ptr<AnchoredListPhysics> physics_;
};

}  // namespace ui
