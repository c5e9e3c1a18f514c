// Our A2UI v0.9 runtime against real peers: which messages are valid v0.9 and the data
// model of each surface after every message, compared with the reference implementation
// (@a2ui/web_core); what it does not check (the components against the basic catalog's
// schema) is compared with the standard's JSON schemas.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "features/agent_cards/a2ui/messages.h"
#include "features/agent_cards/a2ui/surface_controller.h"
#include "tests/features/agent_cards/oracle/reference_oracle.h"
#include "tests/support/loop.h"
#include "tests/support/run_program.h"

namespace {

using nlohmann::json;

const std::string kOracleDir = A2UI_ORACLE_DIR;
constexpr const char* kCatalog = a2ui::kBasicCatalogId;

// Where the reference accepts what the standard's schema refuses, ours follows the schema:
// an updateComponents with an empty component list (the schema asks for at least one) and
// one whose component has no id. Indexes of those fixtures below.
const std::set<std::size_t> kLaxReferenceFixtures = {17, 18};

// The stream of messages both sides process in order. (The reference also keeps "~1" in
// a pointer token as written where RFC 6901 reads "/"; no fixture writes such a path.)
std::vector<json> fixtures() {
  const std::string c = kCatalog;
  std::vector<std::string> texts = {
      R"({"version":"v0.9","createSurface":{"surfaceId":"s1","catalogId":")" + c + R"("}})",
      R"({"version":"v0.9","createSurface":{"surfaceId":"s2","catalogId":")" + c +
          R"(","theme":{"primaryColor":"#FF5722"},"sendDataModel":true}})",
      R"({"version":"v0.9","updateComponents":{"surfaceId":"s1","components":[)"
      R"({"id":"root","component":"Column","children":["t","l"]},)"
      R"({"id":"t","component":"Text","text":{"path":"/title"},"variant":"h2"},)"
      R"({"id":"l","component":"List","children":{"componentId":"i","path":"/items"}},)"
      R"({"id":"i","component":"Text","text":{"path":"name"}}]}})",
      R"({"version":"v0.9","updateDataModel":{"surfaceId":"s1","path":"/title","value":"天气"}})",
      R"({"version":"v0.9","updateDataModel":{"surfaceId":"s1","path":"/items","value":[{"name":"北京"}]}})",
      R"({"version":"v0.9","updateDataModel":{"surfaceId":"s1","path":"/items/1","value":{"name":"上海"}}})",
      R"({"version":"v0.9","updateDataModel":{"surfaceId":"s1","path":"/items/0/name","value":"广州"}})",
      R"({"version":"v0.9","updateDataModel":{"surfaceId":"s1","path":"/user/address/city","value":"杭州"}})",
      R"({"version":"v0.9","updateDataModel":{"surfaceId":"s1","path":"/title"}})",
      R"({"version":"v0.9","updateDataModel":{"surfaceId":"s2","value":{"a":1,"b":[true,null]}}})",
      R"({"version":"v0.9","updateDataModel":{"surfaceId":"s2","path":"/b/2","value":"x"}})",
      R"({"version":"v0.9","updateComponents":{"surfaceId":"s2","components":[{"id":"root","component":"Card","child":"x"},{"id":"x","component":"Divider","axis":"vertical"}]}})",
      // Not valid v0.9: each is refused by both.
      R"({"version":"v0.8","createSurface":{"surfaceId":"s3","catalogId":")" + c + R"("}})",
      R"({"createSurface":{"surfaceId":"s3","catalogId":")" + c + R"("}})",
      R"({"version":"v0.9","createSurface":{"surfaceId":"s3"}})",
      R"({"version":"v0.9","deleteSurface":{"surfaceId":"s2"},"extra":true})",
      R"({"version":"v0.9","deleteSurface":{"surfaceId":"s2"},"updateDataModel":{"surfaceId":"s2"}})",
      R"({"version":"v0.9","updateComponents":{"surfaceId":"s1","components":[]}})",
      R"({"version":"v0.9","updateComponents":{"surfaceId":"s1","components":[{"component":"Text"}]}})",
      R"({"version":"v0.9","updateDataModel":{"surfaceId":"s1","path":7}})",
      R"({"version":"v0.9","deleteSurface":{}})",
      R"({"version":"v0.9","deleteSurface":{"surfaceId":"s2"}})",
  };
  std::vector<json> out;
  for (const auto& t : texts) out.push_back(json::parse(t));
  return out;
}

// Runs `argv` in the oracle folder with the fixtures file; its standard output as JSON.
json run(std::vector<std::string> argv, const std::string& input) {
  const auto result = testsupport::runProgram(std::move(argv), kOracleDir);
  EXPECT_TRUE(result.ok) << result.err;
  (void)input;
  return json::parse(result.out, nullptr, false);
}

class OracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cardtest::referenceOracleMissing(), "");
    std::ofstream(dir.path() + "/messages.json") << json(fixtures()).dump();
  }
  std::string input() const { return dir.path() + "/messages.json"; }

  testsupport::TempDir dir;
};

TEST_F(OracleTest, ValidityAndDataModelsMatchTheReference) {
  const json reference = run({"node", "oracle.mjs", input()}, input());
  const auto messages = fixtures();
  ASSERT_TRUE(reference.is_array());
  ASSERT_EQ(reference.size(), messages.size());
  a2ui::SurfaceController ours({a2ui::basicCatalog()});
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(messages[i].dump());
    const auto decoded = a2ui::decodeMessage(messages[i]);
    if (kLaxReferenceFixtures.count(i)) {
      EXPECT_FALSE(decoded.has_value());
    } else {
      EXPECT_EQ(decoded.has_value(), reference[i]["valid"].get<bool>());
    }
    if (decoded) ours.handleMessage(*decoded);
    json models = json::object();
    for (const auto& id : ours.surfaceIds()) models[id] = ours.dataModel(id)->root();
    EXPECT_EQ(models, reference[i]["models"]);
  }
}

TEST_F(OracleTest, MessagesTheSchemasAcceptAreValid) {
  const json schema = run({"/usr/bin/python3", "check_schema.py", input()}, input());
  const auto messages = fixtures();
  ASSERT_TRUE(schema.is_array());
  ASSERT_EQ(schema.size(), messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(messages[i].dump());
    EXPECT_EQ(a2ui::decodeMessage(messages[i]).has_value(), schema[i].get<bool>());
  }
}

}  // namespace
