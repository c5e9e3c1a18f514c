// BoardHeader: the current board over its post list: avatar, name, follow, share and
// publish, the owner-only note, the management team with its cards and the follower count
// (the owner's opens the followers). Built again whenever the current board changes.
// BoardTeamCard: the owner's or an administrator's card; a press opens the user card.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace community {

class BoardPageActions;

class BoardTeamCard : public Gtk::EventBox {
 public:
  enum class Kind { ownerWide, owner, manager };
  BoardTeamCard(core::Container& container, const nlohmann::json& person, Kind kind);
  Kind kind() const { return kind_; }
  const std::string& userId() const { return userId_; }
  // Presses as the pointer would, at the card's centre.
  void press();

 protected:
  bool on_button_press_event(GdkEventButton* event) override;

 private:
  void openCard(int x, int y);

  core::Container& container_;
  Kind kind_;
  std::string userId_;
};

class BoardHeader : public Gtk::Box {
 public:
  BoardHeader(core::Container& container, std::shared_ptr<BoardPageActions> actions);
  ~BoardHeader() override;

  // Null while hidden (no board, or not allowed).
  Gtk::Button* followButton() const { return follow_; }
  Gtk::Button* shareButton() const { return share_; }
  Gtk::Button* publishButton() const { return publish_; }
  Gtk::Label* note() const { return note_; }
  Gtk::Button* teamToggle() const { return teamToggle_; }
  Gtk::Button* membersButton() const { return members_; }
  Gtk::Label* memberCount() const { return memberCount_; }
  const std::vector<BoardTeamCard*>& teamCards() const { return cards_; }
  // The cards lie in a horizontally scrolling row (owner and administrators).
  bool teamScrolls() const { return teamScrolls_; }

 private:
  void rebuild();
  void openShare();
  void openMembers();

  core::Container& container_;
  std::shared_ptr<BoardPageActions> actions_;
  core::Subscription board_;
  Gtk::Button* follow_ = nullptr;
  Gtk::Button* share_ = nullptr;
  Gtk::Button* publish_ = nullptr;
  Gtk::Label* note_ = nullptr;
  Gtk::Button* teamToggle_ = nullptr;
  Gtk::Button* members_ = nullptr;
  Gtk::Label* memberCount_ = nullptr;
  std::vector<BoardTeamCard*> cards_;
  bool teamScrolls_ = false;
};

// The board page: BoardHeader over BoardPostList.
class BoardPage : public Gtk::Box {
 public:
  BoardPage(core::Container& container, std::shared_ptr<BoardPageActions> actions);
  BoardHeader& header() { return *header_; }
  class BoardPostList& postList() { return *posts_; }

 private:
  BoardHeader* header_ = nullptr;
  class BoardPostList* posts_ = nullptr;
};

}  // namespace community
