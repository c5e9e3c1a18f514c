// The desktop entry that makes the desktop start us for "liqiao://" links.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DesktopEntry, RegistersOurSchemeAndPassesTheLink) {
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  ASSERT_TRUE(g_key_file_load_from_file(file, LARKBAY_DESKTOP_ENTRY, G_KEY_FILE_NONE, &error))
      << (error ? error->message : "");
  auto get = [&](const char* key) {
    gchar* value = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
    std::string out = value ? value : "";
    g_free(value);
    return out;
  };
  EXPECT_EQ(get("Exec"), "larkbay %u");
  EXPECT_EQ(get("MimeType"), "x-scheme-handler/liqiao;");
  EXPECT_EQ(get("Name"), "栎桥");
  EXPECT_EQ(get("Categories"), "Network;InstantMessaging;");
  g_key_file_free(file);

  gchar* validator = g_find_program_in_path("desktop-file-validate");
  if (!validator) GTEST_SKIP() << "desktop-file-validate is not installed";
  const gchar* argv[] = {validator, LARKBAY_DESKTOP_ENTRY, nullptr};
  gchar* out = nullptr;
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                           nullptr, &out, nullptr, &status, nullptr));
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << out;
  g_free(out);
  g_free(validator);
}

}  // namespace
