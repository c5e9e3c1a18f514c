// BlockedAuthorsPage: the community pane of the authors the user blocked, 20 a page, with
// pull to refresh and the next page at the end. "移除" asks "是否从黑名单中移除？" and, when
// confirmed, unblocks the author and reloads from page 1. A refused page shows its msg and
// counts as a failed load, so the rows and the page stay. Main loop only.
#pragma once

#include <memory>
#include <string>

#include "ui/lists/paged_list_view.h"

namespace community {

class BlockedAuthorsPage : public ui::PagedListState {
 public:
  BlockedAuthorsPage();
  ~BlockedAuthorsPage() override;

  // Page `page` of the blocked authors: data.list (missing: the load fails); a refused
  // answer shows its msg and fails the load.
  static core::Task<Rows> fetchBlockedAuthors(int page);
  // Unblocks `userId` (sent as it is); on success "移除成功" and a reload from page 1, else
  // the answer's msg. A failed request changes nothing.
  core::Task<void> unblockAuthor(std::string userId);

 protected:
  core::Task<Rows> fetchPage(int page, int size) override;
  Gtk::Widget* buildRow(const nlohmann::json& item, size_t index) override;

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace community
