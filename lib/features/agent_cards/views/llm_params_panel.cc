/*
 * Turns one chat's parameter state into widgets and sends what the user does back to that state.
 * Both subscriptions run refresh(), which picks the form, rebuilds the frame only when the form
 * differs, and for the expanded form calls fillChips() and fillRows(), each of which returns early
 * when its text key is unchanged. Clicks, typing and choices go to the provider, and the view
 * follows when its listeners fire. Typed texts sit in entry buffers that outlast the rows, so a
 * rebuild does not lose them. LlmPanelHeight wraps the expanded form and animates changes of its
 * height.
 */
#include "features/agent_cards/views/llm_params_panel.h"

#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/neighbours/bot_boards.h"
#include "core/state/container.h"
#include "features/agent_cards/llm_params.h"
#include "features/bots/bot_board.h"
#include "features/bots/views/bot_board_view.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/theme/palette.h"

namespace agent_cards {

namespace {

constexpr auto kPanelHeightChange = std::chrono::milliseconds(200);
constexpr int kInputWidth = 200;
constexpr int kInputHeight = 28;
constexpr char kInputKind[] = "input";
constexpr char kSelectKind[] = "select";

std::string llmPanelCss(const ui::AppPalette&) {
  std::string css;
  css += ".llm-param-panel { background-color: @surface; border-radius: 0 0 10px 10px;"
         " box-shadow: 0 2px 6px alpha(black, 0.12); margin-bottom: 4px; }\n";
  css += ".llm-param-bots { padding: 8px 12px 2px 12px; }\n";
  css += "button.llm-param-bot { border: 1px solid transparent; box-shadow: none;"
         " background: alpha(@textPrimary, 0.06); border-radius: 6px; padding: 3px 6px; min-height: 0; }\n";
  css += "button.llm-param-bot label { font-size: 11px; font-weight: 400;"
         " color: @textPrimary; }\n";
  css += "button.llm-param-bot.selected { background: alpha(@accent, 0.12);"
         " border-color: @accent; }\n";
  css += "button.llm-param-bot.selected label { font-weight: 500; color: @accent; }\n";
  css += ".llm-param-rows { padding: 4px 12px; }\n";
  css += ".llm-param-label { font-size: 13px; color: @textPrimary; }\n";
  css += "entry.llm-param-input { font-size: 12px; min-height: 0; padding-top: 2px;"
         " padding-bottom: 2px; }\n";
  css += ".llm-param-select, .llm-param-select * { font-size: 12px; }\n";
  css += "button.llm-param-collapse { border: none; box-shadow: none; background: none;"
         " padding: 2px 8px; min-height: 0; }\n";
  css += "button.llm-param-collapse label, button.llm-param-collapse image { font-size: 12px;"
         " color: @accent; }\n";
  return css;
}

using ParamJson = nlohmann::ordered_json;

// A missing key and a JSON null both give "" and set present to false, which tells them from a
// real empty string. Strings come without quotes, anything else as its JSON text: 5 gives "5".
std::string paramText(const ParamJson& param, const char* key, bool* present = nullptr) {
  auto it = param.find(key);
  if (present) *present = it != param.end() && !it->is_null();
  if (it == param.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string paramKind(const ParamJson& param) { return paramText(param, "type"); }

// The set the rows show: selectedIndex, or the last set when it lies beyond the list.
int shownSetIndex(const core::LlmParamInfo& info) {
  const int count = static_cast<int>(info.llmParams.size());
  if (count == 0) return -1;
  // With three sets, index 1 stays 1, while 7 and -1 both give 2.
  return info.selectedIndex >= 0 && info.selectedIndex < count ? info.selectedIndex : count - 1;
}

}  // namespace

std::vector<std::string> llmSelectChoices(const std::string& options) {
  std::vector<std::string> out;
  size_t from = 0;
  while (true) {
    const size_t hash = options.find('#', from);
    // For "a#" the first round takes "a" and sets from to 2, the length of the text; substr
    // accepts that position and gives the last, empty choice.
    out.push_back(options.substr(from, hash == std::string::npos ? std::string::npos : hash - from));
    if (hash == std::string::npos) break;
    from = hash + 1;
  }
  return out;
}

LlmPanelHeight::LlmPanelHeight() : tween_(kPanelHeightChange, ui::kEaseInOut) {
  // Without a window of its own nothing cuts an oversized child, so on_draw() has to clip.
  set_has_window(false);
}

Gtk::SizeRequestMode LlmPanelHeight::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// Asked without a width, it answers for the natural width, so that both questions go through
// shownHeight().
void LlmPanelHeight::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int minW = 0, natW = 0;
  get_preferred_width(minW, natW);
  get_preferred_height_for_width_vfunc(natW, minimum, natural);
}

// Called while GTK measures, in const methods, hence the mutable fields. A call with another
// target is what starts a change.
int LlmPanelHeight::shownHeight(int target) const {
  // -1 means that nothing was measured yet: the first height is taken as it is, without a change
  // from 0.
  if (target_ < 0) {
    target_ = from_ = target;
  } else if (target != target_) {
    // A new height while one change runs starts from where that change stands.
    from_ = static_cast<int>(from_ + (target_ - from_) * tween_.value());
    // Replaced only after from_ was worked out with the old target. Half way from 100 to 200
    // (value 0.5), a new target of 120 makes from_ 150, and the height then runs from 150 to 120.
    target_ = target;
    tween_.start();
    auto* self = const_cast<LlmPanelHeight*>(this);
    // While the tween runs, each queued resize makes GTK measure again, which comes back here for
    // the next height.
    ticker_.ensure([self] { return self->tween_.running(); }, [self] { self->queue_resize(); });
  }
  if (!tween_.running()) return target_;
  return static_cast<int>(from_ + (target_ - from_) * tween_.value());
}

void LlmPanelHeight::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                          int& natural) const {
  minimum = natural = 0;
  const Gtk::Widget* c = get_child();
  if (!c || !c->get_visible()) return;
  int childMin = 0, childNat = 0;
  c->get_preferred_height_for_width(width, childMin, childNat);
  // Minimum equals natural, so a parent that respects the minimum cannot squeeze the panel below
  // the height of this moment.
  minimum = natural = shownHeight(childNat);
}

void LlmPanelHeight::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Widget* c = get_child();
  if (!c || !c->get_visible()) return;
  int childMin = 0, childNat = 0;
  c->get_preferred_height_for_width(allocation.get_width(), childMin, childNat);
  Gtk::Allocation inner = allocation;
  // The child gets its full natural height even when less is allotted: with 80 allotted and 140
  // wanted it is laid out at 140 and the lower 60 are cut, so its contents do not shift during the
  // change.
  inner.set_height(std::max(allocation.get_height(), childNat));
  c->size_allocate(inner);
  // Keeps the overhanging part of the child out of the area this widget claims to paint.
  set_clip(allocation);
}

bool LlmPanelHeight::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  // Must come before the base class draws the child, or the overhang would be painted over what
  // lies below.
  cr->clip();
  return Gtk::Bin::on_draw(cr);
}

LlmParamsPanel::LlmParamsPanel(core::Container& container, std::string chatId,
                               proto::ChatType chatType)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      chatId_(std::move(chatId)),
      chatType_(chatType) {
  ui::ensureKitCss("agent-cards-llm-panel", llmPanelCss);
  get_style_context()->add_class("llm-params-view");
  // Both callbacks capture this. The subscriptions are the last members declared, so they are
  // destroyed before the fields that refresh() uses.
  paramsSub_ = container_.get(llmParamsProvider, chatId_)->listen([this](const LlmParamInfo&) {
    refresh();
  });
  boardSub_ = container_.get(app::botBoardProvider, chatId_)
                  ->listen([this](const app::BotBoardState&) { refresh(); });
  refresh();
}

void LlmParamsPanel::on_show() {
  // Nothing to show: stay hidden, so that the row beside the board's bar closes its gap.
  if (form_ != Form::nothing) Gtk::Box::on_show();
}

void LlmParamsPanel::refresh() {
  const LlmParamInfo& info = container_.get(llmParamsProvider, chatId_)->state();
  const app::BotBoardState& board = container_.get(app::botBoardProvider, chatId_)->get();
  const bool paramChat = chatType_ == proto::CT_GROUP || chatType_ == proto::CT_BOT;
  Form next = Form::expanded;
  if (!paramChat || info.llmParams.empty()) {
    next = Form::nothing;
  } else if (!info.isOpen || (board.expanded && !board.boards.empty())) {
    // Expanded boards fold the panel only when there is at least one board; the flag alone, with
    // an empty list, does not.
    next = Form::chip;
  }
  if (next != form_) {
    ui::discardChildren(*this);
    // The boxes went with the children. The keys are cleared too, or the fill methods would take
    // the new, empty boxes for filled ones.
    chips_ = rows_ = nullptr;
    chipsBuiltFor_.clear();
    rowsBuiltFor_.clear();
    // Set before show(), because on_show() looks at form_ to decide whether the panel may appear.
    form_ = next;
    if (next == Form::nothing) {
      hide();
      return;
    }
    if (next == Form::chip) showChip();
    if (next == Form::expanded) showExpanded();
    show_all_children();
    show();
  }
  // Runs on every refresh, not just after a change of form: this is how a new choice or definition
  // reaches a panel that stays expanded.
  if (form_ == Form::expanded) {
    fillChips();
    fillRows();
  }
}

void LlmParamsPanel::showChip() {
  set_halign(Gtk::ALIGN_START);
  // The same tab as the board's collapsed bar, which it stands beside.
  Gtk::Button* chip = bots::collapsedTab(kLlmPanelTitle, "展开大模型参数");
  chip->get_style_context()->add_class("llm-param-chip");
  chip->signal_clicked().connect([this] {
    container_.get(llmParamsProvider, chatId_)->openLlmParamPanel();
    // Opening alone is not enough: while boards are expanded, refresh() keeps the chip form.
    bots::hideBotBoards(*container_.get(app::botBoardProvider, chatId_));
  });
  pack_start(*chip, Gtk::PACK_SHRINK);
}

// Builds only the frame, with chips_ and rows_ empty; refresh() fills them right afterwards.
void LlmParamsPanel::showExpanded() {
  set_halign(Gtk::ALIGN_FILL);
  auto* height = Gtk::make_managed<LlmPanelHeight>();
  auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  panel->get_style_context()->add_class("llm-param-panel");
  chips_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  chips_->set_homogeneous(true);
  // Shown only when the chips are; a show_all of the page must not bring the row back.
  chips_->set_no_show_all(true);
  chips_->get_style_context()->add_class("llm-param-bots");
  panel->pack_start(*chips_, Gtk::PACK_SHRINK);

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_max_content_height(kLlmParamListMaxHeight);
  // The list asks for the height of its rows and starts to scroll at the maximum set above.
  scroll->set_propagate_natural_height(true);
  rows_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  rows_->get_style_context()->add_class("llm-param-rows");
  scroll->add(*rows_);
  panel->pack_start(*scroll, Gtk::PACK_SHRINK);

  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* collapse = Gtk::make_managed<Gtk::Button>();
  collapse->set_relief(Gtk::RELIEF_NONE);
  collapse->get_style_context()->add_class("llm-param-collapse");
  collapse->add(*bots::wordWithArrow(kLlmPanelTitle, "pan-up-symbolic"));
  collapse->set_tooltip_text("收起大模型参数");
  if (auto accessible = collapse->get_accessible()) accessible->set_name("收起大模型参数");
  collapse->signal_clicked().connect(
      [this] { container_.get(llmParamsProvider, chatId_)->closeLlmParamPanel(); });
  footer->pack_end(*collapse, Gtk::PACK_SHRINK);
  panel->pack_start(*footer, Gtk::PACK_SHRINK);
  panel->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  height->add(*panel);
  pack_start(*height, Gtk::PACK_SHRINK);
}

void LlmParamsPanel::fillChips() {
  const LlmParamInfo& info = container_.get(llmParamsProvider, chatId_)->state();
  const bool showChips = info.llmParams.size() >= 2 || chatType_ == proto::CT_GROUP;
  // Two bots A and B with the first chosen give "1/0/A/B". Whatever a chip shows has to be part of
  // this key, or its change would not be drawn.
  std::string builtFor = std::to_string(showChips) + "/" + std::to_string(info.selectedIndex);
  for (const auto& set : info.llmParams) builtFor += "/" + set.botNickname;
  if (builtFor == chipsBuiltFor_) return;
  chipsBuiltFor_ = std::move(builtFor);
  ui::discardChildren(*chips_);
  chips_->set_visible(showChips);
  if (!showChips) return;
  for (int i = 0; i < static_cast<int>(info.llmParams.size()); ++i) {
    auto* name = Gtk::make_managed<Gtk::Label>(info.llmParams[i].botNickname);
    name->set_line_wrap(true);
    name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    name->set_lines(2);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    // A small requested width lets the equally wide chips get narrower than their names, which
    // then wrap to two lines and end in an ellipsis.
    name->set_width_chars(1);
    name->set_justify(Gtk::JUSTIFY_CENTER);
    auto* chip = Gtk::make_managed<Gtk::Button>();
    chip->add(*name);
    chip->get_style_context()->add_class("llm-param-bot");
    // Compares the raw index: when it lies beyond the list no chip is marked, although the rows
    // show the last set.
    if (i == info.selectedIndex) chip->get_style_context()->add_class("selected");
    chip->signal_clicked().connect(
        [this, i] { container_.get(llmParamsProvider, chatId_)->selectLlmBot(i); });
    chips_->pack_start(*chip, Gtk::PACK_EXPAND_WIDGET);
  }
  // The panel's own show_all_children() skips chips_ because of its no-show-all flag, so the new
  // chips are shown from here.
  chips_->show_all_children();
}

void LlmParamsPanel::fillRows() {
  const LlmParamInfo& info = container_.get(llmParamsProvider, chatId_)->state();
  const int shown = shownSetIndex(info);
  const int count = static_cast<int>(info.llmParams.size());
  // Edits go to the chosen set only; with the choice beyond the list they go nowhere.
  const std::string botId = info.selectedIndex >= 0 && info.selectedIndex < count
                                ? info.llmParams[info.selectedIndex].botId
                                : std::string();
  std::string builtFor = botId + "\n" + std::to_string(shown);
  if (shown >= 0) {
    // Taken by copy, since the value is erased for the key alone and must stay in the state.
    for (ParamJson param : info.llmParams[shown].params) {
      // Typed text lives in the field itself; only definitions and choices rebuild a row.
      if (paramKind(param) != kSelectKind) param.erase("value");
      builtFor += "\n" + param.dump();
    }
  }
  if (builtFor == rowsBuiltFor_) return;
  rowsBuiltFor_ = std::move(builtFor);
  ui::discardChildren(*rows_);
  if (shown < 0) return;
  for (const ParamJson& param : info.llmParams[shown].params) {
    rows_->pack_start(*buildRow(botId, param), Gtk::PACK_SHRINK);
  }
  rows_->show_all_children();
}

Glib::RefPtr<Gtk::EntryBuffer> LlmParamsPanel::bufferFor(const std::string& botId,
                                                         const std::string& paramId,
                                                         const std::string& first) {
  // The text passed as first counts only when the buffer is created; later calls give back the
  // same buffer with what was typed. The map's reference keeps it alive while a rebuild discards
  // the entry.
  auto& slot = buffers_[chatId_ + botId][paramId];
  if (!slot) slot = Gtk::EntryBuffer::create(first);
  return slot;
}

// A parameter of a kind other than the two handled here gives a row with its label alone.
Gtk::Widget* LlmParamsPanel::buildRow(const std::string& botId, const ParamJson& param) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* label = Gtk::make_managed<Gtk::Label>(paramText(param, "label"));
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->get_style_context()->add_class("llm-param-label");
  row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  const std::string kind = paramKind(param);
  const std::string paramId = paramText(param, "id");
  if (kind == kInputKind) {
    auto* entry = Gtk::make_managed<Gtk::Entry>(bufferFor(botId, paramId, paramText(param, "value")));
    entry->set_placeholder_text(paramText(param, "placeholder"));
    entry->set_size_request(kInputWidth, kInputHeight);
    entry->get_style_context()->add_class("llm-param-input");
    entry->set_valign(Gtk::ALIGN_CENTER);
    if (auto accessible = entry->get_accessible()) accessible->set_name(paramText(param, "label"));
    entry->signal_changed().connect([this, entry, botId, paramId] {
      container_.get(llmParamsProvider, chatId_)->setLlmParamValue(botId, paramId,
                                                                   entry->get_text());
    });
    // A new entry over a buffer with text has its caret at the start; -1 moves it behind the last
    // character. track_obj drops the idle call if the entry is destroyed before it runs.
    if (!entry->get_text().empty()) {
      Glib::signal_idle().connect_once(
          sigc::track_obj([entry] { entry->set_position(-1); }, *entry));
    }
    row->pack_end(*entry, Gtk::PACK_SHRINK);
  } else if (kind == kSelectKind) {
    auto* select = Gtk::make_managed<Gtk::ComboBoxText>();
    select->get_style_context()->add_class("llm-param-select");
    const std::vector<std::string> choices = llmSelectChoices(paramText(param, "options"));
    for (const auto& choice : choices) select->append(choice);
    bool present = false;
    const std::string current = paramText(param, "selectValue", &present);
    // Without this test a missing selectValue would read as "" and pick the empty choice of a list
    // such as "#a#b". A value that is not among the choices also leaves nothing chosen.
    if (present) {
      auto it = std::find(choices.begin(), choices.end(), current);
      if (it != choices.end()) select->set_active(static_cast<int>(it - choices.begin()));
    }
    if (auto accessible = select->get_accessible()) accessible->set_name(paramText(param, "label"));
    select->set_valign(Gtk::ALIGN_CENTER);
    // Connected after set_active(), so that showing the stored choice does not store it again.
    select->signal_changed().connect([this, select, botId, paramId] {
      // The signal also comes when the choice is cleared; the row is then -1 and there is no text
      // to store.
      if (select->get_active_row_number() < 0) return;
      container_.get(llmParamsProvider, chatId_)->setLlmParamValue(botId, paramId,
                                                                   select->get_active_text());
    });
    row->pack_end(*select, Gtk::PACK_SHRINK);
  }
  return row;
}

}  // namespace agent_cards
