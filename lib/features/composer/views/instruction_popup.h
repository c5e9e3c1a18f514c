// InstructionPopup: the layer over the bottom edge of the message list that offers the open
// chat's instructions while the text begins with "/". While an ordinary or direct-send
// instruction is chosen it shows the chosen-instruction bar instead (label, description and
// a close button); otherwise the candidate rows ("/name", "/name #botName" in groups), the
// highlighted one marked. A click on a row chooses it. Nothing is shown with no chat open or
// nothing to offer. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace Gtk {
class Label;
class ListBox;
class ScrolledWindow;
}  // namespace Gtk

namespace composer {

inline constexpr char kBuildCandidatesLogLine[] = "_buildRightInstruction";
inline constexpr char kCloseInstructionTip[] = "取消指令";

// "/" + name, with " #" + botName in a group.
std::string instructionLabel(const proto::Instruction& instruction, bool group);

class InstructionPopup : public Gtk::Box {
 public:
  explicit InstructionPopup(core::Container& container);
  ~InstructionPopup() override;

  // For tests.
  bool barShown() const;
  int rowCount() const { return static_cast<int>(rows_.size()); }
  // The index of the highlighted row, -1 when none is.
  int highlightedRow() const;
  std::string rowLabel(int index) const;
  Gtk::Widget* row(int index) { return index >= 0 && index < rowCount() ? rows_[index] : nullptr; }
  Gtk::Widget* closeButton() { return close_; }

 private:
  void rebuild();
  void refreshHighlight();
  void scrollTo(int offset);

  core::Container& container_;
  Gtk::Box* bar_ = nullptr;
  Gtk::Label* barLabel_ = nullptr;
  Gtk::Label* barDesc_ = nullptr;
  Gtk::Widget* close_ = nullptr;
  Gtk::ScrolledWindow* scroll_ = nullptr;
  Gtk::ListBox* list_ = nullptr;
  std::vector<Gtk::Widget*> rows_;
  std::vector<std::string> labels_;
  std::vector<proto::Instruction> shown_;
  std::vector<core::Subscription> subs_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace composer
