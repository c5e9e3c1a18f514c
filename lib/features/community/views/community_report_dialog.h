// The report form and the community report dialog.
//
// ReportForm is the form every report dialog shows: a title, one of nine fixed reasons in a
// drop-down, a description and an optional evidence image (a tile that opens the jpg/png
// picker). "提 交" checks the reason, then the description, shows the loading overlay,
// uploads the image when there is one and hands the reason, the description and the
// image's full address ("" without one) to the dialog's sender. Its outcome:
//   code 1                     "举报成功", the dialog closes
//   another code               its msg (or "举报失败，请稍后重试"), the dialog stays as it was
//   no answer (the empty text) "举报失败，请稍后重试", the dialog stays
//   the image cannot be read   "图片读取失败", the dialog stays
//   the upload fails           the overlay closes, nothing else
// The overlay is closed on every path. "关 闭" closes without sending.
//
//   auto route = community::openCommunityReportDialog(widget, "帖子标题", 1, postId);
//
// A chat report dialog builds the same form with its own look and sender:
//   ui::pushDialog(widget, [&](ui::DialogRoute& r) {
//     return Gtk::make_managed<community::ReportForm>(name, look, sender,
//                                                     ui::popWith(r));
//   }, {.maxWidth = community::kReportDialogMaxWidth});
// Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace ui {
class DialogRoute;
}

namespace community {

inline constexpr int kReportDialogMaxWidth = 351;

// The nine reasons, in the order the drop-down lists them.
const std::vector<std::string>& reportReasons();

// What differs between the report dialogs.
struct ReportFormLook {
  bool wrapTitle = false;      // false: one line, cut with an ellipsis
  int tileSize = 80;
  int tileIconSize = 30;
  double emptyTileVeil = 0.0;  // black veil over the tile without an image
  int buttonsGap = 0;          // extra space above the buttons
};

struct ReportInput {
  std::string reason;
  std::string content;
  std::string url;  // the evidence image's full address, "" without one
};

// Sends the report; the answer body, "" when the request failed.
using ReportSender = std::function<core::Task<std::string>(ReportInput)>;

class ReportForm : public Gtk::Box {
 public:
  ReportForm(const std::string& title, ReportFormLook look, ReportSender send,
             std::function<void()> close);
  ~ReportForm() override;

  const std::optional<std::string>& selectedReason() const { return reason_; }
  void chooseReason(const std::string& reason);
  std::string content() const;
  const std::string& evidencePath() const { return evidencePath_; }
  // Runs the picker; a cancelled one keeps the image chosen before.
  void pickEvidence();
  void setEvidencePath(const std::string& path);
  // The action of "提 交".
  void submit();
  bool submitting() const { return *busy_; }

  Gtk::Label& titleLabel() { return title_; }
  Gtk::Button& reasonBox() { return reasonBox_; }
  Gtk::Label& reasonText() { return reasonText_; }
  Gtk::TextView& contentField() { return field_; }
  Gtk::Button& evidenceTile() { return tile_; }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Button& submitButton() { return submit_; }
  // The drop-down's menu while it is open (its entries are buttons named by the reasons).
  Gtk::Widget* reasonMenu() const { return menu_; }
  // Whether the tile shows a picture now.
  bool tileHasPicture() const;

 private:
  class Tile;
  void openReasonMenu();

  ReportFormLook look_;
  ReportSender send_;
  std::function<void()> closeDialog_;
  std::optional<std::string> reason_;
  std::string evidencePath_;
  Gtk::Label title_;
  Gtk::Button reasonBox_;
  Gtk::Label reasonText_;
  Gtk::TextView field_;
  Gtk::Label hint_;
  Gtk::Button tile_;
  Tile* tileArea_ = nullptr;
  Gtk::Button close_{"关 闭"};
  Gtk::Button submit_{"提 交"};
  Gtk::Widget* menu_ = nullptr;
  std::shared_ptr<bool> busy_ = std::make_shared<bool>(false);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The sender of a community report: typ 1 a post, 2 a comment, with the id of either.
ReportSender sendCommunityReport(int typ, std::int64_t id);

// The community report dialog over the window of `context`; `subject` (the post's title or
// the comment's text) becomes its one-line title. A click outside closes it.
std::shared_ptr<ui::DialogRoute> openCommunityReportDialog(Gtk::Widget& context,
                                                           const std::string& subject, int typ,
                                                           std::int64_t id);

}  // namespace community
