// BlockSelection: one text selection across the selectable labels of a rich text. Every
// paragraph, cell and code block is a label of its own, and a label selects only its own
// text; with this, a drag that starts in one label and moves over others selects from the
// press point to the pointer through every label between (in reading order), and copying
// (Ctrl+C or the label menu's copy) puts all of that text on the clipboard, one line
// between labels. A drag inside one label stays the label's own. A GTK label keeps a
// selection only while it owns the primary selection, so the pressed label keeps its own
// and the other labels of the span show their part highlighted.
//
//   ui::BlockSelection selection;
//   selection.adopt(0, *buildRichDocument(doc, ctx));   // blocks may come later, in any order
#pragma once

#include <sigc++/connection.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Label;
class Widget;
}  // namespace Gtk

typedef struct _GtkLabel GtkLabel;
typedef void* gpointer;
typedef struct _GdkEventButton GdkEventButton;
typedef struct _GdkEventMotion GdkEventMotion;

namespace ui {

class BlockSelection {
 public:
  BlockSelection();
  ~BlockSelection();
  BlockSelection(const BlockSelection&) = delete;
  BlockSelection& operator=(const BlockSelection&) = delete;

  // Takes the selectable labels under `root`, which shows block `order` of the text.
  void adopt(size_t order, Gtk::Widget& root);
  // What a copy puts on the clipboard: the selected part of every label, in order.
  std::string selectedText() const;
  // Whether the selection spans more than one label.
  bool spansLabels() const;

 private:
  struct Entry {
    size_t order;
    Gtk::Label* label;
    bool highlighted = false;
    int from = 0, to = 0;
  };
  struct Point {
    int entry = -1;
    int offset = 0;  // characters; -1: the label's end
  };

  struct CopyHook {
    std::weak_ptr<BlockSelection*> self;
    Gtk::Label* label;
  };
  static void copyHook(GtkLabel* label, gpointer data);
  void connect(Gtk::Label& label);
  int entryOf(const Gtk::Label* label) const;
  bool onPress(Gtk::Label& label, GdkEventButton* event);
  bool onMotion(Gtk::Label& label, GdkEventMotion* event);
  bool onRelease(Gtk::Label& label);
  void onCopy(Gtk::Label& label);
  // The label and character under a point given in `from`'s coordinates.
  Point pointAt(Gtk::Label& from, double x, double y) const;
  void apply();
  // Characters of label `i` inside the span first .. last.
  void part(int i, const Point& first, const Point& last, int& from, int& to) const;
  void highlight(Entry& e, int from, int to);
  void unhighlight(Entry& e);
  void scheduleApply();

  std::vector<Entry> labels_;  // by order, then tree order
  Point anchor_;
  Point focus_;
  bool spanning_ = false;
  std::vector<sigc::connection> connections_;
  sigc::connection applyLater_;
  std::shared_ptr<BlockSelection*> alive_;
};

}  // namespace ui
