#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "tests/core/async/log_capture.h"
#include "ui/format/color.h"
#include "ui/format/file_size.h"
#include "ui/format/ids.h"
#include "ui/format/query.h"

namespace {

TEST(FileSize, Table) {
  struct Case {
    std::int64_t bytes;
    const char* expected;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},  // rounded, not cut
      {1048576, "1.0 MB"},
      {1073741823, "1024.0 MB"},
      {1073741824, "1.0 GB"},
      {1610612736, "1.5 GB"},
      {LLONG_MAX, "8589934592.0 GB"},
      {-1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::formatFileSize(c.bytes), c.expected) << c.bytes;
}

TEST(CompactUuid, Is32LowerHexDigitsOfAVersion4Uuid) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string id = ui::compactUuid();
    ASSERT_EQ(id.size(), 32u) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(id[12], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(ParseHexColor, Table) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> expected;
    bool logs;
  } cases[] = {
      {"#8B5CF6", 0xFF8B5CF6, false},
      {"8b5cf6", 0xFF8B5CF6, false},
      {"80FF0000", 0x80FF0000, false},
      {"#80ff0000", 0x80FF0000, false},
      {"##8B#5CF6", 0xFF8B5CF6, false},  // a leading "#" removes every "#"
      {"8B#5CF6", std::nullopt, false},  // no leading "#": seven characters
      {"#abc", std::nullopt, false},
      {"", std::nullopt, false},
      {"#", std::nullopt, false},
      {"123456789", std::nullopt, false},
      {"#GGGGGG", ui::kUnreadableColor, true},
      {"-1234567", ui::kUnreadableColor, true},
      {"\xC3\xBF\xC3\xBF\xC3\xBF\xC3\xBF\xC3\xBF\xC3\xBF", ui::kUnreadableColor, true},
      {"\xFF\xFF\xFF\xFF\xFF\xFF", std::nullopt, false},  // not UTF-8
  };
  for (const Case& c : cases) {
    std::optional<std::uint32_t> got;
    std::string out;
    {
      testsupport::LogCapture log;
      got = ui::parseHexColor(c.text);
      out = log.text();
    }
    EXPECT_EQ(got, c.expected) << c.text;
    EXPECT_EQ(out.rfind("颜色解析错误: ", 0) == 0, c.logs) << c.text << " -> " << out;
  }
}

TEST(AppendQueryKey, Table) {
  struct Case {
    const char* url;
    const char* key;
    const char* expected;
  } cases[] = {
      {"https://h/a.png", "avinfo", "https://h/a.png?avinfo"},
      {"https://h/a.png", "vframe/jpg/offset/0/w/420",
       "https://h/a.png?vframe%2Fjpg%2Foffset%2F0%2Fw%2F420"},
      {"https://h/a.png?x=1&y", "avinfo", "https://h/a.png?x=1&y&avinfo"},
      // Rebuilt: one value per name (the last), in order of first appearance, re-encoded.
      {"https://h/a.png?q=a%20b&x=1&x=2&p=%2F", "k", "https://h/a.png?q=a+b&x=2&p=%2F&k"},
      {"https://h/a.png?=v&&e=&k2", "k", "https://h/a.png?e&k2&k"},
      {"https://h/a.png?avinfo=1", "avinfo", "https://h/a.png?avinfo"},
      {"https://h/a.png?x=1#frag", "k", "https://h/a.png?x=1&k#frag"},
      {"https://h/a.png", "图 片", "https://h/a.png?%E5%9B%BE+%E7%89%87"},
      {"https://h/a.png", "a-b.c_d~e", "https://h/a.png?a-b.c_d~e"},
      {"https://h/a.png?x=%zz", "k", ""},
      {"https://h/a.png?x=%4", "k", ""},
      {"https://h/a.png?x=%FF", "k", ""},  // decodes to a byte that is not UTF-8
      {"", "k", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::appendQueryKey(c.url, c.key), c.expected) << c.url;
}

}  // namespace
