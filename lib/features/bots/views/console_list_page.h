// ConsoleListPage: what a bot's instruction list and its quick-menu list share. A dialog
// with the title, "操作" / "完成" (the edit mode), "添加" and the close button; below, a
// progress indicator while loading, the empty view, or the records as cards. In the edit
// mode the cards are dragged into order by their handle (every entry's sort is sent, a
// refusal reloads the server's order) and end in a delete icon; a tap elsewhere on a card
// opens the record's editor. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/bots/console_lists_api.h"
#include "ui/dialogs/dialog_host.h"

namespace Gtk {
class Button;
class Stack;
}  // namespace Gtk

namespace ui {
class ReorderableList;
}

namespace bots {

inline constexpr int kConsoleListWidth = 500;
inline constexpr int kConsoleListHeight = 600;
inline constexpr int kConsoleEditorWidth = 360;
inline constexpr char kSortFailed[] = "排序失败";
inline constexpr char kDeleteDone[] = "删除成功";
inline constexpr char kDeleteFailed[] = "删除失败";
inline constexpr char kSaveDone[] = "保存成功";
inline constexpr char kSaveFailed[] = "保存失败";
// The class of a card's parts whose tap is their own (not the card's).
inline constexpr char kOwnTapClass[] = "bots-list-own-tap";

class ConsoleListPage : public Gtk::Box {
 public:
  enum class Body { loading, empty, list };
  struct Texts {
    std::string title;
    std::string emptyIcon;
    std::string emptyTitle;
    std::string emptyHint;
  };
  // Builds an editor's content; `onSaved` closes the editor and reloads the list.
  using EditorBuilder =
      std::function<Gtk::Widget*(ui::DialogRoute& route, std::function<void()> onSaved)>;

  ~ConsoleListPage() override;

  bool loading() const { return loading_; }
  bool editMode() const { return editMode_; }
  void setEditMode(bool on);
  Body body() const;
  const std::vector<nlohmann::json>& records() const { return records_; }
  const std::string& botId() const { return botId_; }
  ui::ReorderableList& reorderable() { return *list_; }
  // The card of record `index` while it is on screen, else null.
  Gtk::Widget* rowWidget(int index) const;
  // The dialog is still shown.
  bool isShown() const;

  // A completed drag from `from` to `to` (counted after the removal).
  void reorder(int from, int to);
  // Asks, then deletes record `index`.
  void confirmDelete(int index);
  // "添加" (none) or a tap on a card.
  virtual void openEditor(std::optional<nlohmann::json> record) = 0;

  class Model;

 protected:
  ConsoleListPage(ui::DialogRoute& route, std::string botId, Texts texts);

  // Starts the first load; the subclass calls it once it is built.
  void start();
  core::Task<void> loadRecords();
  void showEditor(EditorBuilder build);
  core::TaskScope& tasks() { return tasks_; }

  virtual core::Task<std::string> fetchList() = 0;
  virtual core::Task<std::string> sendSort(std::vector<SortEntry> entries) = 0;
  virtual core::Task<std::string> sendDelete(const nlohmann::json& record) = 0;
  virtual std::string deleteTitle() const = 0;
  virtual std::string deleteQuestion(const nlohmann::json& record) const = 0;
  // The card's lines for `record`.
  virtual Gtk::Widget* cardLines(const nlohmann::json& record) = 0;
  // In the edit mode, the buttons before the delete icon of card `index`.
  virtual void addEditButtons(Gtk::Box& trailing, int index) { (void)trailing, (void)index; }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 private:
  void showBody();
  void onCardTap(Gtk::Widget& card, GdkEventButton* event);
  void openCardEditor(Gtk::Widget& card);
  core::Task<void> sendOrder(std::vector<SortEntry> entries);
  core::Task<void> deleteRecord(int index);

  std::weak_ptr<ui::DialogRoute> route_;
  std::string botId_;
  Texts texts_;
  std::vector<nlohmann::json> records_;
  bool loading_ = true;
  bool editMode_ = false;
  Gtk::Button* modeButton_ = nullptr;
  Gtk::Stack* stack_ = nullptr;
  std::unique_ptr<Model> model_;
  ui::ReorderableList* list_ = nullptr;
  core::TaskScope tasks_;
};

// The JSON answer's data.list objects when its code is 1 (an absent list: empty); none for
// any other answer, also "" and non-JSON.
std::optional<std::vector<nlohmann::json>> consoleListOf(const std::string& body);
// The record's integer under `key` (also a whole-number text), else `fallback`.
std::int64_t recordIntOr(const nlohmann::json& record, const char* key, std::int64_t fallback);
// Every record's id with its place counted from 1.
std::vector<SortEntry> sortEntriesOf(const std::vector<nlohmann::json>& records);

}  // namespace bots
