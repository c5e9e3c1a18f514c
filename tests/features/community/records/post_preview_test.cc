// Post previews: rich-text bodies read as their joined insert texts, without line breaks.
#include "features/community/post_preview.h"

#include <gtest/gtest.h>

namespace {

TEST(PostPreviewTest, PreviewsByContentType) {
  struct Case {
    const char* content;
    int type;
    const char* preview;
  };
  const Case cases[] = {
      {R"([{"insert":"ab"},{"insert":"cd\n"}])", 3, "abcd"},
      {R"([{"insert":"a"},{"insert":{"image":"x.png"}},{"insert":"b"},7,{"retain":3}])", 3, "ab"},
      {R"({"insert":"ab"})", 3, ""},
      {"not json [", 3, ""},
      {"", 3, ""},
      {R"([{"insert":"x"}])", 1, R"([{"insert":"x"}])"},
      {"第一行\r\n第二行\n", 1, "第一行第二行"},
      {"# 标题\n正文", 2, "# 标题正文"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(community::postPreviewText(c.content, c.type), c.preview);
  }
  // The joined inserts keep their line breaks for callers that lay out several lines.
  EXPECT_EQ(community::richTextInsertText(R"([{"insert":"ab\n"},{"insert":"cd"}])"), "ab\ncd");
}

}  // namespace
