// LlmParamsPanel: where the user fills in the parameters of the open chat's LLM bots. One of
// three forms, from the chat's LlmParamInfo and its bot board state: nothing (a one-to-one
// chat, no parameter sets: the view stays hidden), the collapsed "大模型参数" chip (closed,
// or the chat's boards are expanded), or the expanded panel: bot chips (two bots or more, or
// any group), one row per parameter (an input or a drop-down) and the collapse button. Every
// change is stored at once with setLlmParamValue; the view changes in place, so the fields
// keep their caret while the user types. Main loop only.
#pragma once

#include <gtkmm/bin.h>
#include <gtkmm/box.h>
#include <gtkmm/entrybuffer.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/proto/enums.pb.h"
#include "core/state/subscription.h"
#include "ui/common/animation.h"

namespace core {
class Container;
}

namespace agent_cards {

inline constexpr char kLlmPanelTitle[] = "大模型参数";
inline constexpr int kLlmParamListMaxHeight = 140;

// The choices of a select parameter: its `options` text split at every "#", empty choices
// kept ("#a##b#" gives "", "a", "", "b", ""; no options give one empty choice).
std::vector<std::string> llmSelectChoices(const std::string& options);

// A Bin whose height follows its child's over 200 ms (ease in and out) once it has a first
// height; the child is cut while it grows.
class LlmPanelHeight : public Gtk::Bin {
 public:
  LlmPanelHeight();
  bool animating() const { return tween_.running(); }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int shownHeight(int target) const;

  mutable ui::Tween tween_;
  mutable int from_ = 0;
  mutable int target_ = -1;
  mutable ui::FrameTicker ticker_{*this};
};

class LlmParamsPanel : public Gtk::Box {
 public:
  LlmParamsPanel(core::Container& container, std::string chatId, proto::ChatType chatType);

  enum class Form { nothing, chip, expanded };
  Form form() const { return form_; }

 protected:
  void on_show() override;

 private:
  void refresh();
  void showChip();
  void showExpanded();
  void fillChips();
  void fillRows();
  Gtk::Widget* buildRow(const std::string& botId, const nlohmann::ordered_json& param);
  Glib::RefPtr<Gtk::EntryBuffer> bufferFor(const std::string& botId, const std::string& paramId,
                                           const std::string& first);

  core::Container& container_;
  std::string chatId_;
  proto::ChatType chatType_;
  Form form_ = Form::nothing;
  // What the chips and the rows were built from; a change of anything else (a value typed,
  // the same set again) leaves them as they are.
  std::string chipsBuiltFor_;
  std::string rowsBuiltFor_;
  Gtk::Box* chips_ = nullptr;
  Gtk::Box* rows_ = nullptr;
  // The fields' texts by chat id followed by bot id, then parameter id.
  std::map<std::string, std::map<std::string, Glib::RefPtr<Gtk::EntryBuffer>>> buffers_;
  core::Subscription paramsSub_, boardSub_;
};

}  // namespace agent_cards
