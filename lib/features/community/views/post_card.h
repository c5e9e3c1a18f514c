// The post's card on its page: the header (back, title), the author row with the post menu,
// the body by content type and the action bar (like, collect, reward, share). It shows the
// page state's post and forwards every action to that state; rebuilt when the post changes.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include <memory>
#include <vector>

#include "features/community/post_detail_state.h"

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
}

namespace community {

class PostActionBar : public Gtk::Box {
 public:
  explicit PostActionBar(std::shared_ptr<PostDetailState> state);
  void refresh();

  Gtk::Button& likeButton() { return *like_; }
  Gtk::Button& collectButton() { return *collect_; }
  Gtk::Button& rewardButton() { return *reward_; }
  Gtk::Button& shareButton() { return *share_; }
  Gtk::Label& likeCount() { return *likeCount_; }
  std::shared_ptr<ui::DialogRoute> sharePanel() const { return sharePanel_.lock(); }
  void openSharePanel();

 private:
  Gtk::Button* entry(Gtk::Label*& count);

  std::shared_ptr<PostDetailState> state_;
  Gtk::Button* like_ = nullptr;
  Gtk::Button* collect_ = nullptr;
  Gtk::Button* reward_ = nullptr;
  Gtk::Button* share_ = nullptr;
  Gtk::Label* likeCount_ = nullptr;
  Gtk::Label* collectCount_ = nullptr;
  Gtk::Label* rewardCount_ = nullptr;
  std::weak_ptr<ui::DialogRoute> sharePanel_;
};

class PostCard : public Gtk::Box {
 public:
  PostCard(core::Container& container, std::shared_ptr<PostDetailState> state);
  ~PostCard() override;
  // The post changed: the header, author row and body are built again only when the post's
  // id or content changed; counts and flags update in place.
  void refresh();

  Gtk::Button& menuButton() { return *menuButton_; }
  // Opens the post menu; its entries' buttons in order.
  std::vector<Gtk::Button*> openMenu();
  Gtk::Popover* menu() const { return menu_; }
  Gtk::Widget* body() const { return body_; }
  PostActionBar& actionBar() { return *bar_; }
  void runMenuAction(PostMenuAction action);

 private:
  void build();

  core::Container& container_;
  std::shared_ptr<PostDetailState> state_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button* menuButton_ = nullptr;
  Gtk::Widget* body_ = nullptr;
  PostActionBar* bar_ = nullptr;
  Gtk::Popover* menu_ = nullptr;
  std::int64_t builtId_ = -1;
  std::string builtContent_;
  std::int64_t builtType_ = -1;
};

}  // namespace community
