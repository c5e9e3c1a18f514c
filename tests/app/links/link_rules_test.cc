#include "app/links/link_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkRules, OnlyWebAddressesLeaveUnprefixed) {
  const std::pair<const char*, const char*> cases[] = {
      {"docs/x", "https://docs/x"},
      {"file:///etc/passwd", "https://file:///etc/passwd"},
      {"smb://h/x", "https://smb://h/x"},
      {"HTTP://a.example/", "https://HTTP://a.example/"},  // the prefix test is exact
      {"http://a.example/p?q=1", "http://a.example/p?q=1"},
      {"https://a.example/p", "https://a.example/p"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(app::externalAddress(text), expected);
}

TEST(LinkRules, HostMatchIsExactAfterParsing) {
  const std::string host = "act.example";
  const std::pair<const char*, bool> cases[] = {
      {"https://act.example/page?x=1", true},
      {"https://ACT.example", true},
      {"https://user@act.example/", true},
      {"https://act.example.evil.example/", false},
      {"https://act.example@evil.example/", false},
      {"https://act.exampl/", false},
      {"https://evil.example/?next=https://act.example/", false},
      {"http://act.example/", false},
      {"https://", false},
      {"act.example/x", false},
  };
  for (const auto& [address, expected] : cases) {
    EXPECT_EQ(app::isHttpsAddressOfHost(address, host), expected) << address;
  }
  EXPECT_FALSE(app::isHttpsAddressOfHost("https://act.example/", ""));
}

TEST(LinkRules, DecimalIds) {
  EXPECT_EQ(app::parseDecimalId("12"), 12);
  EXPECT_EQ(app::parseDecimalId("0"), 0);
  EXPECT_EQ(app::parseDecimalId("-3"), -3);
  EXPECT_EQ(app::parseDecimalId("9223372036854775807"), INT64_MAX);
  for (const char* bad : {"", "-", "12a", " 12", "1e3", "0x10", "+5", "9223372036854775808"}) {
    EXPECT_FALSE(app::parseDecimalId(bad).has_value()) << bad;
  }
}

TEST(LinkRules, QueryParametersAreDecoded) {
  auto params = app::queryParameters("liqiao://chat-add?id=5&type=a%26b&empty=");
  ASSERT_TRUE(params.has_value());
  EXPECT_EQ(params->at("id"), "5");
  EXPECT_EQ(params->at("type"), "a&b");
  EXPECT_EQ(params->at("empty"), "");
  EXPECT_FALSE(app::queryParameters("not an address").has_value());
}

TEST(LinkRules, ChatTypes) {
  EXPECT_EQ(app::chatTypeFromCode("1"), proto::CT_P2P);
  EXPECT_EQ(app::chatTypeFromCode("2"), proto::CT_GROUP);
  EXPECT_EQ(app::chatTypeFromCode("3"), proto::CT_BOT);
  EXPECT_EQ(app::chatTypeFromCode("9"), proto::CT_P2P);
  EXPECT_EQ(app::chatTypeFromName("group"), proto::CT_GROUP);
  EXPECT_EQ(app::chatTypeFromName("bot"), proto::CT_BOT);
  EXPECT_EQ(app::chatTypeFromName("Group"), proto::CT_P2P);
}

}  // namespace
