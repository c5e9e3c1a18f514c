// The coin reward dialogs: CommentRewardSheet (1 or 2 coins to a comment's author) and
// PostRewardSheet (2 or 5 coins to a post's author). Two options over their labels (the
// chosen one opaque, the other at half opacity, both while none is chosen), "关 闭" and
// "投 币". "投 币" without a choice only asks for one; with one it sends the reward once
// (inert until the answer): accepted, it toasts "投币成功", hands the amount to onRewarded
// and closes; refused, it shows the service's msg and keeps the choice. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace ui {
class DialogRoute;
}

namespace community {

inline constexpr double kRewardDimmedOpacity = 0.5;

struct RewardOption {
  std::int64_t amount = 0;
  std::string image;     // asset path, drawn in a 60 by 60 box
  double imageScale = 1;  // of that box, around its centre
};

class RewardSheet : public Gtk::Box {
 public:
  using Send = std::function<core::Task<std::string>(double amount)>;
  RewardSheet(std::vector<RewardOption> options, Send send,
              std::function<void(std::int64_t)> onRewarded, std::function<void()> close);
  ~RewardSheet() override;

  std::int64_t amount() const { return amount_; }
  void choose(std::int64_t amount);
  void submit();
  bool submitting() const { return *busy_; }

  Gtk::Button& option(std::size_t i) { return *optionButtons_.at(i); }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Button& submitButton() { return submit_; }

 private:
  void restyle();

  std::vector<RewardOption> options_;
  Send send_;
  std::function<void(std::int64_t)> onRewarded_;
  std::function<void()> closeSheet_;
  std::int64_t amount_ = 0;
  std::vector<Gtk::Button*> optionButtons_;
  Gtk::Button close_{"关 闭"};
  Gtk::Button submit_{"投 币"};
  std::shared_ptr<bool> busy_ = std::make_shared<bool>(false);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class CommentRewardSheet : public RewardSheet {
 public:
  CommentRewardSheet(std::int64_t commentId, std::int64_t postId, std::string recvId,
                     std::function<void(std::int64_t)> onRewarded, std::function<void()> close);
};

class PostRewardSheet : public RewardSheet {
 public:
  PostRewardSheet(std::int64_t postId, std::string recvId,
                  std::function<void(std::int64_t)> onRewarded, std::function<void()> close);
};

// The sheets as dialogs over the window of `context`; a click outside closes them.
std::shared_ptr<ui::DialogRoute> openCommentRewardSheet(Gtk::Widget& context, std::int64_t postId,
                                                        std::int64_t commentId,
                                                        const std::string& recvId,
                                                        std::function<void(std::int64_t)> onRewarded);
std::shared_ptr<ui::DialogRoute> openPostRewardSheet(Gtk::Widget& context, std::int64_t postId,
                                                     const std::string& recvId,
                                                     std::function<void(std::int64_t)> onRewarded);

}  // namespace community
