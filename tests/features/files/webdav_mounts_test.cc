#include "features/files/webdav_mounts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/session/token_cipher.h"
#include "tests/features/files/webdav_test_env.h"

namespace {

using webdavtest::kGroup;

// Returns what the command wrote to standard output. A command that cannot be started gives "",
// the same as one that prints nothing, and the exit status is not passed on, so callers judge by
// the output or by the files produced.
std::string runCommand(const std::vector<std::string>& argv, const std::string& input = "") {
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the spawn call. The array must end with a null
  // pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  GPid pid = 0;
  gint in = -1;
  gint out = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                nullptr, &pid, &in, &out, nullptr, &error)) {
    g_clear_error(&error);
    return "";
  }
  // All input goes in before any output is read. That suits the short inputs used here, one RSA
  // block and one password, which fit into a pipe's buffer.
  if (!input.empty()) (void)!write(in, input.data(), input.size());
  // Closing the pipe gives the child its end of file. Without it, openssl enc would wait for more
  // input and the read loop below would not end.
  close(in);
  std::string result;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(out, buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  return result;
}

// Two hex digits per byte, as openssl enc expects for -K and -iv: the character '1' is 0x31 and
// becomes "31", so 16 digits give 32 hex characters, or 128 bits. The loop variable is unsigned so
// that bytes above 0x7f cannot index digits with a negative number.
std::string hexOf(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// The length matters as much as the characters: the digits themselves serve as key bytes, and
// AES-128 takes a key and an IV of 16 bytes each.
bool allDigits(const std::string& text) {
  return text.size() == 16 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class MountExchangeTest : public ::testing::Test {
 protected:
  std::shared_ptr<files::GroupMountListNotifier> holder() {
    return container_.get(files::groupMountsProvider, std::string(kGroup));
  }
  // An exception from the load comes out of blockOn, which lets a test catch it around this call.
  void load() { core::blockOn(holder()->loadGroupMounts()); }
  std::string password(std::size_t i) { return holder()->state().at(i)["webdavPassword"]; }

  webdavtest::MountsWorld world_;
  core::Container container_;
};

TEST_F(MountExchangeTest, EveryListCarriesFreshKeysAndPasswordsComeBackPlain) {
  world_.mounts.addMount({.groupId = kGroup, .mountName = "资料", .webdavUrl = "http://a/",
                          .webdavUserName = "u", .webdavPassword = "中文密码-секрет",
                          .webdavRootPath = "/"});
  world_.mounts.addMount({.groupId = "other", .mountName = "别组", .webdavPassword = "x"});
  load();
  const std::string firstKey = world_.mounts.lastKey();
  const std::string firstIv = world_.mounts.lastIv();
  load();
  const auto requests = world_.service.requestsTo(standin::kMountListEndpoint);
  ASSERT_EQ(requests.size(), 2u);
  const auto a = nlohmann::json::parse(requests[0].body);
  const auto b = nlohmann::json::parse(requests[1].body);
  EXPECT_EQ(a["groupId"], kGroup);
  EXPECT_NE(a["encryptKey"], b["encryptKey"]);
  EXPECT_NE(a["encryptIv"], b["encryptIv"]);
  EXPECT_TRUE(allDigits(firstKey)) << firstKey;
  EXPECT_TRUE(allDigits(firstIv)) << firstIv;
  // Compares the keys as plain digits. PKCS#1 v1.5 encryption pads with random bytes, so two
  // ciphertexts may differ even for one key; this comparison shows that the key itself changed.
  EXPECT_NE(firstKey, world_.mounts.lastKey());
  EXPECT_NE(firstKey, firstIv);

  // Two mounts were added, but the one under "other" must not appear in this group's list.
  ASSERT_EQ(holder()->state().size(), 1u);
  EXPECT_EQ(password(0), "中文密码-секрет");
  EXPECT_EQ(holder()->state()[0]["mountName"], "资料");
  // Neither the key material nor the password reaches the log.
  for (const auto& line : world_.logs) {
    EXPECT_EQ(line.find(firstKey), std::string::npos) << line;
    EXPECT_EQ(line.find("中文密码"), std::string::npos) << line;
  }
}

// Separates two outcomes. A readable answer without mounts, including code 0, empties the list; an
// answer that cannot be read or decrypted raises and keeps the previous list. One undecodable
// password is enough to reject the whole answer.
TEST_F(MountExchangeTest, AnswersThatAreNotALoadedList) {
  struct Case {
    const char* name;
    std::function<void(standin::MountStandin&)> script;
    bool raises;
    std::size_t left;  // mounts in the list afterwards (one before)
  } cases[] = {
      {"code 0", [](auto& m) { m.refuse(0, "无权限"); }, false, 0},
      {"empty list", [](auto& m) { m.answerListRaw(R"({"code":1,"data":{"list":[]}})"); }, false, 0},
      {"not JSON", [](auto& m) { m.answerListRaw("<html>"); }, true, 1},
      {"bad Base64",
       [](auto& m) {
         m.answerListRaw(R"({"code":1,"data":{"list":[{"id":1,"webdavPassword":"%%%"}]}})");
       },
       true, 1},
      {"bad padding", [](auto& m) { m.breakPadding(); }, true, 1},
      {"HTTP failure", [](auto& m) { m.failHttp(); }, true, 1},
  };
  world_.mounts.addMount({.groupId = kGroup, .mountName = "资料", .webdavPassword = "pw"});
  for (const Case& c : cases) {
    world_.mounts.clearFailures();
    load();
    ASSERT_EQ(holder()->state().size(), 1u) << c.name;
    c.script(world_.mounts);
    bool raised = false;
    try {
      load();
    } catch (const std::exception&) {
      raised = true;
    }
    EXPECT_EQ(raised, c.raises) << c.name;
    EXPECT_EQ(holder()->state().size(), c.left) << c.name;
  }
}

// The bytes 0xff and 0xfe never occur in UTF-8. Each turns into its own U+FFFD (EF BF BD), while
// the text around them survives.
TEST_F(MountExchangeTest, MalformedUtf8BecomesReplacementCharacters) {
  world_.mounts.addMount({.groupId = kGroup, .mountName = "m", .webdavPassword = "ok\xff\xfe!"});
  load();
  EXPECT_EQ(password(0), "ok\xEF\xBF\xBD\xEF\xBF\xBD!");
}

TEST_F(MountExchangeTest, TheOpensslCommandReadsTheKeyAndWritesPasswordsWeRead) {
  gchar* openssl = g_find_program_in_path("openssl");
  const bool haveOpenssl = openssl != nullptr;
  g_free(openssl);
  if (!haveOpenssl) GTEST_SKIP() << "no openssl command";
  const std::string key = files::randomDigitString();
  const std::string iv = files::randomDigitString();
  const std::string sent = files::encryptForService(files::loadAppPublicKey(), key);
  gsize length = 0;
  guchar* raw = g_base64_decode(sent.c_str(), &length);
  // Built with an explicit length, since an RSA block is binary and may contain zero bytes.
  const std::string cipher(reinterpret_cast<const char*>(raw), length);
  g_free(raw);
  EXPECT_EQ(runCommand({"openssl", "pkeyutl", "-decrypt", "-inkey",
                        standin::mountTestPrivateKeyFile(), "-pkeyopt", "rsa_padding_mode:pkcs1"},
                       cipher),
            key);
  std::string encrypted = runCommand(
      {"openssl", "enc", "-aes-128-cbc", "-K", hexOf(key), "-iv", hexOf(iv), "-base64", "-A"},
      "网盘密码 pass");
  while (!encrypted.empty() && encrypted.back() == '\n') encrypted.pop_back();
  EXPECT_EQ(files::decryptMountPassword(encrypted, key, iv), "网盘密码 pass");
}

// The 200 strings hold 3200 digits. With evenly drawn digits, the chance that a given one is
// absent is 0.9 to the power 3200, so the check for all ten does not fail by bad luck.
TEST(MountKeys, DigitsAreFreshAndCoverEveryValue) {
  std::set<std::string> seen;
  std::set<char> digits;
  for (int i = 0; i < 200; ++i) {
    const std::string s = files::randomDigitString();
    ASSERT_TRUE(allDigits(s)) << s;
    seen.insert(s);
    digits.insert(s.begin(), s.end());
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_EQ(digits.size(), 10u);
}

TEST(MountKeys, PkcsOneAndSubjectPublicKeyInfoFormsBothEncrypt) {
  testsupport::TempDir dir;
  const std::string spki = dir.file("spki.pem");
  const std::string pkcs1 = dir.file("pkcs1.pem");
  runCommand({"openssl", "rsa", "-in", standin::mountTestPrivateKeyFile(), "-pubout", "-out", spki});
  runCommand({"openssl", "rsa", "-in", standin::mountTestPrivateKeyFile(), "-RSAPublicKey_out",
              "-out", pkcs1});
  for (const auto& path : {spki, pkcs1}) {
    std::ifstream in(path);
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Also catches an openssl run that failed, which runCommand does not report.
    ASSERT_FALSE(pem.empty()) << path;
    EXPECT_EQ(standin::decryptWithMountTestKey(files::encryptForService(pem, "1234567890123456")),
              "1234567890123456")
        << path;
  }
  EXPECT_THROW(files::encryptForService("-----BEGIN PUBLIC KEY-----\nxx\n", "1"), std::runtime_error);
}

TEST(MountEditorChecks, FirstFailingCheckInOrder) {
  const std::string twenty = [] {
    // Twenty of these take 60 bytes in UTF-8 but 20 units in UTF-16. The case that accepts them
    // would fail if the limit counted bytes.
    std::string s;
    for (int i = 0; i < 20; ++i) s += "挂";
    return s;
  }();
  const files::MountFields full{"名称", "http://h/", "user", "pw", "/"};
  struct Case {
    const char* name;
    files::MountFields fields;
    // nullopt means that the form may be saved.
    std::optional<std::string> problem;
  } cases[] = {
      {"all empty", {}, "请填写挂载名称"},
      {"only the address empty", {"名称", "", "user", "pw", "/"}, "请填写WebDAV地址"},
      {"user before password", {"名称", "http://h/", "", "", "/"}, "请填写WebDAV用户名"},
      {"password", {"名称", "http://h/", "user", "", "/"}, "请填写WebDAV密码"},
      {"root path", {"名称", "http://h/", "user", "pw", ""}, "请填写WebDAV根路径"},
      {"20 Chinese characters", {twenty, "http://h/", "user", "pw", "/"}, std::nullopt},
      {"21 characters", {twenty + "a", "http://h/", "user", "pw", "/"}, "挂载名称过长"},
      {"too long waits for the fields", {twenty + "a", "", "user", "pw", "/"}, "请填写WebDAV地址"},
      // Outside the basic plane a character counts two units.
      {"ten emoji", {"😀😀😀😀😀😀😀😀😀😀", "http://h/", "u", "p", "/"}, std::nullopt},
      {"eleven emoji", {"😀😀😀😀😀😀😀😀😀😀😀", "http://h/", "u", "p", "/"}, "挂载名称过长"},
      {"blanks are text", {" ", " ", " ", " ", " "}, std::nullopt},
      {"complete", full, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(files::mountFieldsProblem(c.fields), c.problem) << c.name;
}

}  // namespace
