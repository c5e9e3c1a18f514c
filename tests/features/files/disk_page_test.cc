#include "features/files/views/disk_page.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/menus/context_menu_region.h"
#include "core/async/launch.h"
#include "features/files/disk_state.h"
#include "features/files/disk_transfer.h"
#include "features/files/views/progress_ring.h"
#include "features/files/views/webdav_mounts_panel.h"
#include "features/files/webdav_mounts.h"
#include "tests/features/files/disk_test_env.h"
#include "tests/support/file_chooser.h"
#include "ui/controls/tab_bar.h"
#include "ui/lists/lazy_list.h"

namespace {

using webdavtest::kGroup;
using webdavtest::kOwner;

// The ASSERT macros in the void helpers return from the helper alone, so a test carries on after a
// failed lookup and may report follow-on failures.
class DiskPageTest : public disktest::DiskTest {
 protected:
  // The row showing `name` in the top dialog's disk tab, null when none.
  app::ContextMenuRegion* rowOf(const std::string& name) {
    files::DiskTab& t = tab();
    // An index without a built row gives null and is skipped rather than taken as the end of the
    // list. 200 is only the range searched: a row past it counts as absent.
    for (int i = 0; i < 200; ++i) {
      Gtk::Widget* row = t.list().rowWidget(i);
      if (!row) continue;
      // A label match inside some other kind of widget also ends as null, which callers treat like
      // a missing row.
      if (uitest::findLabel(*row, name)) return dynamic_cast<app::ContextMenuRegion*>(row);
    }
    return nullptr;
  }
  void choose(const std::string& name, const char* entry) {
    app::ContextMenuRegion* row = rowOf(name);
    ASSERT_NE(row, nullptr) << name;
    // The entry is handed straight to the row's handler, so no popup menu has to open. Settling
    // afterwards lets the resulting dialog or toast appear before the caller counts it.
    row->onItemSelected(app::ContextMenuItem::entry(entry));
    uitest::settle();
  }
  void tapRow(const std::string& name) {
    app::ContextMenuRegion* row = rowOf(name);
    ASSERT_NE(row, nullptr) << name;
    // Unlike choose(), this does not settle: the caller wraps it in whileLoading(), which waits
    // for the opened folder's list.
    static_cast<Gtk::Button*>(row->get_child())->clicked();
  }
  // Types into the open name dialog and confirms it.
  void confirmName(const std::string& text) {
    // Creating a folder and renaming an item are both found under this title, so one helper
    // confirms either.
    Gtk::Entry* field = uitest::findEntry(window(), files::kDiskFolderTitle);
    ASSERT_NE(field, nullptr);
    field->set_text(text);
    // The search is limited to the topmost dialog, so a button of the page beneath cannot be
    // pressed by mistake.
    auto* ok = uitest::findButton(*ui::openDialogs(*anchor_).back()->content(), "确 认");
    ASSERT_NE(ok, nullptr);
    static_cast<Gtk::Button*>(ok)->clicked();
    uitest::settle();
  }
  void addMount(const std::string& name) {
    world_->mounts.addMount({.groupId = kGroup,
                             .mountName = name,
                             .webdavUrl = "http://127.0.0.1:9/",
                             .webdavUserName = "alice",
                             .webdavPassword = "pw",
                             .webdavRootPath = "/dav"});
  }
};

TEST_F(DiskPageTest, EachMountIsATabAndARemovedMountLosesIt) {
  addMount("团队资料");
  addMount("公开文件");
  files::ChatDiskPage& page = openDisk();
  ui::TabBarView* tabs = page.tabs();
  ASSERT_NE(tabs, nullptr);
  // One disk tab, two mounts in the order they were added, and the mounts panel last: 1 + 2 + 1 =
  // 4.
  ASSERT_EQ(tabs->tabCount(), 4);
  const char* labels[] = {files::kDiskTabTitle, "团队资料", "公开文件", files::kMountsTabTitle};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(uitest::findLabel(tabs->tabButton(i), labels[i]), nullptr) << i;
  }
  EXPECT_EQ(tabs->selectedIndex(), 0);
  for (int shown : {1, 3}) {
    tabs->select(shown);
    auto* stack = dynamic_cast<Gtk::Stack*>(tabs->view(shown)->get_parent());
    // A snapshot taken while the stack is still changing pages could show parts of both, so the
    // transition has to end first.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !stack->get_transition_running(); }));
    uitest::settle();
    Gtk::Widget& dialog = *ui::openDialogs(*anchor_).back()->content();
    EXPECT_LE(dialog.get_allocated_height(), files::kDiskPageHeight);
    uitest::writeSnapshot(dialog, "files/disk_tab_" + std::to_string(shown), 0xFFFFFFFF);
  }
  EXPECT_NE(dynamic_cast<files::WebdavMountsPanel*>(tabs->view(3)), nullptr);
  tabs->select(0);
  uitest::settle();
  // Taken after the return to the disk tab, as the baseline for the exact count of list requests
  // below.
  const std::size_t listed = requests(standin::kDiskListEndpoint);

  const std::int64_t first = world_->mounts.mounts(kGroup).front().id;
  // The deletion is complete before the mounts are loaded again, so that load already finds one
  // mount fewer.
  core::blockOn(files::deleteMountSetting(first));
  bool published = false;
  auto mounts = container_->get(files::groupMountsProvider, std::string(kGroup));
  // Listening starts before the load, so its publication cannot be missed.
  auto sub = mounts->listen([&](const auto&) { published = true; });
  mounts->startLoad();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return published; }));
  uitest::settle();
  // The tab bar is fetched again because new mounts rebuild the dialog, and the earlier pointer
  // may not belong to the current page. The second mount has moved up from index 2 to 1.
  tabs = topPage().tabs();
  ASSERT_EQ(tabs->tabCount(), 3);
  EXPECT_NE(uitest::findLabel(tabs->tabButton(1), "公开文件"), nullptr);
  // The changed mounts load the disk again; a redraw alone does not.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return requests(standin::kDiskListEndpoint) == listed + 1; }));
  topPage().queue_draw();
  uitest::settle();
  // Gives a request caused by the redraw time to be recorded before the count is compared.
  testsupport::drainLoop();
  EXPECT_EQ(requests(standin::kDiskListEndpoint), listed + 1);
}

TEST_F(DiskPageTest, OnlyTheUploaderAndTheGroupsManagersMayChangeAnItem) {
  disk_->addFile(kGroup, 0, "他人的.pdf", 10, "disk/x.pdf", "u-other", "别人");
  disk_->addFile(kGroup, 0, "我的.pdf", 10, "disk/y.pdf", kOwner, "我");
  // At level 0 the uploader alone may change an item; from the admin level up, another member's
  // file may be changed too.
  struct Case {
    int level;
    const char* name;
    bool allowed;
  } cases[] = {
      {0, "他人的.pdf", false},
      {0, "我的.pdf", true},
      {files::kAdminLevel, "他人的.pdf", true},
      {files::kOwnerLevel, "他人的.pdf", true},
  };
  for (const Case& c : cases) {
    // The level is set before the dialog opens, so the page is built with the rights of this case.
    openGroup(c.level);
    openDisk();
    for (const char* entry : {files::kDiskRename, files::kDiskRemove}) {
      // A refusal toast left from the previous entry would otherwise be counted for this one.
      toasts_->closeAll();
      const std::size_t before = dialogs();
      choose(c.name, entry);
      EXPECT_EQ(toastShown(files::kDiskNoRight), !c.allowed)
          << c.level << " " << c.name << " " << entry;
      // An allowed entry opens one more dialog above the page, while a refused one leaves the
      // count as it was.
      EXPECT_EQ(dialogs(), before + (c.allowed ? 1 : 0))
          << c.level << " " << c.name << " " << entry;
      // The dialog is dismissed without confirming, which is why both request counts at the end of
      // the test must be zero.
      if (c.allowed) ui::openDialogs(*anchor_).back()->pop();
      uitest::settle();
    }
    // Closes the page itself, so the next level starts with no dialog open.
    ui::openDialogs(*anchor_).back()->pop();
    routes_.clear();
    uitest::settle();
  }
  EXPECT_EQ(requests(standin::kDiskRenameEndpoint), 0u);
  EXPECT_EQ(requests(standin::kDiskRemoveEndpoint), 0u);
}

TEST_F(DiskPageTest, ALineBreakRefusesAFolderNameButNotANewName) {
  disk_->addFile(kGroup, 0, "旧名.txt", 10, "disk/z.txt", kOwner, "我");
  openDisk();
  // One name has a line feed in the middle, the other a carriage return at its very end, where
  // trimming the text could hide it.
  for (const char* name : {"第一行\n第二行", "回车\r"}) {
    toasts_->closeAll();
    tab().createButton().clicked();
    uitest::settle();
    confirmName(name);
    EXPECT_TRUE(toastShown(files::kDiskLineBreak)) << name;
    EXPECT_EQ(dialogs(), 1u);  // the name dialog closed
    // A create request sent late would show up here, before the count is checked.
    testsupport::drainLoop();
  }
  EXPECT_EQ(requests(standin::kDiskCreateEndpoint), 0u);

  choose("旧名.txt", files::kDiskRename);
  Gtk::Entry* field = uitest::findEntry(window(), files::kDiskFolderTitle);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->get_text(), "旧名.txt");  // pre-filled
  // reloads() listens before the name is confirmed and returns after the root list is published,
  // so the request is on record and the new row can be looked up.
  reloads(0, [&] { confirmName("新\n名.txt"); });
  ASSERT_EQ(requests(standin::kDiskRenameEndpoint), 1u);
  EXPECT_EQ(lastBody(standin::kDiskRenameEndpoint)["name"], "新\n名.txt");
  EXPECT_TRUE(waitForToast(files::kDiskRenamed));
  EXPECT_NE(rowOf("新\n名.txt"), nullptr);
}

TEST_F(DiskPageTest, AFolderMadeInASubFolderBelongsToItAndReloadsIt) {
  const std::int64_t docs = disk_->addFolder(kGroup, 0, "文档", kOwner, "我");
  openDisk();
  // The tap opens a second dialog over the root's, and the returned page is that upper one.
  files::ChatDiskPage& sub = whileLoading(docs, [&] { tapRow("文档"); });
  EXPECT_EQ(sub.folderId(), docs);
  EXPECT_EQ(dialogs(), 2u);
  EXPECT_TRUE(sub.diskTab()->showsEmpty());
  // Counts the list requests of both folders so far. One more is expected after the creation, for
  // the sub-folder; a reload of the root as well would make it two.
  const std::size_t rootLists = requests(standin::kDiskListEndpoint);

  tab().createButton().clicked();
  uitest::settle();
  reloads(docs, [&] { confirmName("子目录"); });
  const nlohmann::json body = lastBody(standin::kDiskCreateEndpoint);
  EXPECT_EQ(body["parentFolderId"], docs);
  EXPECT_EQ(body["folderName"], "子目录");
  EXPECT_EQ(body["chatId"], kGroup);
  EXPECT_EQ(body["chatType"], proto::CT_GROUP);
  EXPECT_NE(rowOf("子目录"), nullptr);
  EXPECT_EQ(lastBody(standin::kDiskListEndpoint)["folderId"], docs);
  EXPECT_EQ(lastBody(standin::kDiskListEndpoint)["sort"], "name_asc");
  EXPECT_EQ(requests(standin::kDiskListEndpoint), rootLists + 1);  // the root is not reloaded

  tab().backButton().clicked();  // closes only this level
  uitest::settle();
  EXPECT_EQ(dialogs(), 1u);
  EXPECT_EQ(topPage().folderId(), 0);
}

TEST_F(DiskPageTest, TheUsageLineShowsTheOwnersLimit) {
  // The owner is a member, but the check fails: the lower limit stays.
  disk_->setOwnerVip(kGroup, 1);
  disk_->failHttp(standin::kOwnerVipEndpoint);
  files::ChatDiskPage& page = openDisk();
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return requests(standin::kOwnerVipEndpoint) >= 2; }));  // built twice: the mounts
  testsupport::drainLoop();
  EXPECT_EQ(page.ownerIsVip(), 0);
  EXPECT_TRUE(page.diskTab()->showsEmpty());
  EXPECT_EQ(page.diskTab()->emptyLabel().get_text(), files::kDiskEmpty);
  EXPECT_EQ(page.diskTab()->usageLabel().get_text(), "云盘使用情况： 0 B / 512.0 MB ");
  // Closing the page makes the next openDisk() build a new one, which asks for the owner's
  // membership again.
  page.close();
  uitest::settle();

  // The membership set at the start still holds, so lifting the failure is enough to raise the
  // total from 512 MB to 1 GB.
  disk_->clearFailures();
  disk_->addFile(kGroup, 0, "a.bin", 3 * 1048576, "disk/a.bin", "u-other", "别人");
  files::ChatDiskPage& raised = openDisk();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return raised.ownerIsVip() == 1; }));
  // The usage line is awaited separately, as the used size may arrive after the membership. 3 *
  // 1048576 bytes are shown as 3.0 MB.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return raised.diskTab()->usageLabel().get_text() == "云盘使用情况： 3.0 MB / 1.0 GB ";
  }));
  EXPECT_FALSE(raised.diskTab()->showsEmpty());
  EXPECT_EQ(raised.limits().fileMb, 100);  // the user's own limit is not the owner's
}

TEST_F(DiskPageTest, ARowShowsItsDownloadProgress) {
  const std::int64_t id =
      disk_->addFile(kGroup, 0, "报告.pdf", 2048, "disk/r.pdf", "u-other", "别人");
  disk_->addFolder(kGroup, 0, "设计稿", "u-other", "别人");
  openDisk();
  app::ContextMenuRegion* row = rowOf("报告.pdf");
  ASSERT_NE(row, nullptr);
  auto visible = [&](auto match) {
    // A missing widget and a hidden one both count as not visible.
    Gtk::Widget* w = uitest::findWidget(*row, match);
    return w && w->get_visible();
  };
  auto ring = [&] {
    return dynamic_cast<files::ProgressRing*>(uitest::findWidget(
        *row, [](Gtk::Widget& w) { return dynamic_cast<files::ProgressRing*>(&w) != nullptr; }));
  };
  auto done = [&] {
    return visible(
        [](Gtk::Widget& w) { return w.get_style_context()->has_class("disk-row-done"); });
  };
  auto progress = container_->get(files::diskDownloadProgressProvider);
  EXPECT_FALSE(ring()->get_visible());
  EXPECT_FALSE(done());

  // Progress is set directly in the provider, so no download runs. Each set() replaces the whole
  // map.
  progress->set({{id, 0.427}});
  uitest::settle();
  EXPECT_TRUE(ring()->get_visible());
  // The percentage is cut, not rounded: 0.427 is 42.7 per cent and shows as 42.
  EXPECT_EQ(files::wholePercent(ring()->value()), 42);
  EXPECT_EQ(ring()->get_tooltip_text(), "42%");
  EXPECT_FALSE(done());
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    uitest::settle();
    uitest::writeSnapshot(topPage(),
                          std::string("files/disk_downloading_") +
                              (mode == ui::ChatThemeMode::light ? "light" : "dark"),
                          0xFFFFFFFF);
  }
  uitest::usePalette(ui::ChatThemeMode::light);

  // At 1.0 the entry is still in the map and the done mark takes the ring's place; with the entry
  // gone, neither is shown.
  progress->set({{id, 1.0}});
  uitest::settle();
  EXPECT_FALSE(ring()->get_visible());
  EXPECT_TRUE(done());
  progress->set({});
  uitest::settle();
  EXPECT_FALSE(ring()->get_visible());
  EXPECT_FALSE(done());
  // The subtitle names the uploader and the size.
  EXPECT_NE(uitest::findWidget(*row,
                               [](Gtk::Widget& w) {
                                 auto* l = dynamic_cast<Gtk::Label*>(&w);
                                 return l && l->get_text().find("别人 上传于 ") == 0 &&
                                        l->get_text().find("  2.0 KB ") != Glib::ustring::npos;
                               }),
            nullptr);
}

TEST_F(DiskPageTest, UploadFilePicksAFileAndShowsItWhenRegistered) {
  files::ChatDiskPage& page = openDisk();
  const files::DiskFolder root{kGroup, proto::CT_GROUP, 0};
  // A running upload is shown by name and per cent, and leaves the line when it ends.
  files::onDiskUploadProgress(*container_, root, "up-1", "大文件.zip", 0.5);
  uitest::settle();
  EXPECT_TRUE(page.diskTab()->uploadsLabel().get_visible());
  EXPECT_EQ(page.diskTab()->uploadsLabel().get_text(), "正在上传 大文件.zip  50%");
  // The upload is ended under the same folder key and upload id it was reported with.
  container_->get(files::diskUploadsProvider, files::diskListKey(kGroup, 0))->finish("up-1");
  uitest::settle();
  EXPECT_FALSE(page.diskTab()->uploadsLabel().get_visible());

  const std::string path = dir_.file("季度报告.pdf");
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // chosen. 200 * 1024 bytes give the 200.0 KB expected below.
  std::ofstream(path, std::ios::binary) << std::string(200 * 1024, 'q');
  page.diskTab()->uploadButton().clicked();
  ASSERT_TRUE(testsupport::chooseInFileChooser(path));
  ASSERT_TRUE(waitForToast(files::kDiskUploaded));
  // The toast does not prove that the list has been reloaded, so the row is awaited on its own.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return rowOf("季度报告.pdf") != nullptr; }));
  EXPECT_EQ(page.diskTab()->usageLabel().get_text(), "云盘使用情况： 200.0 KB / 512.0 MB ");
  EXPECT_EQ(disk_->usage(kGroup), 200 * 1024);
}

}  // namespace
