// The followers of one board, 20 a page through the community pager, filtered by a
// keyword. One page request runs at a time. Every keyword change (and a refresh) begins
// page 1 at once, which drops the answer of every request started before it; that page 1
// is asked 500 ms after the last change (at once for a refresh), and when a request is
// still running then, as soon as it ends. So the rows shown always belong to the current
// keyword. A failed page keeps the list and is asked again at the next end of the list.
// Main loop only; answers after the state went away are dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "features/community/list_pager.h"

namespace community {

inline constexpr int kBoardMembersPageSize = 20;
inline constexpr std::chrono::milliseconds kMemberSearchDebounce{500};

class BoardMembersState : public std::enable_shared_from_this<BoardMembersState> {
 public:
  // {id, createBy, name, memberNum}, or the whole board map.
  explicit BoardMembersState(nlohmann::json board);

  const nlohmann::json& board() const { return board_; }
  std::int64_t boardId() const;
  const std::string& keyword() const { return keyword_; }
  const std::vector<nlohmann::json>& members() const { return members_; }
  const ListPager& pager() const { return pager_; }
  bool hasMore() const { return pager_.hasMore(); }
  // A page request is out.
  bool loading() const { return running_; }
  bool refreshing() const { return refreshing_; }

  // The first page with the empty keyword.
  void loadFirstPage();
  // The end of the list: the next page, unless none is left or a request is out or due.
  void loadNextPage();
  // The header's refresh: page 1 of the current keyword; ignored while one runs.
  void refreshBoardFollowers();
  // Every change of the search field.
  void onMemberSearchChanged(const std::string& text);
  // A level change the service accepted: the rows of that user take it.
  void setMemberLevel(const std::string& userId, int level);

  // After every change of the fields above.
  std::function<void()> onChange;

 private:
  static core::Task<void> load(std::weak_ptr<BoardMembersState> weak, std::int64_t boardId,
                               ListPager::Ticket ticket, std::string keyword);
  void beginFirstPage(bool due);
  void sendDue();
  void send(ListPager::Ticket ticket);
  void changed();

  nlohmann::json board_;
  std::string keyword_;
  std::vector<nlohmann::json> members_;
  ListPager pager_{kBoardMembersPageSize};
  // Page 1 begun and not sent yet; due: to be sent as soon as no request runs.
  std::optional<ListPager::Ticket> firstPage_;
  bool firstPageDue_ = false;
  bool running_ = false;
  bool refreshing_ = false;
  core::TimerHandle debounce_;
};

}  // namespace community
