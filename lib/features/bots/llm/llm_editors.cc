/*
 * Builds the two modal editors and the widget parts they share with the settings page. An opener
 * pushes a dialog whose builder creates the editor with its route; the editor fills its fields
 * from the optional entry and wires the footer's save button to its submit method. Submit trims
 * the fields, toasts at the first failed check and leaves the dialog open, or pops the route with
 * a JsonObject. The opener's completion callback wraps that object in the entry type and hands it
 * to `done`; any other result arrives there as nullopt.
 */
#include "features/bots/llm/llm_editors.h"

#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/textview.h>

#include <chrono>
#include <random>

#include "app/toast/toast.h"
#include "core/config/settings.h"
#include "core/text/json_text.h"
#include "features/bots/views/bots_css.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/app_dialog.h"

namespace bots {

namespace {

constexpr char kIdLetters[] = "abcdefghijklmnopqrstuvwxyz";
constexpr int kEditorSpacing = 14;
// With the two line counts below, the configuration field is at least 20 * 3 = 60 and at most 20 *
// 6 = 120 pixels high.
constexpr int kConfigLineHeight = 20;
constexpr int kConfigMinLines = 3;
constexpr int kConfigMaxLines = 6;
constexpr int kHelpMaxWidthChars = 26;  // about 320 pixels of 13 px text
constexpr auto kHelpTapDuration = std::chrono::seconds(10);
constexpr int kFooterButtonWidth = 110;
constexpr int kFooterButtonHeight = 36;

constexpr char kMcpAddTitle[] = "添加MCP设置";
constexpr char kMcpEditTitle[] = "编辑MCP设置";
constexpr char kNameMissing[] = "请填写名称";
constexpr char kConfigMissing[] = "请填写MCP服务配置";
constexpr char kConfigInvalid[] = "MCP服务配置格式不正确";
constexpr char kVariableAddTitle[] = "添加变量";
constexpr char kVariableEditTitle[] = "编辑变量";
constexpr char kVariableNameMissing[] = "请填写变量名";
constexpr char kVariableLabelMissing[] = "请填写显示名";
constexpr char kVariableOptionsMissing[] = "请填写选项";
constexpr char kSelectType[] = "select";

// Strips ASCII blanks from both ends and keeps those inside: "  a b\n" becomes "a b". A full-width
// space is not in the set and stays, so a name made only of such spaces counts as filled in.
std::string trimmed(const std::string& text) {
  constexpr char kBlanks[] = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  // Text of blanks only must leave here: substr() with npos as its start would throw.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// The chat API host's authority (host and port) from its base address.
std::string chatApiAuthority() {
  std::string base = core::settings().chatApiBase;
  const auto scheme = base.find("://");
  if (scheme != std::string::npos) base = base.substr(scheme + 3);
  const auto slash = base.find('/');
  if (slash != std::string::npos) base = base.substr(0, slash);
  return base;
}

// Colours are given by @name only, so the text is the same for every palette and the parameter
// needs no name.
std::string llmCss(const ui::AppPalette&) {
  std::string css;
  css += ".llm-dialog { background-color: @dialogSurface; border-radius: 12px; }\n";
  css += ".llm-dialog-header { padding: 16px 20px 12px 20px; }\n";
  css += ".llm-dialog-title { font-size: 17px; font-weight: 600; color: @textHeading; }\n";
  css += ".llm-dialog-body { padding: 16px 20px 16px 20px; }\n";
  css += ".llm-dialog-footer { padding: 12px 20px 16px 20px; }\n";
  css += ".llm-divider { background-color: @separator; min-height: 1px; }\n";
  css += ".llm-field-label { font-size: 13px; color: @textSecondary; }\n";
  css +=
      ".llm-field-box { border-radius: 10px; background-color: @inputBackground;"
      " border: 1px solid @inputBorder; padding: 2px 8px; min-height: 36px; }\n";
  // The box around a field draws the border and background, so the GTK widgets inside must drop
  // their own or two frames would show.
  css +=
      ".llm-field-box entry, .llm-field-box textview, .llm-field-box textview text,"
      " .llm-field-box combobox button { border: none; box-shadow: none;"
      " background: none; background-image: none; font-size: 13px; color: @inputText; }\n";
  css += ".llm-field-box scrolledwindow { background: none; border: none; }\n";
  css += ".llm-field-icon { color: @textHint; }\n";
  css += ".llm-help-icon { color: @textHint; }\n";
  css += ".llm-help-text { font-size: 13px; padding: 8px; }\n";
  css += ".llm-section-title { font-size: 14px; font-weight: 600; color: @textPrimary; }\n";
  css += ".llm-caption { font-size: 12px; color: @textHint; }\n";
  css += ".llm-list { border-radius: 10px; border: 1px solid @border; }\n";
  css += ".llm-row { padding: 8px 10px; }\n";
  css += ".llm-row.hovered { background-color: @itemHover; }\n";
  css += ".llm-row-title { font-size: 13px; color: @textPrimary; }\n";
  css += ".llm-row-sub { font-size: 12px; color: @textHint; }\n";
  css += ".llm-switch-row label { font-size: 13px; color: @textPrimary; }\n";
  // GTK paints a background image over the background colour, so a theme's image has to be removed
  // here and in the checked state for the colour to be seen.
  css +=
      ".llm-switch-row switch { background-image: none; background-color: @progressTrack;"
      " border-color: @border; }\n";
  css +=
      ".llm-switch-row switch:checked { background-image: none; background-color: @primary;"
      " border-color: @primary; }\n";
  css +=
      "button.llm-small-button { border-radius: 8px; padding: 2px 12px; min-height: 28px;"
      " background-image: none; box-shadow: none; background-color: @secondaryButton;"
      " border: 1px solid @secondaryButtonBorder; }\n";
  css += "button.llm-small-button label { color: @primary; }\n";
  css += ".llm-vendor-icon { min-width: 24px; min-height: 24px; }\n";
  css += ".llm-vendor-row { padding: 6px 10px; }\n";
  css += ".llm-vendor-row label { font-size: 13px; color: @textPrimary; }\n";
  css +=
      "button.llm-vendor-button { border: none; box-shadow: none; background: none;"
      " background-image: none; padding: 0; }\n";
  css += "button.llm-vendor-button label { font-size: 13px; color: @inputText; }\n";
  css += ".llm-arrow { color: @textHint; }\n";
  // The settings chooser.
  css += ".llm-chooser { background-color: @dialogSurface; border-radius: 16px; padding: 20px; }\n";
  css += ".llm-chooser-title { font-size: 17px; font-weight: 600; color: @textHeading; }\n";
  css += ".llm-chooser-tile { border-radius: 12px; border: 1px solid @border; padding: 14px; }\n";
  css += ".llm-chooser-tile:hover { background-color: @itemHover; }\n";
  css +=
      ".llm-chooser-icon { min-width: 44px; min-height: 44px; border-radius: 12px;"
      " background-color: @primarySoft; color: @primary; }\n";
  css += ".llm-chooser-tile-title { font-size: 15px; font-weight: 600; color: @textPrimary; }\n";
  css += ".llm-chooser-tile-text { font-size: 12px; color: @textSecondary; }\n";
  return css;
}

Gtk::Widget* divider() {
  auto* line = Gtk::make_managed<Gtk::Box>();
  line->get_style_context()->add_class("llm-divider");
  return line;
}

// The hint also serves as the accessible name, because the visible label built by labelledField()
// is a separate widget that is not linked to the entry. The frame is off since the surrounding box
// draws one.
Gtk::Entry* oneLineField(const std::string& hint) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_has_frame(false);
  entry->set_placeholder_text(hint);
  entry->get_accessible()->set_name(hint);
  return entry;
}

// A text view 3 to 6 lines high that scrolls beyond.
Gtk::Widget* multiLine(Gtk::TextView& view) {
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No horizontal scrolling: long lines wrap instead, at words where possible and inside them
  // otherwise, which a long address in the configuration needs.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_min_content_height(kConfigLineHeight * kConfigMinLines);
  scroll->set_max_content_height(kConfigLineHeight * kConfigMaxLines);
  // Lets the view grow with its text between the minimum and maximum height; without it the field
  // would not follow its content.
  scroll->set_propagate_natural_height(true);
  view.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Tab moves the focus on to the next widget instead of typing a tab into the text.
  view.set_accepts_tab(false);
  scroll->add(view);
  return scroll;
}

// A route that is already gone drops the result silently. The result must stay a JsonObject: the
// openers cast to exactly that type and take anything else for a dialog closed without saving.
void closeWith(const std::weak_ptr<ui::DialogRoute>& route, JsonObject result) {
  if (auto r = route.lock()) r->pop(std::move(result));
}

}  // namespace

std::string randomEntryId() {
  // Seeded once, at the first call, and shared by later ones. Each draw is an index into
  // kIdLetters, both ends included: 0, 7 and 25 give "ahz". There are 26 * 26 * 26 = 17576
  // possible ids.
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> letter(0, 25);
  std::string id;
  for (int i = 0; i < 3; ++i) id += kIdLetters[letter(generator)];
  return id;
}

// A parse error comes back as a discarded value. Only the syntax counts: 42 or [] pass as well,
// and an mcpServers key is not required.
bool isValidJsonText(const std::string& text) { return !core::parseJson(text).is_discarded(); }

std::string defaultMcpTemplate() {
  // Dumping the address as a JSON value supplies the quotes and any escapes, which is why the
  // template below puts no quotes around it. The scheme is always https, whatever the configured
  // base uses, since chatApiAuthority() drops it.
  const std::string url = core::dumpJson(nlohmann::json("https://" + chatApiAuthority() + "/mcp"));
  return "{\n"
         "  \"mcpServers\": {\n"
         "    \"qiaolink-bot\": {\n"
         "      \"url\": " +
         url +
         ",\n"
         "      \"headers\": {\n"
         "        \"Authorization\": \"Bearer Token\"\n"
         "      }\n"
         "    }\n"
         "  }\n"
         "}";
}

namespace llmui {

// Runs more than once for a dialog: each editor's constructor calls it and dialogFrame() does so
// again, so that a page using the frame alone is styled too.
void addLlmCss() {
  addBotsCss();
  ui::ensureKitCss("bots-llm", llmCss);
}

// Returns the whole column, not the field, so hiding the returned widget hides the label along
// with the box. The variable editor relies on this for its options row.
Gtk::Widget* labelledField(const std::string& label, Gtk::Widget& field, Gtk::Widget* beside) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* title = Gtk::make_managed<Gtk::Label>(label);
  title->set_xalign(0);
  title->get_style_context()->add_class("llm-field-label");
  top->pack_start(*title, Gtk::PACK_SHRINK);
  if (beside) top->pack_start(*beside, Gtk::PACK_SHRINK);
  column->pack_start(*top, Gtk::PACK_SHRINK);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  box->get_style_context()->add_class("llm-field-box");
  box->pack_start(field, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*box, Gtk::PACK_SHRINK);
  return column;
}

Gtk::Widget* dialogFrame(const std::string& title, Gtk::Widget& body, Gtk::Widget& footer) {
  addLlmCss();
  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  frame->get_style_context()->add_class("llm-dialog");
  auto* header = Gtk::make_managed<Gtk::Label>(title);
  header->set_xalign(0);
  header->get_style_context()->add_class("llm-dialog-title");
  auto* headerBox = Gtk::make_managed<Gtk::Box>();
  headerBox->get_style_context()->add_class("llm-dialog-header");
  headerBox->pack_start(*header, Gtk::PACK_EXPAND_WIDGET);
  frame->pack_start(*headerBox, Gtk::PACK_SHRINK);
  // divider() is called anew for each place because a GTK widget can have only one parent.
  frame->pack_start(*divider(), Gtk::PACK_SHRINK);
  // Only the body scrolls. Header and footer are packed outside this window, so the title and the
  // buttons stay in view when the body is higher than the dialog may be.
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Makes a short dialog as high as its body needs; a scrolled window would otherwise ask for very
  // little height.
  scroll->set_propagate_natural_height(true);
  body.get_style_context()->add_class("llm-dialog-body");
  scroll->add(body);
  frame->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  frame->pack_start(*divider(), Gtk::PACK_SHRINK);
  footer.get_style_context()->add_class("llm-dialog-footer");
  frame->pack_start(footer, Gtk::PACK_SHRINK);
  return frame;
}

// The order of the vector is the order in the row, close before save. Both buttons get the same
// fixed size, so the differing labels don't change their widths.
Gtk::Widget* closeSaveFooter(std::function<void()> onClose, std::function<void()> onSave) {
  auto* close = Gtk::make_managed<ui::AppDialogButton>("关闭", std::move(onClose), false, false);
  auto* save = Gtk::make_managed<ui::AppDialogButton>("保存", std::move(onSave), true, false);
  close->set_size_request(kFooterButtonWidth, kFooterButtonHeight);
  save->set_size_request(kFooterButtonWidth, kFooterButtonHeight);
  return Gtk::make_managed<ui::AppDialogButtonRow>(std::vector<Gtk::Widget*>{close, save});
}

}  // namespace llmui

// MCP server editor.

McpServerEditor::McpServerEditor(ui::DialogRoute& route, std::optional<McpServerEntry> entry)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      route_(route.weak_from_this()),
      entry_(std::move(entry)) {
  // The route is held weakly, which needs a route already owned by a shared_ptr. The editor
  // therefore doesn't keep its own dialog alive.
  llmui::addLlmCss();
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kEditorSpacing);
  nameField_ = oneLineField("您的MCP名称");
  body->pack_start(*llmui::labelledField("名称", *nameField_), Gtk::PACK_SHRINK);

  auto* helpIcon = Gtk::make_managed<Gtk::Image>();
  helpIcon->set_from_icon_name("dialog-question-symbolic", Gtk::ICON_SIZE_MENU);
  helpIcon->get_style_context()->add_class("llm-help-icon");
  // An image has no window of its own and receives no button events, so the event box around it
  // takes the tap. Hovering shows the same text as a tooltip.
  auto* helpTap = Gtk::make_managed<Gtk::EventBox>();
  helpTap->add(*helpIcon);
  helpTap->set_tooltip_text(kMcpHelpText);
  helpTap->get_accessible()->set_name("MCP服务配置说明");
  helpTap->signal_button_release_event().connect([this](GdkEventButton*) {
    showHelp();
    return true;
  });
  help_ = Gtk::make_managed<Gtk::Popover>(*helpTap);
  auto* helpLabel = Gtk::make_managed<Gtk::Label>(kMcpHelpText);
  helpLabel->set_line_wrap(true);
  helpLabel->set_max_width_chars(kHelpMaxWidthChars);
  helpLabel->set_xalign(0);
  helpLabel->get_style_context()->add_class("llm-help-text");
  // The popover is attached to the icon and not packed into this box, so the show_all() at the end
  // doesn't reach its label.
  helpLabel->show();
  help_->add(*helpLabel);

  configField_ = Gtk::make_managed<Gtk::TextView>();
  configField_->get_accessible()->set_name("MCP服务配置");
  body->pack_start(*llmui::labelledField("MCP服务配置", *multiLine(*configField_), helpTap),
                   Gtk::PACK_SHRINK);

  // Editing shows the stored configuration as it is; only a new entry gets the template, and its
  // name stays empty so that the user must choose one.
  if (entry_) {
    nameField_->set_text(entry_->name());
    setConfigText(entry_->config());
  } else {
    setConfigText(defaultMcpTemplate());
  }

  auto* footer = llmui::closeSaveFooter(ui::popWith(route), [this] { submitMcpServer(); });
  pack_start(*llmui::dialogFrame(entry_ ? kMcpEditTitle : kMcpAddTitle, *body, *footer),
             Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

std::string McpServerEditor::configText() const { return configField_->get_buffer()->get_text(); }

void McpServerEditor::setConfigText(const std::string& text) {
  configField_->get_buffer()->set_text(text);
}

void McpServerEditor::showHelp() {
  help_->popup();
  // The popover closes ten seconds after the tap. A further tap schedules a new ten seconds and
  // stores that handle in place of the last.
  helpTimer_ = core::clock().schedule(kHelpTapDuration, [this] { help_->popdown(); });
}

bool McpServerEditor::helpShown() const { return help_->get_visible(); }

void McpServerEditor::submitMcpServer() {
  const std::string name = trimmed(nameField_->get_text());
  const std::string config = trimmed(configText());
  // An edited entry keeps its id, so the caller can match the result to the existing one. A new
  // entry, or an old one without an id, gets a fresh one, drawn again at each attempt to save.
  const std::string id = entry_ && entry_->hasId() ? entry_->id() : randomEntryId();
  // The checks go from the top field down and stop at the first failure, so one save shows at most
  // one toast. Returning without a pop keeps the dialog and what was typed.
  if (name.empty()) return app::showToast(kNameMissing);
  if (config.empty()) return app::showToast(kConfigMissing);
  if (!isValidJsonText(config)) return app::showToast(kConfigInvalid);
  // Built from scratch, so the result holds just these three keys; other fields of an edited entry
  // are not carried over.
  JsonObject result = JsonObject::object();
  result["id"] = id;
  result["name"] = name;
  // Stored as one string holding the trimmed text, not as a nested object, so the user's line
  // breaks and key order survive.
  result["config"] = config;
  closeWith(route_, std::move(result));
}

// Variable editor.

const std::vector<std::pair<std::string, std::string>>& LlmVariableEditor::typeChoices() {
  // Each pair is the shown name, then the stored type. syncType() looks a type up by the second
  // part, so a new type must be added here to be selectable.
  static const std::vector<std::pair<std::string, std::string>> choices = {
      {"文本", "input"}, {"下拉选项", kSelectType}};
  return choices;
}

LlmVariableEditor::LlmVariableEditor(ui::DialogRoute& route, std::string type,
                                     std::optional<LlmVariable> entry)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      route_(route.weak_from_this()),
      entry_(std::move(entry)),
      variableType_(std::move(type)) {
  // The starting type comes from the `type` argument alone; the type stored in `entry` is not read
  // here, so a caller that edits must pass it.
  llmui::addLlmCss();
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kEditorSpacing);

  typeChooser_ = Gtk::make_managed<Gtk::ComboBoxText>(true);
  // append() takes the id first and the text second, the reverse of the pair. The stored type thus
  // becomes the id that the changed handler reads.
  for (const auto& [shown, value] : typeChoices()) typeChooser_->append(value, shown);
  // The entry of a ComboBoxText with an entry carries the hint; it is read-only here.
  if (auto* typeEntry = typeChooser_->get_entry()) {
    typeEntry->set_placeholder_text("选择类型");
    typeEntry->set_editable(false);
    typeEntry->set_can_focus(false);
    typeEntry->set_has_frame(false);
  }
  typeChooser_->get_accessible()->set_name("变量类型");
  typeChooser_->signal_changed().connect([this] {
    // syncType() changes the chooser itself, which emits this signal at once. Without the guard
    // the handler would re-enter setVariableType() in the middle of the update.
    if (syncing_) return;
    const Glib::ustring id = typeChooser_->get_active_id();
    // The id is empty when no item is active; the current type is then kept.
    if (!id.empty()) setVariableType(id);
  });
  body->pack_start(*llmui::labelledField("变量类型", *typeChooser_), Gtk::PACK_SHRINK);

  nameField_ = oneLineField("请输入变量名（如：name）");
  body->pack_start(*llmui::labelledField("变量名", *nameField_), Gtk::PACK_SHRINK);
  labelField_ = oneLineField("请输入显示在界面的名称（如：用户名）");
  body->pack_start(*llmui::labelledField("显示名", *labelField_), Gtk::PACK_SHRINK);
  optionsField_ = oneLineField("请输入选项，用#分隔（如：北京#上海#广州）");
  // The row is kept, not just the entry, so that label and field are hidden together.
  optionsRow_ = llmui::labelledField("下拉选项", *optionsField_);
  body->pack_start(*optionsRow_, Gtk::PACK_SHRINK);

  if (entry_) {
    nameField_->set_text(entry_->name());
    labelField_->set_text(entry_->label());
    // Options are filled in only for a dropdown. An entry opened with another type starts with an
    // empty options field, even if it has stored options.
    if (variableType_ == kSelectType) optionsField_->set_text(entry_->options());
  }

  auto* footer = llmui::closeSaveFooter(ui::popWith(route), [this] { submitLlmVariable(); });
  pack_start(*llmui::dialogFrame(entry_ ? kVariableEditTitle : kVariableAddTitle, *body, *footer),
             Gtk::PACK_EXPAND_WIDGET);
  // These three steps depend on their order. show_all() must first show the row's children, since
  // it skips a widget marked no-show-all together with everything inside it. The mark then keeps a
  // later show_all() by a parent from revealing a hidden row, and syncType() sets the row's real
  // visibility.
  show_all();
  optionsRow_->set_no_show_all(true);
  syncType();
}

void LlmVariableEditor::setVariableType(const std::string& type) {
  variableType_ = type;
  syncType();
}

bool LlmVariableEditor::optionsShown() const { return optionsRow_->get_visible(); }

// Brings chooser and options row in line with variableType_. "input" selects the first item and
// hides the row, "select" selects the second and shows it. For a type not in the list the row is
// hidden and no item is active, while variableType_ keeps its value.
void LlmVariableEditor::syncType() {
  syncing_ = true;
  bool known = false;
  for (const auto& [shown, value] : typeChoices()) known = known || value == variableType_;
  if (known) {
    typeChooser_->set_active_id(variableType_);
  } else {
    // An empty or unknown type shows the hint and no item.
    typeChooser_->set_active(-1);
    // Deselecting leaves the last text in the entry, and the placeholder shows only while the
    // entry is empty.
    if (auto* typeEntry = typeChooser_->get_entry()) typeEntry->set_text("");
  }
  syncing_ = false;
  optionsRow_->set_visible(variableType_ == kSelectType);
}

// Works like submitMcpServer(): the same id rule, and the first failed check toasts and leaves the
// dialog open. Options are required only for a dropdown.
void LlmVariableEditor::submitLlmVariable() {
  const std::string name = trimmed(nameField_->get_text());
  const std::string label = trimmed(labelField_->get_text());
  const std::string options = trimmed(optionsField_->get_text());
  const std::string id = entry_ && entry_->hasId() ? entry_->id() : randomEntryId();
  if (name.empty()) return app::showToast(kVariableNameMissing);
  if (label.empty()) return app::showToast(kVariableLabelMissing);
  if (variableType_ == kSelectType && options.empty())
    return app::showToast(kVariableOptionsMissing);
  JsonObject result = JsonObject::object();
  result["id"] = id;
  result["name"] = name;
  result["label"] = label;
  result["type"] = variableType_;
  // The key is left out when there are no options, so a plain text variable doesn't carry an empty
  // one.
  if (!options.empty()) result["options"] = options;
  closeWith(route_, std::move(result));
}

// Opening.

std::shared_ptr<ui::DialogRoute> openMcpServerEditor(
    Gtk::Widget& context, std::optional<McpServerEntry> entry,
    std::function<void(std::optional<McpServerEntry>)> done) {
  return ui::pushDialog(
      context,
      [entry = std::move(entry)](ui::DialogRoute& r) {
        // The captured entry is const inside this lambda, so the editor gets a copy and its edits
        // never touch the captured value.
        return Gtk::make_managed<McpServerEditor>(r, entry);
      },
      {.barrierDismissible = true,
       .maxWidth = kMcpEditorWidth,
       .maxHeightFraction = kLlmDialogHeightShare},
      [done = std::move(done)](std::any result) {
        if (!done) return;
        // The pointer form of any_cast yields null for an empty or different result instead of
        // throwing. Closing without saving thus ends in the nullopt call below, and a non-empty
        // `done` is called once per result either way.
        if (auto* fields = std::any_cast<JsonObject>(&result)) return done(McpServerEntry{*fields});
        done(std::nullopt);
      });
}

std::shared_ptr<ui::DialogRoute> openLlmVariableEditor(
    Gtk::Widget& context, std::string type, std::optional<LlmVariable> entry,
    std::function<void(std::optional<LlmVariable>)> done) {
  return ui::pushDialog(
      context,
      [type = std::move(type), entry = std::move(entry)](ui::DialogRoute& r) {
        // The type travels beside the entry because a new variable has a type before it has an
        // entry.
        return Gtk::make_managed<LlmVariableEditor>(r, type, entry);
      },
      {.barrierDismissible = true,
       .maxWidth = kVariableEditorWidth,
       .maxHeightFraction = kLlmDialogHeightShare},
      [done = std::move(done)](std::any result) {
        if (!done) return;
        // Same result rule as in openMcpServerEditor(): a JsonObject means saved, anything else
        // means closed without saving.
        if (auto* fields = std::any_cast<JsonObject>(&result)) return done(LlmVariable{*fields});
        done(std::nullopt);
      });
}

}  // namespace bots
