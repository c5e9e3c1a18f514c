// The field re-tags only around each edit; after any run of edits its tags must be those a
// field freshly built over the same text shows.
#include <gtkmm.h>

#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "features/composer/views/composer_input_buffer.h"
#include "tests/features/composer/input_field/input_test_env.h"

namespace inputtest {
namespace {

// The tag names at every character, as one text ("offset:tag,tag;...").
std::string tagMap(const Glib::RefPtr<Gtk::TextBuffer>& buffer) {
  std::string out;
  for (auto it = buffer->begin(); it != buffer->end(); ++it) {
    out += std::to_string(it.get_offset()) + ":";
    for (const auto& tag : it.get_tags()) out += tag->property_name().get_value() + ",";
    out += ";";
  }
  return out;
}

class SpanTagsTest : public InputFieldTest {
 protected:
  // The field's tags against a fresh view of the same controller.
  void expectFreshTags(const std::string& step) {
    uitest::settle();
    Gtk::TextView fresh;
    auto controller = container->get(composer::mentionTextControllerProvider, kGroup);
    composer::ComposerInputBuffer freshBuffer(fresh, controller, nullptr);
    EXPECT_EQ(field->textView()->get_buffer()->get_text(), controller->text()) << step;
    EXPECT_EQ(tagMap(field->textView()->get_buffer()), tagMap(fresh.get_buffer())) << step;
  }
};

TEST_F(SpanTagsTest, EditsLeaveTheTagsAFreshFieldShows) {
  auto& c = controllerOf();
  type("ab ");
  composer::insertMention(c, "@陈静", "100002");
  type("x\U0001F44D");
  press(GDK_KEY_Return, GDK_SHIFT_MASK);
  type("z\U0001F600");
  expectFreshTags("typed mention and emoji");

  // "ab " [0, 3), the mention [3, 15), "x" 15, the thumb 16, "\n" 17, "z" 18, the face 19.
  ASSERT_EQ(c.length(), 20);
  // A skin tone typed after the thumb joins its cluster.
  c.moveCursorTo(17);
  type("\U0001F3FD");
  expectFreshTags("modifier joins the emoji");

  // Text typed in front of the mention moves every later span.
  c.moveCursorTo(1);
  type("前面");
  expectFreshTags("typed before the mention");

  // A token typed by hand becomes a mention once its blank arrives.
  c.moveCursorTo(c.length());
  type(" @Tom(7)");
  expectFreshTags("token without its blank");
  type(" ");
  expectFreshTags("token completed");

  // Backspace removes the hand-typed token whole, then the recorded one.
  press(GDK_KEY_BackSpace);
  EXPECT_EQ(c.text().find("@Tom"), std::string::npos);
  expectFreshTags("parsed token deleted");
  c.moveCursorTo(17);  // after the mention, now at [5, 17)
  press(GDK_KEY_BackSpace);
  EXPECT_EQ(c.text().find("陈静"), std::string::npos);
  expectFreshTags("recorded mention deleted");

  // A pushed draft replaces everything.
  core::MsgInput draft;
  draft.set_chatid(kGroup);
  draft.set_input("草稿 @Amy(3) 😀\n\U0001F3FD");
  core::fireEvent(draft);
  ASSERT_TRUE(waitFor([&] { return c.text() == draft.input(); }));
  expectFreshTags("pushed draft");
  c.clear();
  expectFreshTags("cleared");
}

}  // namespace
}  // namespace inputtest
