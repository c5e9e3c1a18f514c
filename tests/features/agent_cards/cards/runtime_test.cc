// The runtime without widgets: which messages are valid v0.9, the data model by JSON
// Pointer and who hears of a change, template children, and the surface controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/json_text.h"
#include "features/agent_cards/a2ui/a2ui_log.h"
#include "features/agent_cards/a2ui/component_tree.h"
#include "features/agent_cards/a2ui/data_model.h"
#include "features/agent_cards/a2ui/messages.h"
#include "features/agent_cards/a2ui/surface_controller.h"
#include "tests/features/agent_cards/cards/card_fixtures.h"

namespace {

using nlohmann::json;

TEST(A2uiMessages, ValidityRule) {
  // The two flags are separate because text can look like a message and still be refused. A
  // version alone or an action alone is enough to look like one. To be valid, a message needs
  // version v0.9, exactly one action, no extra key, a string surfaceId and fields of the right
  // type; components must not be empty, and each needs its type.
  struct Case {
    const char* text;
    bool looks;
    bool valid;
  } cases[] = {
      {R"({"version":"v0.9","createSurface":{"surfaceId":"s","catalogId":"c"}})", true, true},
      {R"({"version":"v0.9","createSurface":{"surfaceId":"s","catalogId":"c","theme":{"primaryColor":"#fff"},"sendDataModel":true}})", true, true},
      {R"({"version":"v0.9","createSurface":{"surfaceId":"s"}})", true, false},
      {R"({"version":"v0.9","createSurface":{"surfaceId":"s","catalogId":"c","theme":"x"}})", true, false},
      {R"({"version":"v0.8","createSurface":{"surfaceId":"s","catalogId":"c"}})", true, false},
      {R"({"createSurface":{"surfaceId":"s","catalogId":"c"}})", true, false},
      {R"({"version":"v0.9"})", true, false},
      {R"({"version":"v0.9","deleteSurface":{"surfaceId":"s"},"updateDataModel":{"surfaceId":"s"}})", true, false},
      {R"({"version":"v0.9","deleteSurface":{"surfaceId":"s"},"extra":1})", true, false},
      {R"({"version":"v0.9","deleteSurface":{"surfaceId":7}})", true, false},
      {R"({"version":"v0.9","updateComponents":{"surfaceId":"s","components":[]}})", true, false},
      {R"({"version":"v0.9","updateComponents":{"surfaceId":"s","components":[{"id":"root"}]}})", true, false},
      {R"({"version":"v0.9","updateComponents":{"surfaceId":"s","components":[{"id":"root","component":"Text","text":"a"}]}})", true, true},
      {R"({"version":"v0.9","updateDataModel":{"surfaceId":"s"}})", true, true},
      {R"({"version":"v0.9","updateDataModel":{"surfaceId":"s","path":3}})", true, false},
      {R"({"type":"card"})", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The checks take parsed JSON, so each row must be well-formed; malformed text is not covered
    // here.
    const json value = json::parse(c.text);
    EXPECT_EQ(a2ui::looksLikeMessage(value), c.looks);
    EXPECT_EQ(a2ui::decodeMessage(value).has_value(), c.valid);
  }
}

TEST(A2uiMessages, RoundTrip) {
  const json value = json::parse(cardtest::createSurface("s1", R"({"primaryColor":"#FF5722"})"));
  auto m = a2ui::decodeMessage(value);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->kind, a2ui::MessageKind::createSurface);
  EXPECT_EQ(m->surfaceId, "s1");
  // JSON values are compared, not texts, so the order of keys does not matter but a lost theme or
  // version would.
  EXPECT_EQ(m->toJson(), value);
}

TEST(A2uiDataModel, PointerWrites) {
  a2ui::DataModel model;
  // The model starts without "user", so the write has to make the missing parent object on its
  // way.
  EXPECT_TRUE(model.set("/user/name", json("李明")));
  EXPECT_EQ(model.root(), json::parse(R"({"user":{"name":"李明"}})"));
  // In a JSON Pointer "~1" stands for "/" and "~0" for "~", so the two keys are "a/b" and "~c",
  // not three steps.
  EXPECT_TRUE(model.set("/a~1b/~0c", json(1)));
  EXPECT_EQ(*model.find("/a~1b/~0c"), json(1));
  EXPECT_TRUE(model.set("/items", json::array()));
  // An array grows by at most one element per write.
  EXPECT_TRUE(model.set("/items/0", json("x")));
  // "-" names the place after the last element, here index 1, just as "/items/0" did on the empty
  // array.
  EXPECT_TRUE(model.set("/items/-", json("y")));
  // The array has two elements, so 5 would leave a gap. The next index has eleven digits and must
  // be refused, not wrapped to a small number, and "01" is no index because of its leading zero.
  EXPECT_FALSE(model.set("/items/5", json("z")));
  EXPECT_FALSE(model.set("/items/99999999999/a", json("z")));
  EXPECT_FALSE(model.set("/items/01", json("z")));
  EXPECT_EQ(*model.find("/items"), json::parse(R"(["x","y"])"));
  // Through a scalar, or a malformed pointer, nothing is written.
  EXPECT_FALSE(model.set("/user/name/first", json("a")));
  EXPECT_FALSE(model.set("user", json("a")));
  EXPECT_FALSE(model.set("/a~2", json("a")));
  // No value removes.
  EXPECT_TRUE(model.set("/items/0", std::nullopt));
  EXPECT_EQ(*model.find("/items"), json::parse(R"(["y"])"));
  EXPECT_TRUE(model.set("/user", std::nullopt));
  EXPECT_EQ(model.find("/user"), nullptr);
  // The root takes an object only.
  EXPECT_TRUE(model.set("/", json::parse(R"({"k":1})")));
  EXPECT_EQ(model.root(), json::parse(R"({"k":1})"));
}

TEST(A2uiDataModel, OnlyListenersOfTouchedPathsHear) {
  a2ui::DataModel model;
  model.set("/", json::parse(R"({"a":{"b":1,"c":2},"ab":3})"));
  std::vector<std::string> heard;
  std::vector<core::Subscription> subs;
  for (const char* p : {"/a", "/a/b", "/a/c", "/ab", "/", "/a/b/x"}) {
    subs.push_back(model.listen(p, [&heard, p] { heard.push_back(p); }));
  }
  // A write reaches its own path, the paths above it and those below it, even "/a/b/x", which has
  // no value. The sibling "/a/c" stays silent, and so does "/ab": paths are matched by whole
  // steps, not by their first letters.
  model.set("/a/b", json(5));
  // The order in which listeners are called is not part of the rule, so the names are sorted
  // before the comparison.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"/", "/a", "/a/b", "/a/b/x"}));
  heard.clear();
  subs[0].reset();
  model.set("/ab", json(4));
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"/", "/ab"}));
}

TEST(A2uiTree, ChildrenFixedAndTemplate) {
  a2ui::DataModel model;
  model.set("/items", json::parse(R"([{"n":"a"},{"n":"b"}])"));
  auto fixed = a2ui::childrenOf(json::parse(R"({"children":["x","y"]})"), model, "");
  ASSERT_EQ(fixed.refs.size(), 2u);
  EXPECT_EQ(fixed.refs[1].componentId, "y");
  // A single "child" gives a list of one, and a child that is not from a template keeps the data
  // context of its parent.
  auto one = a2ui::childrenOf(json::parse(R"({"child":"c"})"), model, "/ctx");
  ASSERT_EQ(one.refs.size(), 1u);
  EXPECT_EQ(one.refs[0].dataContext, "/ctx");
  auto tpl = a2ui::childrenOf(json::parse(R"({"children":{"componentId":"row","path":"/items"}})"),
                              model, "");
  EXPECT_EQ(tpl.templatePath, "/items");
  ASSERT_EQ(tpl.refs.size(), 2u);
  // Each template child gets the path of its own element as context, so the second of the two
  // items reads from /items/1.
  EXPECT_EQ(tpl.refs[1].dataContext, "/items/1");
  // A relative path inside a template item reads that item.
  EXPECT_EQ(a2ui::resolveText(json::parse(R"({"text":{"path":"n"}})"), "text", model,
                              tpl.refs[1].dataContext),
            "b");
  EXPECT_EQ(a2ui::resolveText(json::parse(R"({"text":"lit"})"), "text", model, ""), "lit");
  // A path without a value gives an empty text, so a label can be drawn before its data has
  // arrived.
  EXPECT_EQ(a2ui::resolveText(json::parse(R"({"text":{"path":"/none"}})"), "text", model, ""), "");
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook is shared by the whole process and refers to this fixture, so TearDown has to clear
    // it before the fixture is destroyed.
    a2ui::setLogHook([this](a2ui::LogLevel level, const std::string& text) {
      logged.push_back(std::string(a2ui::levelName(level)) + " " + text);
    });
  }
  void TearDown() override { a2ui::setLogHook({}); }
  void handle(const std::string& text) {
    auto m = a2ui::decodeMessage(json::parse(text));
    // A failed assertion leaves only this helper, not the calling test. It still keeps an
    // undecoded message from being used.
    ASSERT_TRUE(m) << text;
    controller.handleMessage(*m);
  }
  bool loggedWith(const std::string& part) const {
    for (const auto& l : logged) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Only the basic catalog is known here, which is why a surface that asks for "other" is refused.
  a2ui::SurfaceController controller{{a2ui::basicCatalog()}};
  std::vector<std::string> logged;
};

TEST_F(ControllerTest, SurfacesFollowTheirMessages) {
  std::vector<a2ui::DefinitionRef> seen;
  // The listener is added before the surface exists, so that it hears the creation as its first
  // change.
  auto sub = controller.listenDefinition("s1", [&](const a2ui::DefinitionRef& d) {
    seen.push_back(d);
  });
  handle(cardtest::createSurface("s1", R"({"primaryColor":"#FF5722"})"));
  handle(cardtest::textComponents("s1", "hi"));
  ASSERT_EQ(seen.size(), 2u);
  // The second definition comes from the components message, which carries no theme, so the one
  // set at creation must be kept.
  EXPECT_EQ(seen[1]->theme.value("primaryColor", ""), "#FF5722");
  EXPECT_EQ(seen[1]->components->size(), 2u);
  handle(R"({"version":"v0.9","updateDataModel":{"surfaceId":"s1","path":"/x","value":1}})");
  EXPECT_EQ(controller.dataModel("s1")->root(), json::parse(R"({"x":1})"));
  handle(cardtest::deleteSurface("s1"));
  // Data changes go to the data model and not to definition listeners. The count therefore goes
  // from 2 to 3 with the delete alone, which is reported as null.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], nullptr);
  EXPECT_EQ(controller.dataModel("s1"), nullptr);
}

TEST_F(ControllerTest, WhatCannotBeAppliedIsLoggedAndChangesNothing) {
  // No surface exists yet, so each of these messages has to be refused without making one as a
  // side effect.
  handle(cardtest::textComponents("nope", "hi"));
  handle(R"({"version":"v0.9","updateDataModel":{"surfaceId":"nope","value":1}})");
  handle(cardtest::deleteSurface("nope"));
  handle(R"({"version":"v0.9","createSurface":{"surfaceId":"x","catalogId":"other"}})");
  EXPECT_TRUE(controller.surfaceIds().empty());
  handle(cardtest::createSurface("s1"));
  // The repeated create leaves the first surface in place: the id is listed once and the attempt
  // is logged.
  handle(cardtest::createSurface("s1"));
  EXPECT_EQ(controller.surfaceIds(), (std::vector<std::string>{"s1"}));
  EXPECT_TRUE(loggedWith("WARNING updateComponents for unknown surface nope"));
  EXPECT_TRUE(loggedWith("SEVERE unknown catalog other"));
  EXPECT_TRUE(loggedWith("exists already"));
  // FINER records reach the hook; finer-grained ones would not.
  EXPECT_TRUE(loggedWith("FINER handle createSurface s1"));
  a2ui::log(a2ui::LogLevel::finest, "too fine");
  EXPECT_FALSE(loggedWith("too fine"));
}

TEST_F(ControllerTest, SubmitCarriesTheDataModelWhenAsked) {
  // The message is written out because the shared helper has no parameter for sendDataModel.
  handle(R"({"version":"v0.9","createSurface":{"surfaceId":"s","catalogId":")" +
         std::string(a2ui::kBasicCatalogId) + R"(","sendDataModel":true}})");
  handle(R"({"version":"v0.9","updateDataModel":{"surfaceId":"s","path":"/v","value":"x"}})");
  std::vector<a2ui::SubmitEvent> got;
  auto sub = controller.listenSubmit([&](const a2ui::SubmitEvent& e) { got.push_back(e); });
  // The event is sent without a data model; the controller adds the current one because the
  // surface asked for it at creation.
  controller.submit({.surfaceId = "s", .sourceComponentId = "b", .name = "ok"});
  controller.submit({.surfaceId = "gone", .name = "ok"});
  // The second event names a surface that was never created, so it is dropped and only the first
  // reaches the listener.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].dataModel, json::parse(R"({"v":"x"})"));
}

}  // namespace
