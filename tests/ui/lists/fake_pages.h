// A page source whose answers the test gives by hand.
#pragma once

#include <deque>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "core/async/completer.h"
#include "tests/support/loop.h"
#include "ui/lists/paged_list_model.h"

namespace testsupport {

struct FakePages {
  struct Request {
    int page;
    int size;
    core::Completer<ui::PagedListModel::Rows> answer;
  };
  std::deque<Request> requests;
  std::vector<int> asked;

  ui::PagedListModel::FetchPage fetch() {
    return [this](int page, int size) {
      asked.push_back(page);
      requests.push_back({page, size, {}});
      return requests.back().answer.task();
    };
  }
  static ui::PagedListModel::Rows rows(int n, int from = 0) {
    ui::PagedListModel::Rows r;
    for (int i = 0; i < n; ++i) r.push_back({{"id", from + i}});
    return r;
  }
  void answer(ui::PagedListModel::Rows r) {
    requests.front().answer.complete(std::move(r));
    requests.pop_front();
    drainLoop();
  }
  void failNext() {
    requests.front().answer.fail(std::make_exception_ptr(std::runtime_error("offline")));
    requests.pop_front();
    drainLoop();
  }
};

}  // namespace testsupport
