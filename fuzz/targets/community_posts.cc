// Community answers: the envelope, the posts, comments, boards and blocked authors of a
// page, each accessor of every record, the local updates after an action and the post
// preview of any body. Nothing throws or overflows, only code 1 is success, and a preview
// is one line.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "core/text/json_text.h"
#include "features/community/community_answer.h"
#include "features/community/post_preview.h"
#include "features/community/records.h"
#include "support/fuzz_support.h"

namespace {

void readRecord(const community::CommunityRecord& r) {
  for (const char* key : {"id", "content", "title", "likeNum", "isLiked", "postNum", "group"}) {
    (void)r.has(key);
    (void)r.intAt(key);
    (void)r.textAt(key);
    (void)r.countAt(key);
    (void)r.flagAt(key);
    (void)r.objectAt(key);
    (void)r.listAt(key);
  }
}

void checkPost(const community::CommunityPost& post) {
  readRecord(post);
  const std::string title = post.oneLineTitle();
  fuzz::check(title.find_first_of("\r\n") == std::string::npos, "a title over two lines");
  (void)post.groupRecordId();
  readRecord(post.ba());
  const auto liked = post.withLikeToggled();
  fuzz::check(liked.isLiked() != post.isLiked(), "a like that did not toggle");
  (void)liked.withLikeToggled();
  (void)post.withCollectToggled().withCollectToggled();
  (void)post.withReward(100);
  const std::string preview = community::postPreviewText(post.content(), post.contentType());
  fuzz::check(preview.find_first_of("\r\n") == std::string::npos, "a preview over two lines");
}

void checkComment(const community::CommunityComment& comment, int depth) {
  readRecord(comment);
  (void)comment.withLikeToggled();
  (void)comment.withReward(std::numeric_limits<int>::max());
  (void)comment.withReplyAdded();
  if (depth < 3) {
    for (const auto& reply : comment.replies()) checkComment(reply, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string text = fuzz::bytesOf(data, size);
  const community::CommunityAnswer answer = community::decodeCommunityAnswer(text);
  if (answer.ok()) {
    // The answer is read as every outside text is: mended and depth-limited.
    const nlohmann::json doc = core::parseJson(text);
    fuzz::check(doc.is_object() && doc.contains("code") && doc["code"] == 1,
                "success without code 1");
  }
  const nlohmann::json& list =
      answer.data.is_object() && answer.data.contains("list") ? answer.data["list"] : answer.data;
  for (const auto& post : community::recordsOf<community::CommunityPost>(list)) checkPost(post);
  for (const auto& comment : community::recordsOf<community::CommunityComment>(list)) {
    checkComment(comment, 0);
  }
  for (const auto& board : community::recordsOf<community::CommunityBoard>(list)) readRecord(board);
  for (const auto& author : community::recordsOf<community::CommunityBlockedAuthor>(list)) {
    (void)author.userId();
    (void)author.nickname();
  }
  // The body alone, as a post's content of both kinds.
  (void)community::richTextInsertText(text);
  fuzz::check(community::postPreviewText(text, 3).find('\n') == std::string::npos,
              "a rich-text preview over two lines");
  return 0;
}
