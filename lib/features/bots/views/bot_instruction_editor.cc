/*
 * Edits one instruction in a form and creates a new one when no record was given. The fields are
 * filled once from the record, while the type is mirrored in instructionType_, which decides
 * whether the extra rows show and is the value sent. save() spawns send(), which checks the name,
 * chooses between the create and edit requests and, when toastSaveAnswer() accepts the answer,
 * runs the caller's callback.
 */
#include "features/bots/views/bot_instruction_editor.h"

#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>

#include "app/toast/toast.h"
#include "core/text/plain_text.h"
#include "features/bots/bot_record.h"
#include "features/bots/console_lists_api.h"
#include "features/bots/views/console_editor_parts.h"
#include "features/bots/views/console_list_page.h"

namespace bots {

namespace {

constexpr int kOrdinaryInstruction = 1;
constexpr char kOptionalHint[] = "可选";

// Limits the starting type to what the chooser offers: a stored 5 stays 5, while a stored 3
// matches no choice and becomes 1.
int startingInstructionType(const std::optional<nlohmann::json>& instruction) {
  if (!instruction) return kOrdinaryInstruction;
  const std::int64_t type = recordIntOr(*instruction, "instructionType", kOrdinaryInstruction);
  for (const auto& [value, label] : instructionTypeChoices()) {
    // The comparison is made in 64 bits, before any narrowing, so a huge stored number cannot wrap
    // round to an offered type.
    if (value == type) return value;
  }
  return kOrdinaryInstruction;
}

std::string instructionText(const std::optional<nlohmann::json>& instruction, const char* key) {
  return instruction ? recordText(*instruction, key) : std::string();
}

}  // namespace

// The list is built on first use and lives until the program ends, so the returned reference stays
// valid. instructionTypeLabel() repeats these values in a switch of its own; a type added here
// needs a label there as well.
const std::vector<std::pair<int, std::string>>& instructionTypeChoices() {
  static const std::vector<std::pair<int, std::string>> choices = {
      {1, "普通指令"}, {2, "直发指令"}, {5, "自定义输入指令"}};
  return choices;
}

// instructionType_ is computed from the member instruction_, because the parameter has been moved
// from by then. This relies on instruction_ being declared before instructionType_ in the class.
BotInstructionEditor::BotInstructionEditor(ui::DialogRoute& route, std::string botId,
                                           std::optional<nlohmann::json> instruction,
                                           std::function<void()> onSaved)
    : route_(route.weak_from_this()),
      botId_(std::move(botId)),
      instruction_(std::move(instruction)),
      onSaved_(std::move(onSaved)),
      instructionType_(startingInstructionType(instruction_)) {
  Gtk::Box& form = editorFrame(*this, instruction_ ? "编辑指令" : "添加指令",
                               ui::popWith(route), [this] { save(); });
  name_ = editorEntry("请输入指令名称", instructionText(instruction_, "name"));
  desc_ = editorEntry("请输入指令描述", instructionText(instruction_, "desc"));
  type_ = editorChooser("指令类型", instructionTypeChoices(), instructionType_);
  default_ = editorEntry(kOptionalHint, instructionText(instruction_, "defaultText"));
  hint_ = editorEntry(kOptionalHint, instructionText(instruction_, "hintText"));
  form.pack_start(*editorRow("指令名称", *name_), Gtk::PACK_SHRINK);
  form.pack_start(*editorRow("指令描述", *desc_), Gtk::PACK_SHRINK);
  form.pack_start(*editorRow("指令类型", *type_), Gtk::PACK_SHRINK);
  auto* extra = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  extra->pack_start(*editorRow("输入框默认文字", *default_), Gtk::PACK_SHRINK);
  extra->pack_start(*editorRow("输入框提示文字", *hint_), Gtk::PACK_SHRINK);
  form.pack_start(*extra, Gtk::PACK_SHRINK);
  extraRows_ = extra;
  type_->signal_changed().connect(
      [this] { setInstructionType(chosenValue(*type_, kOrdinaryInstruction)); });
  show_all();
  // show_all reveals the extra rows for every type, so the rule for the current type is applied
  // after it.
  extraRows_->set_visible(extraFieldsShown());
}

BotInstructionEditor::~BotInstructionEditor() = default;

// Serves callers as well as the chooser's own signal. With 1 shown, a call with 5 sets the
// chooser, whose signal enters here again with 5; the chooser now matches, so the second pass only
// repeats the visibility and the recursion ends.
void BotInstructionEditor::setInstructionType(int type) {
  instructionType_ = type;
  if (chosenValue(*type_, -1) != type) type_->set_active_id(std::to_string(type));
  extraRows_->set_visible(extraFieldsShown());
}

bool BotInstructionEditor::extraFieldsShown() const {
  return instructionType_ == kOrdinaryInstruction;
}

void BotInstructionEditor::save() {
  if (saving_) return;
  tasks_.spawn(send());
}

core::Task<void> BotInstructionEditor::send() {
  // The texts are copied out of the widgets before the wait, so typing during the request does not
  // alter what is sent.
  InstructionFields fields{.name = core::trimText(name_->get_text()),
                           .desc = core::trimText(desc_->get_text()),
                           .type = instructionType_,
                           // As typed, also while their fields are hidden.
                           .defaultText = default_->get_text(),
                           .hintText = hint_->get_text()};
  if (fields.name.empty()) {
    app::showToast(kInstructionNameMissing);
    co_return;
  }
  // Copied into the coroutine frame, because running the callback closes the editor that owns
  // onSaved_.
  std::function<void()> onSaved = onSaved_;
  std::string answer;
  // Raised only after the name check, so the early return above has nothing to reset. Until it is
  // lowered again, save() returns at once.
  saving_ = true;
  {
    // The inner block ends this scope before the answer is shown or the callback runs.
    app::LoadingScope loading;
    if (instruction_) {
      auto request =
          editInstruction(recordIntOr(*instruction_, "id", 0), botId_, std::move(fields));
      answer = co_await std::move(request);
    } else {
      auto request = createInstruction(botId_, std::move(fields));
      answer = co_await std::move(request);
    }
  }
  saving_ = false;
  // The callback closes this editor: nothing of it is touched afterwards.
  if (toastSaveAnswer(answer) && onSaved) onSaved();
}

}  // namespace bots
