// The cloud disks of `make run`: the product group 栎桥产品讨论组 (owned by the demo user)
// has folders two levels deep and files of several members, one of them stored under a
// bare key that the list turns into a CDN address; the group 前端技术交流, where the user
// is a plain member, holds files of others only. Uploads go to the demo's object store
// under "disk/" and come back from its CDN.
#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_disk.h"
#include "tests/support/standin_service.h"

namespace standin {

void installDiskDemo(StandinService& service) {
  DiskStandin disk(service, demoObjectStore(), demoCdnBase("file"));  // state stays with handlers
  disk.setUser(kDemoUserId, kDemoUserName);
  disk.setOwnerVip("200001", 1);

  const std::string group = "200001";
  const std::int64_t design = disk.addFolder(group, 0, "设计稿", "10003", "王芳");
  const std::int64_t docs = disk.addFolder(group, 0, "产品文档", kDemoUserId, kDemoUserName);
  const std::int64_t drafts = disk.addFolder(group, docs, "草稿", "10004", "李雷");
  disk.addFile(group, 0, "需求说明.pdf", demoFileSize(1), demoFileUrl(1, "需求说明.pdf"),
               kDemoUserId, kDemoUserName);
  disk.addFile(group, 0, "会议纪要.txt", demoFileSize(2), "demo/files/2/会议纪要.txt", "10003",
               "王芳");
  disk.addFile(group, design, "首页.png", demoFileSize(3), demoFileUrl(3, "首页.png"), "10003",
               "王芳");
  disk.addFile(group, docs, "路线图.pdf", demoFileSize(4), demoFileUrl(4, "路线图.pdf"), "10004",
               "李雷");
  disk.addFile(group, drafts, "初稿.txt", demoFileSize(5), demoFileUrl(5, "初稿.txt"), kDemoUserId,
               kDemoUserName);

  const std::string member = "200003";
  disk.addFile(member, 0, "组件库.zip", demoFileSize(6), demoFileUrl(6, "组件库.zip"), "10005",
               "赵敏");
  disk.addFile(member, 0, "setup.exe", demoFileSize(7), demoFileUrl(7, "setup.exe"), "10005",
               "赵敏");
}

}  // namespace standin
