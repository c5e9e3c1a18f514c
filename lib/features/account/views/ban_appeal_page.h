// BanAppealPage: the full page over the sign-in page after a sign-in answered "banned":
// the server's explanation and the appeal sheet.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "core/async/task_scope.h"
#include "features/account/ban_appeal.h"
#include "features/account/login_model.h"

namespace ui {
class DialogRoute;
}

namespace account {

class BanAppealPage : public Gtk::Box {
 public:
  explicit BanAppealPage(BanNotice notice);
  ~BanAppealPage() override;

  const BanNotice& notice() const { return notice_; }
  BanAppealModel& model() { return model_; }

  void openAppealSheet();
  // The open sheet's route, or null.
  ui::DialogRoute* sheet() const { return sheet_.get(); }

 private:
  Gtk::Widget* buildSheet(ui::DialogRoute& route);
  void closeSheet();

  BanNotice notice_;
  BanAppealModel model_;
  std::shared_ptr<ui::DialogRoute> sheet_;
  core::TaskScope tasks_;
};

}  // namespace account
