// The action message a press produces, against the reference implementation: buttons of a
// card on screen are pressed (after typing into a field and ticking a box, in a template's
// rows), and the interaction text our surface hands to the report must be the client
// message the reference builds for the same press (name, surfaceId, sourceComponentId,
// context), its timestamp aside, which the reference's schema checks instead.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "features/agent_cards/a2ui/messages.h"
#include "features/agent_cards/agent_action_trace.h"
#include "features/agent_cards/agent_catalog.h"
#include "features/agent_cards/views/a2ui_surface_view.h"
#include "features/agent_cards/views/agent_card_theme.h"
#include "tests/features/agent_cards/cards/card_fixtures.h"
#include "tests/features/agent_cards/oracle/reference_oracle.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"

namespace {

using nlohmann::json;

// Shows one card, surface "f", in a real GTK window, presses its buttons and compares each message
// sent with the one a node script builds from the same input. `cardMessages` feeds both sides, the
// fixture's submit listener collects our messages in `sent_`, and the test walks a table of
// presses while recording matching steps for the script. Our data model lives through the whole
// table, so an edit made for one press is still there for the later ones and the order of rows
// matters. The script runs once, after the last press, and its answers are matched to ours by
// index.
std::vector<json> cardMessages() {
  // The submit context mixes the cases that are easy to confuse: "/f/name" starts as an empty
  // string, "/f/blank" is present but null, and "/f/none" does not exist at all. In the row
  // template, "id" and "label" are relative to the row's item while "/title" starts at the root,
  // so the row at /items/1 reads "sh", "上海" and "城市".
  const std::vector<std::string> texts = {
      cardtest::createSurface("f"),
      R"({"version":"v0.9","updateComponents":{"surfaceId":"f","components":[)"
      R"({"id":"root","component":"Column","children":["name","agree","send","lit","bare","fn","rows","num","local"]},)"
      R"({"id":"name","component":"TextField","label":"姓名","value":{"path":"/f/name"}},)"
      R"({"id":"agree","component":"CheckBox","label":"同意","value":{"path":"/f/agree"}},)"
      R"({"id":"send","component":"Button","child":"sendText","action":{"event":{"name":"form_submit","context":{)"
      R"("name":{"path":"/f/name"},"agree":{"path":"/f/agree"},"both":[{"path":"/f/name"},"x",{"path":"/f/none"}],)"
      R"("nested":{"who":{"path":"/f/name"},"n":1},"gone":{"path":"/f/none"},"empty":{"path":"/f/blank"}}}}},)"
      R"({"id":"sendText","component":"Text","text":"提交"},)"
      R"({"id":"lit","component":"Button","child":"litText","action":{"event":{"name":"literal","context":{)"
      R"("n":5,"s":"文本","b":true,"list":[1,"a",false]}}}},)"
      R"({"id":"litText","component":"Text","text":"字面"},)"
      R"({"id":"bare","component":"Button","child":"bareText","action":{"event":{"name":"bare"}}},)"
      R"({"id":"bareText","component":"Text","text":"无上下文"},)"
      R"({"id":"fn","component":"Button","child":"fnText","action":{"event":{"name":"computed","context":{)"
      R"("greet":{"call":"formatString","args":{"value":"你好 ${/f/name}"}},)"
      R"("long":{"call":"length","args":{"value":{"path":"/f/name"},"min":2}},)"
      R"("sum":{"call":"formatNumber","args":{"value":{"path":"/price"},"decimals":1,"grouping":false}},)"
      R"("unknown":{"call":"noSuchFunction","args":{}}}}}},)"
      R"({"id":"fnText","component":"Text","text":"函数"},)"
      R"({"id":"rows","component":"List","children":{"componentId":"row","path":"/items"}},)"
      R"({"id":"row","component":"Button","child":"rowText","action":{"event":{"name":"pick","context":{)"
      R"("id":{"path":"id"},"label":{"path":"label"},"title":{"path":"/title"}}}}},)"
      R"({"id":"rowText","component":"Text","text":{"path":"label"}},)"
      R"({"id":"num","component":"Button","child":"numText","action":{"event":{"name":7}}},)"
      R"({"id":"numText","component":"Text","text":"数字名"},)"
      R"({"id":"local","component":"Button","child":"localText","action":{"functionCall":{"call":"formatString","args":{"value":"x"}}}},)"
      R"({"id":"localText","component":"Text","text":"本地"}]}})",
      R"({"version":"v0.9","updateDataModel":{"surfaceId":"f","path":"/","value":{)"
      R"("f":{"name":"","agree":false,"blank":null},"price":1234.56,"title":"城市",)"
      R"("items":[{"id":"bj","label":"北京"},{"id":"sh","label":"上海"},{"id":"gz","label":"广州"}]}}})",
  };
  // Order is part of the input: the surface is created first, then it gets its components, then
  // its data. Malformed text throws here, before any message is handled.
  std::vector<json> out;
  for (const auto& t : texts) out.push_back(json::parse(t));
  return out;
}

class PressOracleTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion here keeps the test body from running, but TearDown still runs,
  // so it has to cope with members that were never set.
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    // Comparing with the empty string makes gtest print the reason when the reference is missing.
    // Unlike a missing display, that is a failure and not a skip.
    ASSERT_EQ(cardtest::referenceOracleMissing(), "");
    uitest::initGtkmm();
    agent_cards::addAgentCardCss();
    window_ = std::make_unique<uitest::TestWindow>(520, 900);
    controller_ = std::make_unique<a2ui::SurfaceController>(
        std::vector<a2ui::Catalog>{agent_cards::buildAgentCatalog()});
    // The controller has all the messages before the view is built, so the view can start from a
    // finished definition.
    for (const auto& m : cardMessages()) {
      auto decoded = a2ui::decodeMessage(m);
      ASSERT_TRUE(decoded.has_value()) << m.dump();
      controller_->handleMessage(*decoded);
    }
    // What the report would send: the interaction text of the submit message's data part.
    submitSub_ = controller_->listenSubmit([this](const a2ui::SubmitEvent& e) {
      const auto message = agent_cards::submitMessageOf(e);
      ASSERT_EQ(message.parts.size(), 1u);
      const auto text = agent_cards::readInteractionPart(message.parts[0]);
      ASSERT_TRUE(text.has_value());
      sent_.push_back(json::parse(*text));
    });
    // The view is managed, so the container it is put in owns it and `view_` is only a borrowed
    // pointer, not to be used once the window is gone.
    view_ = Gtk::make_managed<agent_cards::A2uiSurfaceView>(*controller_, "f");
    view_->showDefinition(controller_->definition("f"));
    window_->setContent(*view_);
    uitest::settle();
  }
  void TearDown() override {
    // Without a display SetUp stopped before making anything, so there is nothing to take down.
    if (!testsupport::haveDisplay()) return;
    // The window goes first because its view was built on `*controller_`. Draining the loop lets
    // leftover work run while the controller still exists, then the subscription is dropped, and
    // the controller goes last.
    window_.reset();
    testsupport::drainLoop();
    submitSub_ = {};
    controller_.reset();
  }

  // The button whose child reads `label`.
  Gtk::Button* button(const std::string& label) {
    // A check button is also a Gtk::Button in gtkmm, so it is ruled out explicitly. The predicate
    // has already tested the type with dynamic_cast, which makes the static_cast valid, and a null
    // result stays null for the caller to assert on.
    return static_cast<Gtk::Button*>(uitest::findWidget(*view_, [&](Gtk::Widget& w) {
      return dynamic_cast<Gtk::Button*>(&w) && !dynamic_cast<Gtk::CheckButton*>(&w) &&
             uitest::findLabel(w, label) != nullptr;
    }));
  }
  // Takes whichever entry the search finds, which is enough because the card has a single
  // TextField. A second one would need a more exact search.
  Gtk::Entry* entry() {
    return static_cast<Gtk::Entry*>(uitest::findWidget(
        *view_, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Entry*>(&w) != nullptr; }));
  }

  std::unique_ptr<uitest::TestWindow> window_;
  std::unique_ptr<a2ui::SurfaceController> controller_;
  core::Subscription submitSub_;
  agent_cards::A2uiSurfaceView* view_ = nullptr;
  std::vector<json> sent_;
};

TEST_F(PressOracleTest, PressesSendTheReferencesActionMessages) {
  // One press described twice, once for our screen and once for the reference. `before` and
  // `edits` must leave both data models in the same state, or the contexts differ for reasons that
  // have nothing to do with the press.
  struct Press {
    const char* what;
    std::function<void()> before;  // on our screen
    json edits;                    // the same, for the reference: [{path, value}]
    const char* label;             // the button pressed on our screen
    const char* componentId;       // and in the reference
    // The data context of the pressed component: "/" for a button outside the template, "/items/N"
    // for the button of row N, counted from zero.
    const char* basePath;
  };
  // The form is submitted both before and after it is edited, and the function row comes later, so
  // its formatString and length calls see "李明" and not the initial empty name. The changed
  // template row is found by its new label "深圳", so finding the button at all shows that the row
  // followed the data.
  const std::vector<Press> presses = {
      {"literal context", {}, json::array(), "字面", "lit", "/"},
      {"no context", {}, json::array(), "无上下文", "bare", "/"},
      {"bound context of an untouched form", {}, json::array(), "提交", "send", "/"},
      {"bound context after a field edit and a tick",
       [&] {
         Gtk::Entry* e = entry();
         ASSERT_NE(e, nullptr);
         // The characters are typed into the window and not into the entry, so the entry needs the
         // focus, and the loop has to settle, before the first one.
         e->grab_focus();
         uitest::settle();
         for (gunichar c : {U'李', U'明'}) uitest::typeCharacter(*window_, c);
         auto* agree =
             static_cast<Gtk::CheckButton*>(uitest::findWidget(*view_, [](Gtk::Widget& w) {
               return dynamic_cast<Gtk::CheckButton*>(&w) != nullptr;
             }));
         ASSERT_NE(agree, nullptr);
         uitest::clickMiddle(*agree);
       },
       json::parse(R"([{"path":"/f/name","value":"李明"},{"path":"/f/agree","value":true}])"),
       "提交", "send", "/"},
      {"function calls in the context", {}, json::array(), "函数", "fn", "/"},
      {"a template's second row", {}, json::array(), "上海", "row", "/items/1"},
      {"a template row after its data changed",
       [&] { controller_->dataModel("f")->set("/items/2/label", json("深圳")); },
       json::parse(R"([{"path":"/items/2/label","value":"深圳"}])"), "深圳", "row", "/items/2"},
      {"a name that is not text", {}, json::array(), "数字名", "num", "/"},
      {"a local function call", {}, json::array(), "本地", "local", "/"},
  };

  // Steps are collected for a single run of the script at the end, with edits placed in front of
  // the press they belong to, as on our screen.
  json steps = json::array();
  std::vector<json> ours;
  for (const auto& p : presses) {
    SCOPED_TRACE(p.what);
    if (p.before) p.before();
    // Labels bound to changed data have to be up to date before the button is looked up by its
    // text.
    uitest::settle();
    for (const auto& e : p.edits) {
      steps.push_back({{"edit", {{"surfaceId", "f"}, {"path", e["path"]}, {"value", e["value"]}}}});
    }
    steps.push_back(
        {{"press",
          {{"surfaceId", "f"}, {"componentId", p.componentId}, {"basePath", p.basePath}}}});
    Gtk::Button* b = button(p.label);
    ASSERT_NE(b, nullptr);
    // Cleared just before the click, so that whatever is in `sent_` afterwards belongs to this
    // press alone.
    sent_.clear();
    uitest::clickMiddle(*b);
    uitest::settle();
    ASSERT_LE(sent_.size(), 1u);
    // A press that sends nothing is stored as null and not left out, which keeps `ours[i]` in step
    // with `presses[i]`.
    ours.push_back(sent_.empty() ? json() : sent_[0]);
  }
  // Only real messages go to the schema check, so indexes in `valid` do not line up with those in
  // `ours` once a null has been dropped.
  json valid = json::array();
  for (const auto& m : ours) {
    if (!m.is_null()) valid.push_back(m);
  }
  const json reference = cardtest::runReferenceOracle(
      "oracle_actions.mjs", {{"messages", cardMessages()}, {"steps", steps}, {"ours", valid}});
  ASSERT_TRUE(reference.is_object());
  // One action is expected per press and none per edit: the nine presses and three edits make
  // twelve steps but nine actions. The check also guards the indexing below.
  ASSERT_EQ(reference["actions"].size(), presses.size());
  for (std::size_t i = 0; i < presses.size(); ++i) {
    SCOPED_TRACE(presses[i].what);
    json mine = ours[i];
    json theirs = reference["actions"][i];
    // Sending nothing is a result too, and both sides must agree on it before the contents are
    // compared.
    ASSERT_EQ(mine.is_null(), theirs.is_null()) << mine << " vs " << theirs;
    if (mine.is_null()) continue;
    ASSERT_TRUE(mine["action"].contains("timestamp"));
    // The two sides run at different moments, so their timestamps cannot match. Ours must exist
    // before it is removed from the copy; `valid` keeps it for the schema check.
    mine["action"].erase("timestamp");
    theirs["action"].erase("timestamp");
    EXPECT_EQ(mine, theirs);
  }
  // Our messages, timestamps included, are valid client messages to the reference.
  ASSERT_EQ(reference["oursValid"].size(), valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    EXPECT_TRUE(reference["oursValid"][i].get<bool>()) << valid[i];
  }
}

}  // namespace
