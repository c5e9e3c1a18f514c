#include "app/links/link_parse.h"

#include <gtest/gtest.h>

namespace {

using Kind = app::AppSchemeLink::Kind;
using ShareKind = app::ShareLink::Kind;

TEST(LinkParse, AppSchemeActions) {
  struct Case {
    const char* link;
    app::AppSchemeLink expected;
  };
  const Case cases[] = {
      {"liqiao://post-detail?id=12", {Kind::post, 12}},
      {"liqiao://alley-detail?id=3&x=y", {Kind::board, 3}},
      {"liqiao://chat-add?id=5&type=group", {Kind::chatAdd, 5, proto::CT_GROUP}},
      {"liqiao://chat-add?id=5&type=nonsense", {Kind::chatAdd, 5, proto::CT_P2P}},
      {"liqiao://ad?x=1", {Kind::ad}},  // a missing id counts as "0"
      {"liqiao://ad?id=", {}},
      {"liqiao://post-detail?id=0", {}},
      {"liqiao://post-detail?id=-4", {}},
      {"liqiao://post-detail?id=1e3", {}},
      {"liqiao://post-detail?id=99999999999999999999", {}},
      {"liqiao://post-detail", {}},
      {"liqiao://unknown?id=1", {}},
      {"liqiao://post-detail?id=%zz", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(app::parseAppSchemeLink(c.link), c.expected) << c.link;
}

TEST(LinkParse, ShareLinks) {
  struct Case {
    const char* uri;
    app::ShareLink expected;
  };
  const Case cases[] = {
      {"https://s.example/x?key=k%20v&ts=17&ct=2&id=4", {ShareKind::key, "k v", "17", "", ""}},
      {"https://s.example/x?key=k&ct=2&id=4", {ShareKind::card, "", "", "2", "4"}},
      {"https://s.example/x?ct=3&id=0", {}},
      {"https://s.example/x?ct=3&id=abc", {}},
      {"https://s.example/x?id=4", {}},
      {"not a uri", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(app::parseShareLink(c.uri), c.expected) << c.uri;
}

}  // namespace
