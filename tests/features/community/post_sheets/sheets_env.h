// The sheets the post page opens (replies, rewards, report), on the post page tests' set-up:
// a host widget in the window to open them over, and lookups of what they show.
#pragma once

#include <memory>
#include <string>

#include "features/community/views/comment_replies_page.h"
#include "tests/features/community/post_detail/post_detail_env.h"
#include "ui/dialogs/dialog_host.h"

namespace sheetstest {

using detailtest::Json;

inline constexpr std::int64_t kPost = 7;
inline constexpr std::int64_t kComment = 70;

// A reply of the test comment: its id, its sender and its text.
Json replyMap(std::int64_t id, const std::string& senderId, const std::string& content);

class SheetsTest : public detailtest::PostDetailTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An empty host in the window; the sheets open over it.
  Gtk::Widget& host();
  // The comment (with `replies` embedded) and the replies the service holds for it.
  void putThread(const Json& embedded, const Json& served);
  // Opens the replies sheet of the test comment and waits for its first answer.
  community::CommentRepliesPage& openReplies(bool wait = true);
  // Scrolls the replies to their end (as the user would).
  void scrollRepliesToEnd();
  std::vector<int> replyPagesAsked() const;
  int openDialogCount();

  Json comment_;
  std::shared_ptr<ui::DialogRoute> route_;
  community::CommentRepliesPage* replies_ = nullptr;
  Gtk::Widget* host_ = nullptr;
};

}  // namespace sheetstest
