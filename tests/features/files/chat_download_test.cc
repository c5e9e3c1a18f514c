/*
 * Follows a tap on a file message through download, saving, recording and opening, against a test
 * service that streams known bytes. A typical test serves a body, puts a message with its URL into
 * the chat's list, taps it and waits until the controller is idle. It then compares the download
 * folder, the opened paths, the records sent to the service and the progress map. The name tests
 * need no window and call the naming functions directly. Since one chat download runs at a time,
 * tests that need several wait for each to end before the next tap.
 */
#include "features/files/chat_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "core/async/manual_clock.h"
#include "features/files/download_names.h"
#include "tests/features/files/hostile_names.h"
#include "tests/features/files/media_test_env.h"

namespace {

using namespace std::chrono_literals;
using filestest::fileMessage;
using filestest::namesIn;
using filestest::readFile;

// Adds serving and tapping to the media fixture. serve() gives the URL for a message,
// tapReceived() brings the message into the list and taps it, and pattern() gives the bytes the
// saved file should hold.
class ChatDownloadTest : public filestest::MediaTest {
 protected:
  // Serves `path` with a body of `size` pattern bytes.
  std::string serve(const std::string& path, std::int64_t size, standin::StreamedBody body = {}) {
    // The size argument replaces any size in the given body, so callers set only delays, cuts and
    // the length header there.
    body.size = size;
    files_->serveFile(path, body);
    return files_->url(path);
  }
  static std::string pattern(std::int64_t size) {
    std::string out(static_cast<std::size_t>(size), '\0');
    // The same byte function feeds the service, so comparing whole files catches missing, repeated
    // or reordered parts as well as a wrong length.
    for (std::int64_t i = 0; i < size; ++i) out[i] = standin::patternByte(i);
    return out;
  }
  // A received file message in the chat's list, tapped.
  void tapReceived(core::MessageItem m) {
    // A message the list already holds is tapped as held, and the argument's other fields are
    // ignored. A second tap therefore sees the download record the first one left.
    if (auto held = list()->findMessage(m.msgId)) {
      tap(*held);
      return;
    }
    // The number after the last one places the message as the newest from the server. An own
    // pending message has sequence 0 instead.
    m.sequence = list()->lastServerSequence() + 1;
    list()->addMessage(m);
    tap(*list()->findMessage(m.msgId));
  }
  void tap(const core::MessageItem& m) {
    files::onFileTap(*container_, *anchor_, files::fileTapOf(*container_, filestest::kChat, m));
  }
  std::string downloaded(const std::string& name) const { return downloads_ + "/" + name; }
};

TEST(DownloadNames, FreeNamesCountBeforeTheExtension) {
  testsupport::TempDir dir;
  files::DownloadFolder folder(dir.path());
  ASSERT_TRUE(folder.valid());
  struct Case {
    const char* name;
    std::vector<std::string> expected;  // the free names of successive downloads
  } cases[] = {
      {"a.pdf", {"a.pdf", "a(1).pdf", "a(2).pdf"}},
      {"README", {"README", "README(1)"}},
      {"a.tar.gz", {"a.tar.gz", "a.tar(1).gz"}},
  };
  for (const Case& c : cases) {
    for (const std::string& want : c.expected) {
      // Creating the file after each answer takes the name, so the next call has to move on:
      // a.pdf, then a(1).pdf, then a(2).pdf. The count goes before the last dot only, which gives
      // a.tar(1).gz.
      const std::string got = folder.freeName(c.name);
      EXPECT_EQ(got, want) << c.name;
      std::ofstream(folder.pathOf(got)) << "x";
    }
  }
  // A dangling link takes its name as well.
  ASSERT_EQ(symlink("/nonexistent/target", folder.pathOf("link.txt").c_str()), 0);
  // The link's target does not exist, so a check that follows links would call the name free, and
  // writing to it would go to the target outside the folder.
  EXPECT_EQ(folder.freeName("link.txt"), "link(1).txt");
}

TEST(DownloadNames, NamesFromOthersStayOneComponent) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"../../.bashrc", ".bashrc"},
      {"a/b.pdf", "b.pdf"},
      {"C:\\Users\\x\\evil.exe", "evil.exe"},
      {"..", "m-9"},
      {".", "m-9"},
      {"", "m-9"},
      {"dir/", "m-9"},
      {std::string("a\0b.pdf", 7), "ab.pdf"},
      {"line\nbreak\r.txt", "linebreak.txt"},
      {"报告\t2024.pdf", "报告2024.pdf"},
      // Cut to fit, what stays of a long name must still be one.
      {"." + std::string(300, 'b'), "m-9"},
      {"..." + std::string(198, 'c'), "m-9"},
  };
  // The second argument is the fallback for names of which nothing usable is left, such as "..",
  // "." or "dir/". Otherwise the part after the last slash or backslash is kept and control
  // characters are dropped, so "a/b.pdf" gives "b.pdf".
  for (const Case& c : cases) EXPECT_EQ(files::safeDownloadName(c.name, "m-9"), c.expected);
  // A name too long for the file system keeps its extension and whole characters.
  std::string longName;
  // Each of these characters takes three bytes in UTF-8, so the name is 600 bytes before its
  // extension. With .pdf kept, at most 65 of them fit into 200 bytes.
  for (int i = 0; i < 200; ++i) longName += "文";
  const std::string cut = files::safeDownloadName(longName + ".pdf", "m-9");
  EXPECT_LE(cut.size(), 200u);
  EXPECT_TRUE(cut.ends_with(".pdf"));
  // A cut made at a plain byte count could split a character and leave invalid UTF-8.
  EXPECT_TRUE(g_utf8_validate(cut.c_str(), -1, nullptr));
}

TEST(DownloadNames, ExecutablesByTheirLastExtension) {
  EXPECT_TRUE(files::isExeFileName("Setup.EXE"));
  EXPECT_TRUE(files::isExeFileName("tool.exe"));
  EXPECT_FALSE(files::isExeFileName("setup.exe.txt"));
  // Without a dot, "exe" is the whole name and not an extension.
  EXPECT_FALSE(files::isExeFileName("exe"));
}

TEST_F(ChatDownloadTest, ThreeDownloadsOfOneNameGetFreeNamesRecordedAndOpened) {
  const std::string url = serve("cdn/file/a.pdf", 150 * 1024);
  for (int i = 1; i <= 3; ++i) {
    tapReceived(fileMessage("m-" + std::to_string(i), "a.pdf", url));
    // Waiting here is needed, since a tap during a running download would be refused and the later
    // names would not be tried.
    ASSERT_TRUE(waitIdle());
  }
  // The folder listing is sorted, and "(" sorts before ".", so a(1).pdf comes ahead of a.pdf. The
  // opened paths below are in download order instead.
  const std::vector<std::string> names = {"a(1).pdf", "a(2).pdf", "a.pdf"};
  EXPECT_EQ(namesIn(downloads_), names);
  for (const auto& n : names) EXPECT_EQ(readFile(downloaded(n)), pattern(150 * 1024)) << n;
  EXPECT_EQ(opened_, (std::vector<std::string>{downloaded("a.pdf"), downloaded("a(1).pdf"),
                                               downloaded("a(2).pdf")}));
  // Recorded on the service for this device, and on the list's item.
  const auto records = files_->records();
  ASSERT_EQ(records.size(), 3u);
  // Records arrive in download order, so the third belongs to m-3 and carries the path actually
  // saved, with its count, not the message's plain name.
  EXPECT_EQ(records[2]["msgId"], "m-3");
  EXPECT_EQ(records[2]["downloadPath"], downloaded("a(2).pdf"));
  EXPECT_EQ(files_->recordDeviceIds()[0], "device-files-test");
  ASSERT_TRUE(list()->findMessage("m-2")->downloadRecord);
  EXPECT_EQ(list()->findMessage("m-2")->downloadRecord->downloadPath, downloaded("a(1).pdf"));
  EXPECT_TRUE(progress().empty());
  // The CDN request carried the Referer and no session token.
  const auto cdn = service().requestsTo("cdn/file/a.pdf");
  ASSERT_FALSE(cdn.empty());
  // Files are fetched from a different place than the service's own requests, so the session token
  // must not travel with them, while the Referer is expected.
  EXPECT_EQ(cdn[0].header("referer"), uitest::kWebOrigin);
  EXPECT_EQ(cdn[0].header("token"), "");
}

TEST_F(ChatDownloadTest, OpensWhatThisDeviceHasWithoutARequest) {
  // An own pending item names a file of this device: opened, nothing fetched or recorded.
  const std::string own = dir_.file("own.pdf");
  std::ofstream(own) << "mine";
  // The message's URL is the local path itself, as for a file this device is still sending.
  core::MessageItem pending = fileMessage("local-1", "own.pdf", own);
  pending.sequence = 0;
  list()->addSentMessage(pending);
  tap(pending);
  // A recorded download still in the folder opens as it is.
  g_mkdir_with_parents(downloads_.c_str(), 0755);
  std::ofstream(downloaded("kept.pdf")) << "kept";
  core::MessageItem kept = fileMessage("m-kept", "kept.pdf", serve("cdn/file/kept.pdf", 10));
  // The record points into the download folder and the file exists there, so the tap needs no
  // request.
  kept.downloadRecord = core::DownloadRecord{downloaded("kept.pdf")};
  tapReceived(kept);
  testsupport::drainLoop();
  EXPECT_EQ(opened_, (std::vector<std::string>{own, downloaded("kept.pdf")}));
  EXPECT_EQ(cdnRequests("cdn/file/kept.pdf"), 0);
  EXPECT_TRUE(files_->records().empty());

  // A recorded file that vanished is fetched again under a free name.
  std::remove(downloaded("kept.pdf").c_str());
  // The list's item still carries the record of the removed file. The record alone is not enough
  // to open it; the file must be there.
  tap(*list()->findMessage("m-kept"));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(cdnRequests("cdn/file/kept.pdf"), 1);
  // The content is now the served pattern and no longer the text written above, which proves that
  // the file was fetched.
  EXPECT_EQ(readFile(downloaded("kept.pdf")), pattern(10));
}

TEST_F(ChatDownloadTest, ReceivedLocalPathsOpenNothing) {
  // From the service, whatever view taps it: a path of this device is never opened.
  for (const char* path : {"/etc/hostname", "file:///etc/hostname", "~/.bashrc"}) {
    // The path is part of the id, so each message is new to the list and not taken for one it
    // already holds.
    tapReceived(fileMessage(std::string("r-") + path, "hostname.txt", path));
  }
  // Nor a recorded path outside the download folder.
  core::MessageItem recorded = fileMessage("r-rec", "passwd.txt", serve("cdn/file/p.txt", 5));
  // A record can name a path this app did not write, so a path outside the folder is not opened
  // and the file is fetched from its URL.
  recorded.downloadRecord = core::DownloadRecord{"/etc/passwd.txt"};
  tapReceived(recorded);
  ASSERT_TRUE(waitIdle());
  // The loop also passes when nothing was opened; the next check shows that the last message was
  // really downloaded into the folder.
  for (const auto& o : opened_) EXPECT_TRUE(o.starts_with(downloads_)) << o;
  EXPECT_EQ(readFile(downloaded("passwd.txt")), pattern(5));
}

TEST_F(ChatDownloadTest, HostileNamesLandInsideTheFolder) {
  const std::string url = serve("cdn/file/x", 64);
  int n = 0;
  // The explicit length 8 keeps the zero byte inside the name; built from the literal alone, the
  // string would end at "nul".
  for (std::string name : {std::string("../../.bashrc"), std::string("a/b.pdf"), std::string(".."),
                           std::string("nul\0.txt", 8), std::string("line\nbreak.txt")}) {
    tapReceived(fileMessage("h-" + std::to_string(++n), name, url));
    ASSERT_TRUE(waitIdle());
  }
  // The third name, "..", leaves nothing usable, so its file is called after the message id, h-3.
  EXPECT_EQ(namesIn(downloads_),
            (std::vector<std::string>{".bashrc", "b.pdf", "h-3", "linebreak.txt", "nul.txt"}));
  EXPECT_EQ(namesIn(dir_.path()).size(), 2u);  // the folder and the preferences only
}

TEST_F(ChatDownloadTest, AttackNamesAreSavedUnderSafeNamesBesideTheExistingFile) {
  filestest::placeExistingFile(downloads_);
  const std::string url = serve("cdn/file/attack", 64);
  // The names outside the folder are noted before the first download, so comparing again at the
  // end shows whether any name escaped.
  const auto outside = filestest::namesBesidePreferences(dir_.path());
  int n = 0;
  for (const auto& c : filestest::hostileNames()) {
    const std::string msgId = "atk-" + std::to_string(++n);
    tapReceived(fileMessage(msgId, c.name, url));
    // The name is shortened to 40 bytes in the failure text, because some of these names may be
    // very long.
    ASSERT_TRUE(filestest::waitForSaved(c, msgId, downloads_)) << c.name.substr(0, 40);
    ASSERT_TRUE(waitIdle());
    filestest::expectSavedAndClear(c, msgId, downloads_, pattern(64));
  }
  EXPECT_EQ(filestest::namesBesidePreferences(dir_.path()), outside);
}

TEST_F(ChatDownloadTest, OneDownloadAtATimeAndATapCancelsIt) {
  standin::StreamedBody slow;
  // 8 MiB in chunks of 16 KiB is 512 chunks, so at 20 ms each the body takes about ten seconds.
  // The download is still running through all the steps below.
  slow.chunkDelay = 20ms;
  slow.chunkBytes = 16 * 1024;
  const std::string url = serve("cdn/file/big.pdf", 8 * 1024 * 1024, slow);
  core::MessageItem running = fileMessage("m-big", "big.pdf", url);
  tapReceived(running);
  // A progress entry shows that bytes have arrived, so the next tap meets a running download and
  // not one about to start.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !progress().empty(); }));

  tapReceived(fileMessage("m-other", "other.pdf", serve("cdn/file/other.pdf", 10)));
  EXPECT_TRUE(waitForToast(files::kOtherDownloadRunning));
  EXPECT_EQ(cdnRequests("cdn/file/other.pdf"), 0);
  // The refused tap leaves the running download in place; nothing is queued for later.
  EXPECT_EQ(controller()->runningChatDownload(), "m-big");

  {
    // The manual clock is installed just for the cancel, so that the progress entry's removal ten
    // milliseconds later can be checked on both sides: still there at 9 ms, gone at 10.
    core::ScopedManualClock clock;
    tap(running);  // downloading: the tap cancels
    ASSERT_TRUE(waitForToast(files::kDownloadCancelled));
    ASSERT_TRUE(waitIdle());
    clock.advance(9ms);
    EXPECT_FALSE(progress().empty());
    clock.advance(1ms);
    EXPECT_TRUE(progress().empty());
  }
  // Nothing half-written stays, and the list no longer claims the file.
  EXPECT_TRUE(namesIn(downloads_).empty());
  EXPECT_FALSE(list()->findMessage("m-big")->downloadRecord);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(ChatDownloadTest, ACutOffDownloadLeavesNothingAndCanBeRetried) {
  standin::StreamedBody cut;
  // The connection ends after 100 KiB of an announced 400 KiB, so the missing bytes show against
  // the announced length.
  cut.cutAfter = 100 * 1024;
  const std::string url = serve("cdn/file/cut.pdf", 400 * 1024, cut);
  tapReceived(fileMessage("m-cut", "cut.pdf", url));
  ASSERT_TRUE(waitForToast(files::kFileDownloadFailed));
  ASSERT_TRUE(waitIdle());
  EXPECT_TRUE(namesIn(downloads_).empty());
  // Chunked, without a length: cut off short of the size the message gives.
  standin::StreamedBody chunked = cut;
  chunked.announceLength = false;
  core::MessageItem sized =
      fileMessage("m-cutc", "cutc.pdf", serve("cdn/file/cutc.pdf", 400 * 1024, chunked));
  // With no length announced, the size in the message is what tells a short body from a complete
  // one.
  sized.content.set_filesize(400 * 1024);
  // The earlier failure shows the same text, so its toast is removed first; otherwise the wait
  // below could be met by the old one.
  toasts_->closeAll();
  tapReceived(sized);
  ASSERT_TRUE(waitForToast(files::kFileDownloadFailed));
  ASSERT_TRUE(waitIdle());
  EXPECT_TRUE(namesIn(downloads_).empty());
  EXPECT_FALSE(progress().contains("m-cut"));  // the bubble shows its download sign again
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(files::isDownloading(*container_, "m-cut"));
  // A 404 fails the same way.
  tapReceived(fileMessage("m-404", "gone.pdf", cdnUrl("cdn/file/missing.pdf")));
  ASSERT_TRUE(waitIdle());
  EXPECT_TRUE(namesIn(downloads_).empty());
  EXPECT_TRUE(progress().empty());
}

TEST_F(ChatDownloadTest, AFailingRecordRequestDoesNotStopTheDownload) {
  // The service refuses the record request but still counts it, so one record is expected below
  // although it failed.
  files_->setRecordFailing(true);
  standin::StreamedBody chunked;
  chunked.announceLength = false;  // no Content-Length: no progress entry, still one at a time
  const std::string url = serve("cdn/file/log.txt", 300 * 1024, chunked);
  tapReceived(fileMessage("m-log", "log.txt", url));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(files_->records().size(), 1u);
  EXPECT_EQ(readFile(downloaded("log.txt")), pattern(300 * 1024));
  EXPECT_EQ(opened_, std::vector<std::string>{downloaded("log.txt")});
}

TEST_F(ChatDownloadTest, OnlyLowerCaseDocumentNamesAreOpened) {
  // The URLs end in r1 and r2, without an extension, so the decision to open can only come from
  // the message's file name.
  tapReceived(fileMessage("m-up", "report.PDF", serve("cdn/file/r1", 8)));
  ASSERT_TRUE(waitIdle());
  tapReceived(fileMessage("m-low", "report.pdf", serve("cdn/file/r2", 8)));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(namesIn(downloads_), (std::vector<std::string>{"report.PDF", "report.pdf"}));
  EXPECT_EQ(opened_, std::vector<std::string>{downloaded("report.pdf")});
}

TEST_F(ChatDownloadTest, AnExecutableAsksFirst) {
  const std::string url = serve("cdn/file/Setup.EXE", 32);
  tapReceived(fileMessage("m-exe", "Setup.EXE", url));
  uitest::settle();
  // The question is looked up in the window's own widget tree, so it must be shown inside the
  // window for these lookups to find it.
  Gtk::Widget* title = uitest::findLabel(*window_->window().get_child(), files::kExeWarningTitle);
  ASSERT_NE(title, nullptr);
  Gtk::Widget* cancel = uitest::findButton(*window_->window().get_child(), files::kExeWarningCancel);
  ASSERT_NE(cancel, nullptr);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    uitest::settle();
    uitest::writeSnapshot(*window_->window().get_child(),
                          std::string("files/exe_warning_") +
                              (mode == ui::ChatThemeMode::light ? "light" : "dark"),
                          0xFFFFFFFF);
  }
  // The palette is shared, so it goes back to light after the dark snapshot and before the test
  // continues.
  uitest::usePalette(ui::ChatThemeMode::light);
  uitest::clickMiddle(*cancel);
  testsupport::drainLoop();
  // Cancelling ends the tap with no trace: no request is sent and nothing is recorded, so the same
  // message can be tapped again.
  EXPECT_EQ(cdnRequests("cdn/file/Setup.EXE"), 0);
  EXPECT_TRUE(files_->records().empty());

  tapReceived(fileMessage("m-exe", "Setup.EXE", url));
  uitest::settle();
  Gtk::Widget* go = uitest::findButton(*window_->window().get_child(), files::kExeWarningConfirm);
  ASSERT_NE(go, nullptr);
  uitest::clickMiddle(*go);
  // The request is awaited first, because the controller may still count as idle in the moment
  // between the click and the start of the download.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return cdnRequests("cdn/file/Setup.EXE") == 1; }));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(readFile(downloaded("Setup.EXE")), pattern(32));
  EXPECT_TRUE(opened_.empty());  // downloaded, not run
}

}  // namespace
