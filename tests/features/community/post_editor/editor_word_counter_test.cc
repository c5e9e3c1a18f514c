#include <gtest/gtest.h>
#include <gtkmm/textbuffer.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

#include "features/community/editor_word_count.h"
#include "features/community/views/editor_text_mirror.h"
#include "features/community/views/editor_word_counter.h"
#include "tests/ui/text/gtkmm_ready.h"

namespace {

// Pieces that join across a blank once blanks are dropped, or join their neighbours:
// accents, joiners, skin tones, flag halves, Hangul jamo, a virama, a prefix, spacing marks.
const char* const kPieces[] = {
    "a",        "你",       " ",        "\n",       "\u3000",   "\t",       "\r",
    "\u0301",   "\u200d",   "😀",       "👍",       "\U0001F3FD", "\U0001F1E8", "\U0001F1F3",
    "\u1100",   "\u1161",   "\u11A8",   "\uAC00",   "क",        "\u094D",   "ष",
    "\u0600",   "\u0903",   "\x01",     "，",       "e\u0301",  "👨‍👩‍👧",   "\ufeff",
};

// The counter and the text mirror kept edit by edit agree with the whole text after every
// one of a long run of random insertions, deletions and replacements.
TEST(EditorWordCounter, AgreesWithACountOfTheWholeTextAfterEveryEdit) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  auto buffer = Gtk::TextBuffer::create();
  buffer->set_text("开头 text\u0301 🇨🇳");
  int changes = 0;
  std::string mirrored = buffer->get_text();
  community::EditorTextMirror mirror(buffer, mirrored);
  // What the buffer's listeners read: the mirror is up to date by then.
  std::string seen;
  buffer->signal_changed().connect([&] { seen = mirrored; });
  community::EditorWordCounter counter(buffer, [&changes] { ++changes; });
  ASSERT_EQ(counter.count(), community::editorWordCount(buffer->get_text()));
  std::mt19937 random(95);
  const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 3000; ++step) {
    const int size = buffer->get_char_count();
    const int kind = below(10);
    std::string what;
    if (kind < 6 || size == 0) {
      std::string text;
      for (int n = 1 + below(4); n > 0; --n) text += kPieces[below(std::size(kPieces))];
      const int at = below(size + 1);
      buffer->insert(buffer->get_iter_at_offset(at), text);
      what = "insert at " + std::to_string(at) + ": " + text;
    } else if (kind < 9 || size < 200) {
      const int from = below(size);
      const int to = std::min(size, from + 1 + below(5));
      buffer->erase(buffer->get_iter_at_offset(from), buffer->get_iter_at_offset(to));
      what = "erase " + std::to_string(from) + ".." + std::to_string(to);
    } else {
      buffer->set_text(kPieces[below(std::size(kPieces))]);
      what = "replace all";
    }
    ASSERT_EQ(counter.count(), community::editorWordCount(buffer->get_text()))
        << "step " << step << ", " << what << ", text now: " << buffer->get_text();
    ASSERT_EQ(seen, buffer->get_text()) << "step " << step << ", " << what;
  }
  EXPECT_GT(changes, 3000);
}

}  // namespace
