/*
 * Builds the settings dialog of an LLM bot, fills it from two requests and sends it back as one
 * save. The stored settings and the vendor list load at the same time, and either may answer
 * first: settings that arrive before the list are applied at once, and their vendor is selected
 * when the list comes. The edited state lives in the page's members and text fields; refresh and
 * rebuild steps copy it to the widgets, with flags that keep programmatic changes from counting as
 * user input. Submitting collects that state, checks it and hands it to a coroutine that does not
 * need the page to stay alive.
 */
#include "features/bots/llm/llm_settings_page.h"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <gtkmm/textview.h>

#include <algorithm>
#include <charconv>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/proto/enums.pb.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/agent_cards/llm_params.h"
#include "features/bots/llm/llm_editors.h"
#include "features/bots/llm/llm_vendor_chooser.h"
#include "features/chat/chat_info.h"
#include "ui/common/discard.h"
#include "ui/controls/searchable_select.h"

namespace bots {

namespace {

constexpr int kPageSpacing = 16;
constexpr int kPromptLineHeight = 20;
constexpr int kPromptMinLines = 3;
constexpr int kPromptMaxLines = 6;
constexpr std::int64_t kLlmOk = 1;
constexpr char kPromptHint[] = "请输入提示词，变量用双大括号包裹，如：{{name}}。";
constexpr char kPromptInfo[] =
    "内置变量 msgId（消息ID）、sendId（发送人ID）、recvId（接收方ID，机器人或群组ID），"
    "使用时请直接以大括号包裹写入提示词中，无需在变量设置中额外添加。";
constexpr char kBaseUrlHint[] = "请输入大模型的Base URL。";
constexpr char kHistoryHint[] = "请输入历史记录条数，最大限制为20。";
constexpr char kModelHint[] = "选择或者输入基础模型，列表中未列出的模型，直接输入模型名称即可";
constexpr char kMessageIcon[] = "mail-unread-symbolic";
constexpr char kKeyIcon[] = "dialog-password-symbolic";
constexpr char kRevealIcon[] = "view-reveal-symbolic";
constexpr char kConcealIcon[] = "view-conceal-symbolic";
constexpr char kHoveredClass[] = "hovered";
// Parameter names the key object never carries: they are settings of their own.
constexpr const char* kNotKeyNames[] = {"prompt", "mcp"};

// An answer without a usable `code` counts as 0, which differs from kLlmOk, so it is handled as a
// failure.
std::int64_t answerCode(const JsonObject& answer) { return jsonInt(answer, "code", 0); }

Gtk::Image* smallIcon(const char* name, const char* cssClass = "llm-field-icon") {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_MENU);
  image->get_style_context()->add_class(cssClass);
  return image;
}

// The field with an icon at its start (at the first line of a field of several lines).
Gtk::Widget* withIcon(const char* icon, Gtk::Widget& field, bool top = false) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* image = smallIcon(icon);
  image->set_valign(top ? Gtk::ALIGN_START : Gtk::ALIGN_CENTER);
  row->pack_start(*image, Gtk::PACK_SHRINK);
  row->pack_start(field, Gtk::PACK_EXPAND_WIDGET);
  return row;
}

Gtk::Entry* plainEntry(const std::string& hint) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_has_frame(false);
  entry->set_placeholder_text(hint);
  entry->get_accessible()->set_name(hint);
  return entry;
}

// `out` is set to the new switch before the call returns, so the constructor can connect to it on
// the next line. The row owns the switch; the caller's pointer is valid as long as the row lives.
Gtk::Widget* switchRow(const std::string& label, Gtk::Switch*& out) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->get_style_context()->add_class("llm-switch-row");
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  text->set_xalign(0);
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  out = Gtk::make_managed<Gtk::Switch>();
  out->set_valign(Gtk::ALIGN_CENTER);
  out->get_accessible()->set_name(label);
  row->pack_end(*out, Gtk::PACK_SHRINK);
  return row;
}

Gtk::Widget* sectionHeader(const std::string& title, const std::string& action,
                           std::function<void()> onAction) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* text = Gtk::make_managed<Gtk::Label>(title);
  text->set_xalign(0);
  text->get_style_context()->add_class("llm-section-title");
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  auto* button = Gtk::make_managed<Gtk::Button>(action);
  button->get_style_context()->add_class("llm-small-button");
  button->signal_clicked().connect(std::move(onAction));
  row->pack_end(*button, Gtk::PACK_SHRINK);
  return row;
}

Gtk::Button* rowButton(const char* icon, const std::string& tooltip, std::function<void()> onTap) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  button->set_tooltip_text(tooltip);
  button->get_accessible()->set_name(tooltip);
  button->get_style_context()->add_class("bots-icon-button");
  button->set_valign(Gtk::ALIGN_CENTER);
  button->signal_clicked().connect(std::move(onTap));
  return button;
}

// Digits only; the value of a text of digits above 20 is "too large" (leading zeros aside).
bool historyTooLarge(const std::string& digits) {
  const auto first = digits.find_first_not_of('0');
  // A text that is empty or all zeros has no significant digit and is never too large.
  if (first == std::string::npos) return false;
  const std::string significant = digits.substr(first);
  // Three significant digits are at least 100, so the length decides and std::stoi below sees at
  // most two digits and cannot overflow. "020" becomes "20" and is allowed, "21" is compared and
  // refused, "100" is refused here.
  if (significant.size() > 2) return true;
  return std::stoi(significant) > kMaxHistoryCount;
}

// The whole text must be one number. An empty text, a trailing character or a number too big for
// 64 bits gives 0, so a cleared history field is saved as 0.
std::int64_t historyValue(const std::string& text) {
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return out;
}

ui::SearchableSelect::Params modelParams(const std::vector<LlmModelOption>& options,
                                         const std::string& value,
                                         std::function<void(const std::string&)> onChanged) {
  std::vector<ui::SelectItem> items;
  for (const auto& o : options) {
    ui::SelectItem item = {{"name", o.name}};
    // The member is left out when empty, so an option without a tag has no `tag` entry at all.
    if (!o.tag.empty()) item["tag"] = o.tag;
    items.push_back(std::move(item));
  }
  return {.label = "基础模型",
          .hint = kModelHint,
          .items = std::move(items),
          .labelKey = "name",
          .value = value,
          .onChanged = std::move(onChanged)};
}

// The save's answer; the page may be gone by then. Only the bot id and the saved flag are
// needed to refresh the chat, so a late success still does that.
core::Task<void> runLlmSave(core::Container& container, LlmSaveRequest request,
                            std::weak_ptr<ui::DialogRoute> route) {
  // Noted before the wait and compared after it: if the session changed in between, the answer
  // belongs to the former one and must not touch the present chat state.
  const std::int64_t generation = core::sessionGeneration;
  // The bot id and the flag are copied out here because the request is moved into the call below.
  const std::string botId = request.botId;
  const int isBigModel = static_cast<int>(request.isBigModel);
  auto call = saveLlmSettings(std::move(request));
  const std::string body = co_await std::move(call);
  if (!core::isSessionCurrent(generation)) co_return;
  const JsonObject answer = core::parseOrderedJson(body);
  // An answer that is no JSON object, such as the "" of a failed request, ends here without a
  // toast, and the dialog stays open with what was entered.
  if (!answer.is_object()) co_return;
  if (answerCode(answer) != kLlmOk) {
    const std::string msg = jsonText(answer, "msg");
    // A refused save shows the service's own message when there is one. The dialog stays open so
    // the user can correct the input and save again.
    if (!msg.empty()) app::showToast(msg);
    co_return;
  }
  app::showToast(kLlmSaved);
  agent_cards::loadLlmParams(container.get(agent_cards::llmParamsProvider, botId), botId,
                             proto::CT_BOT)
      .detach();
  auto notifier = container.get(chat::chatInfoProvider, botId);
  // A copy of the current chat state with one member changed, so the rest of the chat's
  // information is passed on as it was.
  chat::ChatInfo info = notifier->state();
  info.isBigModel = isBigModel;
  chat::updateChatInfo(*notifier, info);
  // The route is held weakly: a dialog closed during the request leaves nothing to pop, while the
  // refresh above has already been done.
  if (auto r = route.lock()) r->pop();
}

}  // namespace

// Builds the widgets first, then sets their visibility, then starts loading. The order matters
// because applying an answer writes to nearly all of these widgets. The container is kept by
// reference and must outlive the page; the route is kept weakly, so the page does not keep its own
// dialog alive.
LlmBotSettingsPage::LlmBotSettingsPage(ui::DialogRoute& route, core::Container& container,
                                       std::string botId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      route_(route.weak_from_this()),
      container_(container),
      botId_(std::move(botId)) {
  llmui::addLlmCss();
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kPageSpacing);

  body->pack_start(*switchRow("大模型机器人", bigModelSwitch_), Gtk::PACK_SHRINK);
  bigModelSwitch_->property_active().signal_changed().connect([this] {
    // The signal also fires when syncSwitches sets the switch, hence the flag: a press by the user
    // is recorded, a programmatic change is not.
    if (!switchSyncing_) isBigModel_ = bigModelSwitch_->get_active() ? 1 : 0;
  });

  vendorChooser_ =
      Gtk::make_managed<LlmVendorChooser>([this](const LlmVendor& v) { pickLlmVendor(v); });
  body->pack_start(*llmui::labelledField("选择模型厂商", *vendorChooser_), Gtk::PACK_SHRINK);

  modelSelect_ = Gtk::make_managed<ui::SearchableSelect>(
      modelParams({}, "", [this](const std::string& v) { llmModelName_ = v; }));
  body->pack_start(*modelSelect_, Gtk::PACK_SHRINK);

  baseUrlField_ = plainEntry(kBaseUrlHint);
  baseUrlRow_ = llmui::labelledField("Base URL", *withIcon(kMessageIcon, *baseUrlField_));
  body->pack_start(*baseUrlRow_, Gtk::PACK_SHRINK);

  paramBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kPageSpacing);
  body->pack_start(*paramBox_, Gtk::PACK_SHRINK);

  // The prompt: 3 to 6 lines, the hint over it while it is empty.
  promptField_ = Gtk::make_managed<Gtk::TextView>();
  promptField_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  promptField_->set_accepts_tab(false);
  promptField_->get_accessible()->set_name("提示语");
  auto* promptScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  promptScroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The scroller starts at 20 * 3 = 60 pixels, grows with the text because its natural height is
  // propagated, and scrolls once it reaches 20 * 6 = 120 pixels.
  promptScroll->set_min_content_height(kPromptLineHeight * kPromptMinLines);
  promptScroll->set_max_content_height(kPromptLineHeight * kPromptMaxLines);
  promptScroll->set_propagate_natural_height(true);
  promptScroll->add(*promptField_);
  auto* promptOverlay = Gtk::make_managed<Gtk::Overlay>();
  promptOverlay->add(*promptScroll);
  auto* promptHint = Gtk::make_managed<Gtk::Label>(kPromptHint);
  promptHint->set_xalign(0);
  promptHint->set_valign(Gtk::ALIGN_START);
  promptHint->set_line_wrap(true);
  promptHint->get_style_context()->add_class("bots-hint-text");
  // Keeps the page's show_all from deciding the hint's visibility, which follows the buffer's
  // text.
  promptHint->set_no_show_all(true);
  promptOverlay->add_overlay(*promptHint);
  // Clicks on the hint go through to the text view below it; otherwise the hint would block
  // placing the cursor in an empty prompt.
  promptOverlay->set_overlay_pass_through(*promptHint, true);
  promptField_->get_buffer()->signal_changed().connect(
      [this, promptHint] { promptHint->set_visible(promptText().empty()); });
  // The buffer starts empty and has not emitted a change yet, so the first showing is done by
  // hand.
  promptHint->show();
  auto* info = smallIcon("dialog-information-symbolic", "llm-help-icon");
  auto* infoBox = Gtk::make_managed<Gtk::EventBox>();
  infoBox->add(*info);
  infoBox->set_tooltip_text(kPromptInfo);
  infoBox->get_accessible()->set_name(kPromptInfo);
  body->pack_start(
      *llmui::labelledField("提示语", *withIcon(kMessageIcon, *promptOverlay, true), infoBox),
      Gtk::PACK_SHRINK);

  historyCountField_ = plainEntry(kHistoryHint);
  // Connected for typed and pasted text alike; onHistoryChanged filters it and writes the result
  // back to the field.
  historyCountField_->signal_changed().connect([this] { onHistoryChanged(); });
  body->pack_start(*llmui::labelledField("历史记录条数", *historyCountField_), Gtk::PACK_SHRINK);

  body->pack_start(*switchRow("是否需要回复消息", replySwitch_), Gtk::PACK_SHRINK);
  replySwitch_->property_active().signal_changed().connect([this] {
    if (!switchSyncing_) isNeedReply_ = replySwitch_->get_active() ? 1 : 0;
  });

  body->pack_start(*sectionHeader("变量设置", "添加变量", [this] { addVariable(); }),
                   Gtk::PACK_SHRINK);
  auto* variables = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  auto* variablesCaption = Gtk::make_managed<Gtk::Label>("已添加变量");
  variablesCaption->set_xalign(0);
  variablesCaption->get_style_context()->add_class("llm-caption");
  variables->pack_start(*variablesCaption, Gtk::PACK_SHRINK);
  variableList_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  variableList_->get_style_context()->add_class("llm-list");
  variables->pack_start(*variableList_, Gtk::PACK_SHRINK);
  variablesSection_ = variables;
  body->pack_start(*variables, Gtk::PACK_SHRINK);

  body->pack_start(*sectionHeader("MCP设置", "添加MCP设置", [this] { addMcpServer(); }),
                   Gtk::PACK_SHRINK);
  auto* mcp = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  auto* mcpCaption = Gtk::make_managed<Gtk::Label>("已添加MCP设置");
  mcpCaption->set_xalign(0);
  mcpCaption->get_style_context()->add_class("llm-caption");
  mcp->pack_start(*mcpCaption, Gtk::PACK_SHRINK);
  mcpList_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  mcpList_->get_style_context()->add_class("llm-list");
  mcp->pack_start(*mcpList_, Gtk::PACK_SHRINK);
  mcpSection_ = mcp;
  body->pack_start(*mcp, Gtk::PACK_SHRINK);

  auto* footer = llmui::closeSaveFooter(ui::popWith(route), [this] { submitLlmSettings(); });
  pack_start(*llmui::dialogFrame(kLlmSettingsTitle, *body, *footer), Gtk::PACK_EXPAND_WIDGET);
  // Must come before the loop below: show_all skips a widget marked no-show-all together with its
  // children, so marking these sections first would leave their contents hidden. Once marked, a
  // later show_all from a parent cannot reveal a section that is meant to be hidden.
  show_all();
  for (Gtk::Widget* toggled : {baseUrlRow_, variablesSection_, mcpSection_}) {
    toggled->set_no_show_all(true);
  }
  syncSwitches();
  refreshVendorSection();
  rebuildVariableList();
  rebuildMcpList();
  // Comes last, when the widgets exist and show the defaults, so an answer can be applied whenever
  // it arrives.
  loadLlmSettings();
}

// Requests and editor callbacks hold weak copies of `alive_`. Dropping the one strong reference
// first makes them expire before the other members are destroyed.
LlmBotSettingsPage::~LlmBotSettingsPage() { alive_.reset(); }

// True while the route still exists and has not been closed; a route can outlive its closing, so
// both are checked.
bool LlmBotSettingsPage::open() const {
  auto route = route_.lock();
  return route && route->isOpen();
}

// Loading: both requests at once.

void LlmBotSettingsPage::loadLlmSettings() {
  loadLlmVendors().detach();
  loadStoredSettings().detach();
}

core::Task<void> LlmBotSettingsPage::loadStoredSettings() {
  // The weak copy lives in the coroutine's own frame, so it can be checked after the wait even if
  // the page has been destroyed.
  std::weak_ptr<bool> alive = alive_;
  auto call = getLlmSettingRefInfo(botId_);
  const std::string body = co_await std::move(call);
  // `alive` has to be tested first: open() reads a member, which is not allowed once the page is
  // gone. The short-circuit keeps it from being called then.
  if (alive.expired() || !open()) co_return;
  ++loadAnswers_;
  applyStoredAnswer(body);
}

core::Task<void> LlmBotSettingsPage::loadLlmVendors() {
  std::weak_ptr<bool> alive = alive_;
  auto call = getLlmSettingList();
  const std::string body = co_await std::move(call);
  // As in loadStoredSettings, liveness is checked before any member is touched.
  if (alive.expired() || !open()) co_return;
  ++loadAnswers_;
  applyVendorAnswer(body);
}

// Replaces the vendor list on a good answer and completes a stored selection that was waiting for
// it. A failed or unreadable answer returns early and leaves `vendors_` as it was, so the waiting
// flag stays set too.
void LlmBotSettingsPage::applyVendorAnswer(const std::string& body) {
  const JsonObject answer = core::parseOrderedJson(body);
  if (!answer.is_object()) return;
  if (answerCode(answer) != kLlmOk) {
    const std::string msg = jsonText(answer, "msg");
    if (!msg.empty()) app::showToast(msg);
    return;
  }
  std::vector<LlmVendor> vendors;
  auto data = answer.find("data");
  if (data != answer.end() && data->is_object()) {
    auto list = data->find("list");
    if (list != data->end() && list->is_array()) {
      for (const auto& entry : *list) {
        if (entry.is_object()) vendors.push_back(llmVendorFromJson(entry));
      }
    }
  }
  // Added even when the answer has no list, so `vendors_` is not empty after any successful
  // answer. applyStoredLlmSettings relies on this: an empty `vendors_` tells it that the list has
  // not been loaded.
  vendors.push_back(customLlmVendor());
  vendors_ = std::move(vendors);

  // A vendor the user has picked by now wins over the stored one; the stored selection is then not
  // brought back.
  if (storedWaitsForVendors_ && !vendorPicked_) {
    // The stored settings came first: select their vendor now, and order the parameter
    // fields as if the list had been there (the vendor's first, then the stored key's).
    storedWaitsForVendors_ = false;
    // Makes noteUnreadable count an unreadable parameter list as a problem of the stored settings,
    // so showUnreadableOnce can report it below.
    applyingStored_ = true;
    const std::int64_t stored = llmId_;
    // selectStoredVendor changes nothing when the id is not in the list, so `selectedVendor_`
    // would then not be the stored vendor, and its parameters must not be used.
    const bool listed = std::any_of(vendors_.begin(), vendors_.end(),
                                    [stored](const LlmVendor& v) { return v.id == stored; });
    selectStoredVendor(llmId_);
    if (listed && selectedVendor_.params) {
      if (auto names = llmParamNames(*selectedVendor_.params)) {
        // With vendor names [A, B] and fields [C, A] made from the stored key, `order` becomes [A,
        // B, C]. The missing field B is then added at the end, and the reordering puts the rows
        // into that order. The entries are moved, not rebuilt, so their texts are kept.
        std::vector<std::string> order = *names;
        for (const auto& f : paramFields_) {
          if (std::find(order.begin(), order.end(), f.name) == order.end()) order.push_back(f.name);
        }
        for (const auto& name : *names) addParamField(name);
        reorderParamFields(order);
      } else {
        noteUnreadable("vendor params");
      }
    }
    showUnreadableOnce();
    applyingStored_ = false;
  }
  refreshVendorSection();
}

void LlmBotSettingsPage::applyStoredAnswer(const std::string& body) {
  const JsonObject answer = core::parseOrderedJson(body);
  if (!answer.is_object()) return;
  if (answerCode(answer) != kLlmOk) {
    const std::string msg = jsonText(answer, "msg");
    if (!msg.empty()) app::showToast(msg);
    return;
  }
  auto data = answer.find("data");
  applyStoredLlmSettings(data != answer.end() && data->is_object() ? *data : JsonObject::object());
}

// Copies the stored settings into the members and fields. The vendor comes first, then its
// parameter fields, then the stored key's values, because the values are written into those fields
// and the vendor's names should lead.
void LlmBotSettingsPage::applyStoredLlmSettings(const JsonObject& data) {
  const LlmBotSetting s = llmBotSettingFromJson(data);
  settingId_ = s.id;
  // An id of 0 means there is nothing stored to apply: the page keeps its current values and
  // nothing waits for the vendor list.
  if (settingId_ == 0) return;
  applyingStored_ = true;
  isBigModel_ = s.isBigModel;
  isNeedReply_ = s.isNeedReply;
  llmId_ = s.llmId;
  llmName_ = s.llmName;
  llmModelName_ = s.llmModelName;
  // Without a list the selection below does nothing, so applyVendorAnswer is told to do it later.
  // The stored vendor name is already in `llmName_` and can be shown meanwhile.
  storedWaitsForVendors_ = vendors_.empty();
  selectStoredVendor(llmId_);
  ensureParamFields();
  if (!s.key.empty()) {
    if (auto key = decodeObject(s.key)) {
      for (const auto& [name, value] : key->items()) {
        // A key member that the vendor does not list gets a field of its own, so its value is
        // shown and can go out again with the next save. For a name that already has a field this
        // adds nothing.
        addParamField(name);
        if (Gtk::Entry* field = paramField(name)) {
          // A text is shown without quotes; any other value is shown as its compact JSON, so the
          // number 5 appears as 5 and true as true.
          field->set_text(value.is_string() ? value.get<std::string>() : writeLlmJson(value));
        }
      }
    } else {
      noteUnreadable("key");
    }
  }
  setPromptText(s.prompt);
  baseUrlField_->set_text(s.llmBaseUrl);
  // The handler is bypassed, so a stored count above 20 is shown unchanged instead of being
  // rejected while loading; submitLlmSettings refuses it later. `lastHistoryText_` is set by hand
  // because the bypassed handler would have done it.
  historySyncing_ = true;
  lastHistoryText_ = std::to_string(s.historyCount);
  historyCountField_->set_text(lastHistoryText_);
  historySyncing_ = false;
  // An empty text leaves the current list alone. A readable one replaces it, and `[]` therefore
  // empties it; an unreadable one is noted and replaces nothing.
  if (!s.paramJson.empty()) {
    if (auto list = decodeObjectArray(s.paramJson)) {
      variables_.clear();
      // The decoded object is kept whole, so members without an accessor are written back by the
      // next save.
      for (auto& fields : *list) variables_.push_back(LlmVariable{std::move(fields)});
    } else {
      noteUnreadable("paramJson");
    }
  }
  if (!s.mcpJson.empty()) {
    if (auto list = decodeObjectArray(s.mcpJson)) {
      mcpEntries_.clear();
      for (auto& fields : *list) mcpEntries_.push_back(McpServerEntry{std::move(fields)});
    } else {
      noteUnreadable("mcpJson");
    }
  }
  syncSwitches();
  refreshVendorSection();
  rebuildVariableList();
  rebuildMcpList();
  // Called after all the stored texts have been tried, so several unreadable ones lead to a single
  // toast.
  showUnreadableOnce();
  applyingStored_ = false;
}

void LlmBotSettingsPage::noteUnreadable(const char* member) {
  // The member's name only: its text may hold keys.
  core::appLog(std::string("LLM settings: stored ") + member + " is unreadable");
  // Outside the applying of stored settings the problem is just logged. A vendor the user picks
  // whose parameters cannot be read therefore raises no message about stored data.
  if (applyingStored_) unreadable_ = true;
}

void LlmBotSettingsPage::showUnreadableOnce() {
  // Both the stored answer and a later vendor list can get here; `unreadableShown_` limits the
  // message to one per page.
  if (!unreadable_ || unreadableShown_) return;
  unreadableShown_ = true;
  app::showToast(kStoredPartlyUnreadable);
}

// Vendors and parameters.

void LlmBotSettingsPage::pickLlmVendor(const LlmVendor& vendor) {
  vendorPicked_ = true;
  llmId_ = vendor.id;
  llmName_ = vendor.displayName();
  selectedVendor_ = vendor;
  modelOptions_ = vendor.subItems.value_or(std::vector<LlmModelOption>{});
  llmModelName_.clear();
  clearParamFields();
  ensureParamFields();
  refreshVendorSection();
  core::appLog("选中的ID: " + std::to_string(vendor.id) + ", 名称: " + vendor.displayName());
}

void LlmBotSettingsPage::selectStoredVendor(std::int64_t llmId) {
  // Without a list there is nothing to select from; the stored id and name stay as they are.
  if (vendors_.empty()) return;
  auto found = std::find_if(vendors_.begin(), vendors_.end(), [llmId](const LlmVendor& v) {
    return std::to_string(v.id) == std::to_string(llmId);
  });
  // An id that is not in the list keeps the stored name and the present selection, so saving again
  // sends the vendor id and name it was loaded with.
  if (found == vendors_.end()) return;
  // A listed vendor without a name keeps the name from the stored settings.
  if (found->name) llmName_ = *found->name;
  selectedVendor_ = *found;
  if (found->subItemsNullText) return;
  // A vendor without models leaves the present options alone, whereas pickLlmVendor empties them.
  if (found->subItems) modelOptions_ = *found->subItems;
}

// Adds the vendor's fields that are missing and leaves existing ones with their text, so it can be
// called repeatedly. A vendor without parameters adds none.
void LlmBotSettingsPage::ensureParamFields() {
  if (!selectedVendor_.params) return;
  auto names = llmParamNames(*selectedVendor_.params);
  if (!names) return noteUnreadable("vendor params");
  for (const auto& name : *names) addParamField(name);
}

void LlmBotSettingsPage::clearParamFields() {
  // The rows are removed from the box while the records still hold their pointers; the records are
  // cleared after that.
  for (auto& f : paramFields_) ui::discardChild(*paramBox_, *f.row);
  paramFields_.clear();
}

void LlmBotSettingsPage::addParamField(const std::string& name) {
  // A name has at most one field. Both the vendor's parameters and the stored key ask for fields,
  // and a second request keeps the first field and what it contains.
  if (paramField(name)) return;
  auto* entry = plainEntry("请输入" + name);
  // Key values are secrets: masked until the eye is pressed.
  entry->set_visibility(false);
  entry->set_icon_from_icon_name(kRevealIcon, Gtk::ENTRY_ICON_SECONDARY);
  entry->set_icon_tooltip_text("显示", Gtk::ENTRY_ICON_SECONDARY);
  // The entry is captured by pointer, which is fine because the handler belongs to that same entry
  // and goes with it. The position is ignored since the entry has one icon.
  entry->signal_icon_release().connect([entry](Gtk::EntryIconPosition, const GdkEventButton*) {
    const bool show = !entry->get_visibility();
    entry->set_visibility(show);
    entry->set_icon_from_icon_name(show ? kConcealIcon : kRevealIcon, Gtk::ENTRY_ICON_SECONDARY);
    entry->set_icon_tooltip_text(show ? "隐藏" : "显示", Gtk::ENTRY_ICON_SECONDARY);
  });
  auto* row = llmui::labelledField(name, *withIcon(kKeyIcon, *entry));
  // The page's own show_all ran in the constructor, so a row added later must be shown here.
  row->show_all();
  paramBox_->pack_start(*row, Gtk::PACK_SHRINK);
  paramFields_.push_back({name, row, entry});
}

// Puts rows and records into the given order. `order` must contain the name of each present field
// exactly once: the records are replaced by those matched here, so an omitted field would no
// longer be read or saved. Names without a field are skipped.
void LlmBotSettingsPage::reorderParamFields(const std::vector<std::string>& order) {
  std::vector<ParamField> ordered;
  for (const auto& name : order) {
    auto it = std::find_if(paramFields_.begin(), paramFields_.end(),
                           [&name](const ParamField& f) { return f.name == name; });
    if (it == paramFields_.end()) continue;
    // The number of fields placed so far is the next free position: the first match goes to 0, the
    // second to 1. Rows and records thus stay in the same order.
    paramBox_->reorder_child(*it->row, static_cast<int>(ordered.size()));
    ordered.push_back(*it);
  }
  paramFields_ = std::move(ordered);
}

Gtk::Entry* LlmBotSettingsPage::paramField(const std::string& name) const {
  for (const auto& f : paramFields_) {
    if (f.name == name) return f.entry;
  }
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> LlmBotSettingsPage::paramValues() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& f : paramFields_) out.emplace_back(f.name, f.entry->get_text());
  return out;
}

void LlmBotSettingsPage::refreshVendorSection() {
  vendorChooser_->update(vendors_, llmName_);
  // The select takes a value only when it differs from the one passed last; what the user
  // typed or picked since then is passed first, so an emptied model empties the field.
  auto onModel = [this](const std::string& v) { llmModelName_ = v; };
  // For example, the last value passed was "", the user typed "abc", and a new vendor has emptied
  // the model. Passing "" at once would be no difference and "abc" would stay; passing "abc" and
  // then "" clears the field.
  modelSelect_->update(modelParams(modelOptions_, modelSelect_->field().get_text(), onModel));
  modelSelect_->update(modelParams(modelOptions_, llmModelName_, onModel));
  // The row follows the vendor's name, not its id, and submitLlmSettings uses the same test to
  // demand a base URL.
  baseUrlRow_->set_visible(llmName_ == kCustomVendorName);
}

bool LlmBotSettingsPage::baseUrlShown() const { return baseUrlRow_->get_visible(); }

// Texts.

std::string LlmBotSettingsPage::promptText() const {
  return promptField_->get_buffer()->get_text();
}

void LlmBotSettingsPage::setPromptText(const std::string& text) {
  promptField_->get_buffer()->set_text(text);
}

void LlmBotSettingsPage::onHistoryChanged() {
  // set_text below and in applyStoredLlmSettings fires this handler again; the flag ends that
  // inner call.
  if (historySyncing_) return;
  const std::string text = historyCountField_->get_text();
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // A value that is too large puts back the last accepted text, other characters are just dropped.
  // After "2", typing "25" returns to "2", while "1a5" becomes "15".
  const std::string kept = historyTooLarge(digits) ? lastHistoryText_ : digits;
  lastHistoryText_ = kept;
  // When nothing was filtered the field is not rewritten, so the cursor stays where the user is
  // typing.
  if (kept == text) return;
  historySyncing_ = true;
  historyCountField_->set_text(kept);
  // set_text moves the cursor, so it is put back at the end for typing to go on.
  historyCountField_->set_position(-1);
  historySyncing_ = false;
}

void LlmBotSettingsPage::syncSwitches() {
  // The switch shows just on or off, but the member can hold another stored number. A value of 2
  // is shown as off and, thanks to the flag, stays 2 until the user presses the switch.
  switchSyncing_ = true;
  bigModelSwitch_->set_active(isBigModel_ == 1);
  replySwitch_->set_active(isNeedReply_ == 1);
  switchSyncing_ = false;
}

// Saving.

void LlmBotSettingsPage::submitLlmSettings() {
  JsonObject key = JsonObject::object();
  for (const auto& f : paramFields_) {
    const std::string text = f.entry->get_text();
    const bool reserved = std::any_of(std::begin(kNotKeyNames), std::end(kNotKeyNames),
                                      [&f](const char* n) { return f.name == n; });
    // Empty fields are left out instead of being sent as "". With no field filled in, the key is
    // the text {}.
    if (reserved || text.empty()) continue;
    key[f.name] = text;
  }
  LlmSaveRequest request;
  request.botId = botId_;
  request.isBigModel = isBigModel_;
  request.llmId = llmId_;
  request.key = writeLlmJson(key);
  request.prompt = promptText();
  request.paramJson = variablesJson(variables_);
  request.mcpJson = mcpEntriesJson(mcpEntries_);
  request.llmName = llmName_;
  request.llmModelName = llmModelName_;
  // Sent whichever vendor is chosen; for the custom vendor it must not be empty.
  request.llmBaseUrl = baseUrlField_->get_text();
  request.isNeedReply = isNeedReply_;
  request.historyCount = historyValue(historyCountField_->get_text());

  if (llmName_.empty()) return app::showToast(kPickModelFirst);
  if (llmName_ == kCustomVendorName && request.llmBaseUrl.empty()) {
    return app::showToast(kCustomNeedsBaseUrl);
  }
  // The field's filter keeps typed values in range, but a stored count is shown unfiltered and may
  // still be above the limit here.
  if (request.historyCount > kMaxHistoryCount) return app::showToast(kHistoryTooLarge);
  // The coroutine gets the container, the request and the weak route but not the page, so closing
  // the dialog during the save is allowed.
  runLlmSave(container_, std::move(request), route_).detach();
}

// The lists.

void LlmBotSettingsPage::addVariable() {
  std::weak_ptr<bool> alive = alive_;
  openLlmVariableEditor(*this, "input", std::nullopt, [this, alive](std::optional<LlmVariable> v) {
    // The editor may answer after the page is gone, and an answer without a variable means there
    // is nothing to add.
    if (alive.expired() || !v) return;
    variables_.push_back(std::move(*v));
    rebuildVariableList();
  });
}

void LlmBotSettingsPage::editVariable(std::size_t i) {
  if (i >= variables_.size()) return;
  const LlmVariable& entry = variables_[i];
  auto type = entry.fields.find("type");
  // An entry whose `type` is missing or not a text is edited as "input", the type a new variable
  // starts with.
  const std::string startType =
      type != entry.fields.end() && type->is_string() ? type->get<std::string>() : "input";
  std::weak_ptr<bool> alive = alive_;
  openLlmVariableEditor(*this, startType, entry, [this, alive, i](std::optional<LlmVariable> v) {
    // The index is checked again because the list may have become shorter while the editor was
    // open.
    if (alive.expired() || !v || i >= variables_.size()) return;
    variables_[i] = std::move(*v);
    rebuildVariableList();
  });
}

void LlmBotSettingsPage::removeVariable(std::size_t i) {
  if (i >= variables_.size()) return;
  variables_.erase(variables_.begin() + static_cast<std::ptrdiff_t>(i));
  rebuildVariableList();
}

void LlmBotSettingsPage::addMcpServer() {
  std::weak_ptr<bool> alive = alive_;
  // Works like addVariable: an expired page or an empty result changes nothing.
  openMcpServerEditor(*this, std::nullopt, [this, alive](std::optional<McpServerEntry> e) {
    if (alive.expired() || !e) return;
    mcpEntries_.push_back(std::move(*e));
    rebuildMcpList();
  });
}

void LlmBotSettingsPage::editMcpServer(std::size_t i) {
  if (i >= mcpEntries_.size()) return;
  std::weak_ptr<bool> alive = alive_;
  openMcpServerEditor(*this, mcpEntries_[i], [this, alive, i](std::optional<McpServerEntry> e) {
    // The same second range check as in editVariable, made when the editor answers.
    if (alive.expired() || !e || i >= mcpEntries_.size()) return;
    mcpEntries_[i] = std::move(*e);
    rebuildMcpList();
  });
}

void LlmBotSettingsPage::removeMcpServer(std::size_t i) {
  if (i >= mcpEntries_.size()) return;
  mcpEntries_.erase(mcpEntries_.begin() + static_cast<std::ptrdiff_t>(i));
  rebuildMcpList();
}

namespace {

// One list row: the texts, then edit and delete; enter and leave report the hover.
Gtk::EventBox* listRow(const std::string& title, const std::optional<std::string>& sub,
                       std::function<void()> onEdit, std::function<void()> onDelete,
                       std::function<void(bool)> onHover) {
  // In GTK 3 a box has no window of its own, so the event box around it is what receives the
  // pointer's enter and leave events.
  auto* area = Gtk::make_managed<Gtk::EventBox>();
  area->add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->get_style_context()->add_class("llm-row");
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
  titleLabel->set_xalign(0);
  titleLabel->get_style_context()->add_class("llm-row-title");
  texts->pack_start(*titleLabel, Gtk::PACK_SHRINK);
  // An absent `sub` leaves out the second line, as the MCP rows do; an empty text still makes one.
  if (sub) {
    auto* subLabel = Gtk::make_managed<Gtk::Label>(*sub);
    subLabel->set_xalign(0);
    subLabel->set_ellipsize(Pango::ELLIPSIZE_END);
    subLabel->set_single_line_mode(true);
    subLabel->get_style_context()->add_class("llm-row-sub");
    texts->pack_start(*subLabel, Gtk::PACK_SHRINK);
  }
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  row->pack_start(*rowButton("document-edit-symbolic", "编辑", std::move(onEdit)),
                  Gtk::PACK_SHRINK);
  row->pack_start(*rowButton("user-trash-symbolic", "删除", std::move(onDelete)), Gtk::PACK_SHRINK);
  area->add(*row);
  // Moving onto a button inside the row is no leave.
  area->signal_enter_notify_event().connect([onHover](GdkEventCrossing*) {
    onHover(true);
    // False lets the event travel on to other handlers.
    return false;
  });
  area->signal_leave_notify_event().connect([onHover](GdkEventCrossing* e) {
    if (e->detail != GDK_NOTIFY_INFERIOR) onHover(false);
    return false;
  });
  return area;
}

Gtk::Widget* listDivider() {
  auto* line = Gtk::make_managed<Gtk::Box>();
  line->get_style_context()->add_class("llm-divider");
  return line;
}

// `hovered` is a row index, or -1 for none: no index equals -1, so the class is then removed from
// all rows. The class sits on the box inside the event box, the widget that also carries the row's
// style.
void markHovered(const std::vector<Gtk::EventBox*>& rows, int hovered) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto* child = rows[i]->get_child();
    if (!child) continue;
    auto style = child->get_style_context();
    if (static_cast<int>(i) == hovered) {
      style->add_class(kHoveredClass);
    } else {
      style->remove_class(kHoveredClass);
    }
  }
}

}  // namespace

// Builds all rows anew after each change, because the callbacks hold the row's index. If the
// second of three variables is removed, the third becomes index 1 and needs callbacks with that
// number.
void LlmBotSettingsPage::rebuildVariableList() {
  ui::discardChildren(*variableList_);
  // These pointers refer to the rows just discarded, so they and the hovered index are reset
  // before new rows are added.
  variableRows_.clear();
  hoveredVariableRow_ = -1;
  for (std::size_t i = 0; i < variables_.size(); ++i) {
    if (i > 0) variableList_->pack_start(*listDivider(), Gtk::PACK_SHRINK);
    auto* row = listRow(
        variables_[i].label(), variables_[i].name(), [this, i] { editVariable(i); },
        [this, i] { removeVariable(i); },
        [this, i](bool in) { setHoveredVariableRow(in ? static_cast<int>(i) : -1); });
    variableList_->pack_start(*row, Gtk::PACK_SHRINK);
    variableRows_.push_back(row);
  }
  // New widgets start hidden in GTK 3, so the list's rows have to be shown after each rebuild.
  variableList_->show_all();
  // The caption and the list disappear together when there is no variable; the section's header
  // with the add button stays.
  variablesSection_->set_visible(!variables_.empty());
  if (!variables_.empty()) variablesSection_->show_all();
}

// The counterpart of rebuildVariableList for the MCP servers, with the same index rule. The rows
// show just the name: the configuration is not displayed here and can hold authorisation headers.
void LlmBotSettingsPage::rebuildMcpList() {
  ui::discardChildren(*mcpList_);
  mcpRows_.clear();
  hoveredMcpRow_ = -1;
  for (std::size_t i = 0; i < mcpEntries_.size(); ++i) {
    if (i > 0) mcpList_->pack_start(*listDivider(), Gtk::PACK_SHRINK);
    auto* row = listRow(
        mcpEntries_[i].name(), std::nullopt, [this, i] { editMcpServer(i); },
        [this, i] { removeMcpServer(i); },
        [this, i](bool in) { setHoveredMcpRow(in ? static_cast<int>(i) : -1); });
    mcpList_->pack_start(*row, Gtk::PACK_SHRINK);
    mcpRows_.push_back(row);
  }
  mcpList_->show_all();
  mcpSection_->set_visible(!mcpEntries_.empty());
  if (!mcpEntries_.empty()) mcpSection_->show_all();
}

void LlmBotSettingsPage::setHoveredVariableRow(int i) {
  hoveredVariableRow_ = i;
  markHovered(variableRows_, i);
}

void LlmBotSettingsPage::setHoveredMcpRow(int i) {
  hoveredMcpRow_ = i;
  markHovered(mcpRows_, i);
}

// Gives nullptr past the end. The pointer is valid until the next rebuild, which discards the
// rows.
Gtk::EventBox* LlmBotSettingsPage::variableRow(std::size_t i) const {
  return i < variableRows_.size() ? variableRows_[i] : nullptr;
}

Gtk::EventBox* LlmBotSettingsPage::mcpRow(std::size_t i) const {
  return i < mcpRows_.size() ? mcpRows_[i] : nullptr;
}

bool LlmBotSettingsPage::variablesShown() const { return variablesSection_->get_visible(); }
bool LlmBotSettingsPage::mcpShown() const { return mcpSection_->get_visible(); }

// Opens the page as a dialog and returns its route. The container is captured by reference and
// must outlive the dialog; the bot id is moved into the builder, which gives the page a copy.
std::shared_ptr<ui::DialogRoute> openLlmBotSettingsPage(Gtk::Widget& context,
                                                        core::Container& container,
                                                        std::string botId) {
  return ui::pushDialog(context,
                        [&container, botId = std::move(botId)](ui::DialogRoute& r) {
                          return Gtk::make_managed<LlmBotSettingsPage>(r, container, botId);
                        },
                        {.barrierDismissible = false,
                         .maxWidth = kLlmSettingsWidth,
                         .maxHeightFraction = kLlmDialogHeightShare});
}

}  // namespace bots
