// The edit history of one message: a 400 by 300 dialog, opened from the row's "已编辑" mark,
// that lists the earlier versions ten a page (the title on one line, the time below) and
// opens one of them in "消息记录", drawn by its content type. The view owns the history's
// page state (EditHistoryNotifier) and starts the first page when it is made; closing the
// dialog drops it. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/state/subscription.h"

namespace ui {
class DialogRoute;
class LazyList;
}  // namespace ui

namespace chat {

class EditHistoryNotifier;
struct EditHistoryState;

inline constexpr char kEditHistoryNoData[] = "--无数据--";
inline constexpr char kEditHistoryEnd[] = "--到底了--";
inline constexpr char kEditHistoryMore[] = "点击加载更多";
inline constexpr char kEditRecordTitle[] = "消息记录";
inline constexpr char kEditRecordClose[] = "关闭";
inline constexpr int kEditHistoryWidth = 400;
inline constexpr int kEditHistoryHeight = 300;

// A record's earlier text: the `text` of its contentOld (a JSON text); "" when contentOld is
// not JSON or has no text.
std::string editRecordText(const nlohmann::json& record);
// The same on one line: every line break a blank.
std::string editRecordLine(const nlohmann::json& record);
// Its content type number (0 when missing) and time in milliseconds (0 when missing).
int editRecordType(const nlohmann::json& record);
std::int64_t editRecordTime(const nlohmann::json& record);
// The type badge of "消息记录": "文本", "Markdown", or "" for none.
std::string editRecordBadge(int contentType);

class EditHistoryView : public Gtk::Box {
 public:
  enum class Footer { spinner, noData, end, none, more };

  explicit EditHistoryView(const std::string& msgId);
  ~EditHistoryView() override;

  EditHistoryNotifier& history() { return *history_; }
  ui::LazyList& list() { return *list_; }
  Footer footer() const { return footer_; }
  // The footer row while it is on screen (null otherwise).
  Gtk::Widget* footerRow() const;
  // What "点击加载更多" does: the next page, ignored while one is on its way.
  void loadMore();

  class Model;

 private:
  void show(const EditHistoryState& state);

  std::shared_ptr<EditHistoryNotifier> history_;
  std::unique_ptr<Model> model_;
  ui::LazyList* list_ = nullptr;
  Footer footer_ = Footer::spinner;
  std::size_t shownRecords_ = 0;
  core::Subscription sub_;
};

// The history dialog over the window of `context`; a tap outside closes it.
std::shared_ptr<ui::DialogRoute> showEditHistoryDialog(Gtk::Widget& context,
                                                       const std::string& msgId);
// "消息记录" of one record over the window of `context`.
std::shared_ptr<ui::DialogRoute> showEditRecord(Gtk::Widget& context, const nlohmann::json& record);

// The message rows' "已编辑" opens the history dialog.
void installEditHistory();

}  // namespace chat
