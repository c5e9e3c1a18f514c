/*
 * Shows either a list of instruction candidates or a bar for the chosen one, and hides itself when
 * neither applies. The state lives in the container's providers: a change of candidates, choice,
 * chat or theme runs rebuild(), which starts again from nothing, while a change of index or scroll
 * offset touches only the rows already there. Clicks do not alter the widgets; they go to the
 * instruction actions, and the popup follows when the providers change. While it exists it also
 * serves as the anchor for the composer's dialogs.
 */
#include "features/composer/views/instruction_popup.h"

#include <gtkmm.h>

#include "core/log/log.h"
#include "core/state/container.h"
#include "features/composer/candidate_holders.h"
#include "features/composer/instruction_actions.h"
#include "features/composer/message_sender.h"
#include "features/composer/views/candidate_rows.h"
#include "features/composer/views/panel_width.h"
#include "features/conversations/current_chat.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/theme/theme_mode.h"

namespace composer {

namespace {

// With rows at the 40px minimum set in the CSS, five fit before the list scrolls.
constexpr int kInstructionListMaxHeight = 200;
constexpr int kInstructionDescGap = 6;
constexpr int kInstructionCloseIcon = 16;
constexpr int kInstructionRowInset = 8;

// The `.instruction-bar .instruction-desc` rule is the more specific one, so the description has
// another colour in the bar than in the rows.
void addInstructionPopupCss() {
  ui::ensureKitCss("instruction-popup", [](const ui::AppPalette&) {
    return std::string(
        ".instruction-popup { background-color: @background; }\n"
        ".instruction-popup scrollbar { opacity: 1; }\n"
        ".instruction-bar { padding: 6px 8px; background-color: @background; "
        "border-top: 1px solid @separator; }\n"
        ".instruction-row { padding: 0; min-height: 40px; background-color: @background; }\n"
        ".instruction-row.highlighted { background-color: @primarySoft; }\n"
        ".instruction-label { color: @textPrimary; font-size: 12px; }\n"
        ".instruction-desc { color: #9E9E9E; font-size: 12px; }\n"
        ".instruction-bar .instruction-desc { color: @textSecondary; }\n"
        ".instruction-close { padding: 0; min-height: 0; min-width: 0; color: #9CA3AF; }\n");
  });
}

// Cuts long text with an ellipsis, which also lets the label shrink below its full width. Callers
// switch this off for the instruction's name.
Gtk::Label* smallLabel(const std::string& text, const char* cls) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cls);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  return label;
}

// The name is never cut, and the description gets the remaining width and is cut at its end. The
// row is made here as a ListBoxRow, so the list adds no wrapper and the pointer kept in `rows_` is
// the row itself.
Gtk::Widget* candidateRow(const std::string& label, const std::string& desc) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kInstructionDescGap);
  box->set_margin_start(kInstructionRowInset);
  auto* name = smallLabel(label, "instruction-label");
  name->set_ellipsize(Pango::ELLIPSIZE_NONE);
  box->pack_start(*name, Gtk::PACK_SHRINK);
  box->pack_start(*smallLabel(desc, "instruction-desc"), Gtk::PACK_EXPAND_WIDGET);
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->get_style_context()->add_class("instruction-row");
  row->add(*box);
  row->set_size_request(-1, kCandidateRowHeight);
  row->get_accessible()->set_name(label);
  // The typing goes on in the field after a click.
  row->set_focus_on_click(false);
  return row;
}

}  // namespace

// Name "help" and bot "Bot" give "/help" in a single chat and "/help #Bot" in a group, where the
// bot's name tells equal instructions apart.
std::string instructionLabel(const proto::Instruction& instruction, bool group) {
  std::string label = "/" + instruction.name();
  if (group) label += " #" + instruction.botname();
  return label;
}

// Builds the bar and the list once; rebuild() later only switches between them. The alignment puts
// the popup at the lower left of the space it is given, so it grows upwards with its rows.
InstructionPopup::InstructionPopup(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container) {
  addInstructionPopupCss();
  get_style_context()->add_class("instruction-popup");
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_END);
  setComposerDialogAnchor(this);
  container_.get(instructionLinkListenerProvider);

  bar_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kInstructionDescGap);
  bar_->get_style_context()->add_class("instruction-bar");
  barLabel_ = smallLabel("", "instruction-label");
  barLabel_->set_ellipsize(Pango::ELLIPSIZE_NONE);
  barDesc_ = smallLabel("", "instruction-desc");
  auto* close = Gtk::make_managed<Gtk::Button>();
  close->set_relief(Gtk::RELIEF_NONE);
  close->get_style_context()->add_class("instruction-close");
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
  icon->set_pixel_size(kInstructionCloseIcon);
  close->add(*icon);
  close->set_tooltip_text(kCloseInstructionTip);
  close->set_focus_on_click(false);
  close->get_accessible()->set_name(kCloseInstructionTip);
  // Only the choice is cleared here. The bar goes when the listener on the chosen instruction runs
  // rebuild().
  close->signal_clicked().connect([this] { clearSelectedInstruction(container_); });
  close_ = close;
  bar_->pack_start(*barLabel_, Gtk::PACK_SHRINK);
  bar_->pack_start(*barDesc_, Gtk::PACK_EXPAND_WIDGET);
  bar_->pack_end(*close, Gtk::PACK_SHRINK);
  pack_start(*bar_, Gtk::PACK_SHRINK);

  scroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroll_->set_overlay_scrolling(false);
  // The list is as tall as its rows up to the maximum set next, then it scrolls; a few candidates
  // leave no empty space.
  scroll_->set_propagate_natural_height(true);
  scroll_->set_max_content_height(kInstructionListMaxHeight);
  list_ = Gtk::make_managed<Gtk::ListBox>();
  list_->set_selection_mode(Gtk::SELECTION_NONE);
  list_->signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    const int index = row->get_index();
    if (index < 0 || index >= static_cast<int>(shown_.size())) return;
    // A copy, because choosing can change the providers and so run rebuild(), which clears
    // `shown_` while the instruction is still in use.
    const proto::Instruction picked = shown_[index];
    chooseInstructionByClick(container_, picked);
  });
  scroll_->add(*list_);
  pack_start(*scroll_, Gtk::PACK_SHRINK);

  auto again = [this](auto&) { rebuild(); };
  subs_.push_back(container_.get(instructionCandidatesProvider)->listen(again));
  subs_.push_back(container_.get(selectedInstructionProvider)->listen(again));
  subs_.push_back(container_.get(conversations::currentChatProvider)->listen(again));
  // A new theme: rebuilt once the palette is in place.
  subs_.push_back(container_.get(ui::themeModeProvider)->listen([this](auto) {
    // The idle call can come after the popup is gone. It holds its own share of `alive_`, which
    // the destructor sets to false, and so checks before it touches `this`.
    Glib::signal_idle().connect_once([this, alive = alive_] {
      if (*alive) rebuild();
    });
  }));
  // Moving the highlight keeps the rows, so the scroll position is not lost as it would be by a
  // rebuild.
  subs_.push_back(container_.get(selectedInstructionIndexProvider)->listen([this](auto&) {
    refreshHighlight();
  }));
  subs_.push_back(container_.get(instructionPopupScrollController)->listen([this](const int& y) {
    scrollTo(y);
  }));
  // Shows the present state at once rather than waiting for the first change.
  rebuild();
}

InstructionPopup::~InstructionPopup() {
  *alive_ = false;
  // Another popup may have taken over as anchor by now; its registration must stay.
  if (composerDialogAnchor() == this) setComposerDialogAnchor(nullptr);
}

// `rows_`, `labels_` and `shown_` are cleared and filled together, so one index means the same
// instruction in all three and in the list widget. They stay empty while the bar is shown.
void InstructionPopup::rebuild() {
  for (auto* row : rows_) ui::discardChild(*list_, *row);
  rows_.clear();
  labels_.clear();
  shown_.clear();
  const auto chat = conversations::currentChat(container_);
  const proto::Instruction& chosen = container_.get(selectedInstructionProvider)->get();
  const auto& candidates = container_.get(instructionCandidatesProvider)->state();
  // An id of 0 is the protobuf default and counts as nothing chosen. A form instruction gets no
  // bar either, so with candidates present the list is shown for it.
  const bool showBar = chat && chosen.id() > 0 && chosen.instructiontype() != kFormInstruction;
  const bool showList = chat && !showBar && !candidates.empty();
  if (!showBar && !showList) {
    // Without this flag a show_all() on a parent would bring the hidden popup back. The bar and
    // the list use the same flag to keep the unused one of them hidden.
    set_no_show_all(true);
    hide();
    return;
  }
  set_size_request(instructionPanelWidth(*this), -1);
  const bool group = chat->chatType == proto::CT_GROUP;
  if (showBar) {
    barLabel_->set_text(instructionLabel(chosen, group));
    barDesc_->set_text(chosen.desc());
    scroll_->set_no_show_all(true);
    scroll_->hide();
    bar_->set_no_show_all(false);
  } else {
    core::appLog(kBuildCandidatesLogLine);
    for (const auto& instruction : candidates) {
      const std::string label = instructionLabel(instruction, group);
      auto* row = candidateRow(label, instruction.desc());
      list_->append(*row);
      rows_.push_back(row);
      labels_.push_back(label);
      shown_.push_back(instruction);
    }
    bar_->set_no_show_all(true);
    bar_->hide();
    scroll_->set_no_show_all(false);
    // New rows carry no highlight class, so it is set again once all of them exist.
    refreshHighlight();
  }
  // Must come before show_all(), which skips a widget that has the flag set.
  set_no_show_all(false);
  show_all();
}

// Both are checked because hiding the popup leaves the bar's own visible flag as it was.
bool InstructionPopup::barShown() const { return get_visible() && bar_->get_visible(); }

// Reads the CSS class from the rows, so it tells what is marked on screen rather than what the
// index provider holds.
int InstructionPopup::highlightedRow() const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i]->get_style_context()->has_class("highlighted")) return static_cast<int>(i);
  }
  return -1;
}

std::string InstructionPopup::rowLabel(int index) const {
  return index >= 0 && index < rowCount() ? labels_[index] : std::string();
}

void InstructionPopup::refreshHighlight() {
  highlightCandidateRow(rows_, container_.get(selectedInstructionIndexProvider)->get());
}

void InstructionPopup::scrollTo(int offset) { scrollCandidatesTo(*scroll_, offset); }

}  // namespace composer
