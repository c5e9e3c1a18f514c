// The pinyin form the conversation filter matches against.
#include <gtest/gtest.h>

#include "features/conversations/conversation_list.h"

namespace {

TEST(PinyinFormTest, HanCharactersBecomeTonelessSyllables) {
  struct Case {
    const char* text;
    const char* form;
  };
  const Case cases[] = {
      {"中文", "zhongwen"},
      {"A组2", "Azu2"},
      {"绿色 Team", "luse Team"},  // ü loses its mark too
      {"", ""},
      {"hello!", "hello!"},
      {"张三😀", "zhangsan😀"},
      // U+2A700, a Han character without a reading.
      {"\xF0\xAA\x9C\x80", "#"},
      {"\xF0\xAA\x9C\x80文", "#wen"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(conversations::pinyinForm(c.text), c.form) << c.text;
  }
}

}  // namespace
