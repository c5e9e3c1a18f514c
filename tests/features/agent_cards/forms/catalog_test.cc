// The app catalog: the basic items in order with the app's Image in place, the Image
// item's schema (a valid JSON Schema that python3-jsonschema and our validator read alike
// on a table of components), and a component that fails its schema left out of its
// surface while the rest goes on.
#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "features/agent_cards/a2ui/a2ui_log.h"
#include "features/agent_cards/a2ui/item_schema.h"
#include "features/agent_cards/a2ui/messages.h"
#include "features/agent_cards/agent_catalog.h"
#include "tests/features/agent_cards/schema_oracle.h"
#include "tests/support/loop.h"

namespace {

using nlohmann::json;

// Checks the app catalog from its contents to its effect. The catalog built by the app is compared
// with the basic one by position, the Image schema is put to two validators, and a
// SurfaceController is then given the same catalog to show what a failing component does to a
// surface. Positions matter as much as names, because replaced items must keep their place and new
// ones must follow. The log hook in the last test is global state and is cleared at the end.
TEST(AgentCatalog, BasicItemsInOrderWithTheAppImageInPlace) {
  const auto basic = a2ui::basicCatalog();
  const auto app = agent_cards::buildAgentCatalog();
  EXPECT_EQ(app.id, a2ui::kBasicCatalogId);
  // The app's own items follow the basic ones, in their order.
  const std::vector<std::string> appended = {"LineChart", "BarChart", "PieChart", "CustomPaint"};
  // The sum leaves no room for a second Image: the app's item must have replaced the basic one,
  // not joined after it.
  ASSERT_EQ(app.items.size(), basic.items.size() + appended.size());
  for (std::size_t i = 0; i < appended.size(); ++i) {
    EXPECT_EQ(app.items[basic.items.size() + i].name, appended[i]);
    // Items can also be looked up by name, and that index has to know the appended ones too.
    EXPECT_TRUE(app.components.count(appended[i]));
  }
  for (std::size_t i = 0; i < basic.items.size(); ++i) {
    EXPECT_EQ(app.items[i].name, basic.items[i].name);
    EXPECT_FALSE(app.items[i].flexible);
  }
  auto image = std::find_if(app.items.begin(), app.items.end(),
                            [](const a2ui::CatalogItem& i) { return i.name == "Image"; });
  ASSERT_NE(image, app.items.end());
  // Finding the name is not enough, since the basic catalog has an Image as well; the schema shows
  // whose item it is.
  EXPECT_EQ(image->dataSchema, agent_cards::imageItem().dataSchema);
  // Keys in their order, texts exact.
  const auto& s = image->dataSchema;
  std::vector<std::string> keys;
  for (const auto& [k, v] : s.items()) keys.push_back(k);
  // Compared in order, which is not alphabetical, and "required" is absent.
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "description", "properties"}));
  EXPECT_EQ(s["properties"]["variant"]["description"],
            "A hint for the image size and style. One of:\n      - icon: Small square icon.\n"
            "      - avatar: Circular avatar image.\n      - smallFeature: Small feature image.\n"
            "      - mediumFeature: Medium feature image.\n      - largeFeature: Large feature image.\n"
            "      - header: Full-width, full bleed, header image.");
  // A new name joins at the end; the same name replaces in place.
  auto extended = a2ui::extendCatalog(basic, {{"LineChart", nullptr, false}, {"Text", json{{"type", "object"}}, false}});
  EXPECT_EQ(extended.items.back().name, "LineChart");
  EXPECT_EQ(extended.items.front().name, "Text");
  EXPECT_TRUE(extended.items.front().dataSchema.is_object());
}

TEST(AgentCatalog, ImageSchemaAgreesWithJsonSchema) {
  // The samples give url as a text, a path binding and a function call, then leave it out or give
  // a wrong type, and try fit and variant with known and unknown names.
  const std::vector<json> values = {
      json::parse(R"({"id":"i","component":"Image","url":"https://cdn.example.com/a.png"})"),
      json::parse(R"({"id":"i","component":"Image","url":{"path":"/pic"},"fit":"cover","variant":"header"})"),
      json::parse(R"({"id":"i","component":"Image","url":{"call":"formatString","args":{"value":"assets/${/n}.png"}}})"),
      json::parse(R"({"id":"i","component":"Image"})"),
      json::parse(R"({"id":"i","component":"Image","url":5})"),
      json::parse(R"({"id":"i","component":"Image","url":{}})"),
      json::parse(R"({"id":"i","component":"Image","url":"x.png","fit":"stretch"})"),
      json::parse(R"({"id":"i","component":"Image","url":"x.png","fit":3})"),
      json::parse(R"({"id":"i","component":"Image","url":"x.png","variant":"huge"})"),
      json::parse(R"({"id":"i","component":"Image","url":"x.png","variant":"avatar","fit":"scaleDown"})"),
  };
  // The oracle judges all samples in one call and answers by position, so the count is asserted
  // before the loop indexes it.
  const cardtest::SchemaVerdict answer =
      cardtest::jsonSchemaVerdict(agent_cards::imageItem().dataSchema, values);
  EXPECT_TRUE(answer.schemaValid);
  ASSERT_EQ(answer.valid.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string why;
    // Only agreement is checked; the validator's reason in why is there for the failure message.
    EXPECT_EQ(a2ui::schemaAccepts(agent_cards::imageItem().dataSchema, values[i], &why),
              answer.valid[i])
        << values[i].dump() << " " << why;
  }
}

TEST(AgentCatalog, AComponentThatFailsItsSchemaIsLoggedAndLeftOut) {
  std::vector<std::string> logs;
  // The hook refers to the local logs, so it must not stay set after this test returns.
  a2ui::setLogHook([&](a2ui::LogLevel, const std::string& t) { logs.push_back(t); });
  a2ui::SurfaceController controller({agent_cards::buildAgentCatalog()});
  // Dereferences the decoded message without a check, so each text sent has to be a message that
  // decodes.
  auto send = [&](const std::string& text) {
    controller.handleMessage(*a2ui::decodeMessage(json::parse(text)));
  };
  // The surface comes first, and its catalogId has to match the catalog handed to the controller.
  send(R"({"version":"v0.9","createSurface":{"surfaceId":"s","catalogId":")" +
       std::string(a2ui::kBasicCatalogId) + R"("}})");
  // Here "stretch" is a fit the Image schema does not allow. The root goes on naming "a" as a
  // child although that component is left out.
  send(R"({"version":"v0.9","updateComponents":{"surfaceId":"s","components":[)"
       R"({"id":"root","component":"Column","children":["a","b"]},)"
       R"({"id":"a","component":"Image","url":"x.png","fit":"stretch"},)"
       R"({"id":"b","component":"Text","text":"还在"}]}})");
  const auto& components = *controller.definition("s")->components;
  EXPECT_EQ(components.count("a"), 0u);
  EXPECT_EQ(components.count("b"), 1u);
  bool logged = false;
  // A result of 0 from find means that the line begins with this text; other log lines may come
  // before or after it.
  for (const auto& l : logs) logged = logged || l.find("component a (Image) fails its schema") == 0;
  EXPECT_TRUE(logged);
  // A later valid version draws again; an invalid one takes the valid one away.
  send(R"({"version":"v0.9","updateComponents":{"surfaceId":"s","components":[{"id":"a","component":"Image","url":"x.png"}]}})");
  // The definition is asked for again after each update instead of reusing the reference taken
  // above.
  EXPECT_EQ(controller.definition("s")->components->count("a"), 1u);
  send(R"({"version":"v0.9","updateComponents":{"surfaceId":"s","components":[{"id":"a","component":"Image","url":7}]}})");
  // The earlier valid "a" is not kept as a fallback once a newer version fails.
  EXPECT_EQ(controller.definition("s")->components->count("a"), 0u);
  a2ui::setLogHook({});
}

}  // namespace
