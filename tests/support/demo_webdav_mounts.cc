// WebDAV mounts in `make run`: the demo user's own group 栎桥产品讨论组 has two mounts on the
// stand-in's own WebDAV tree; the group 前端技术交流, where the user is a plain member, has
// one (its panel says "暂无挂载").
#include "tests/support/demo_data.h"
#include "tests/support/standin_service.h"
#include "tests/support/standin_webdav_mounts.h"

namespace standin {

void installWebdavMountsDemo(StandinService& service) {
  MountStandin mounts(service);  // the state stays with the handlers
  const std::string dav = service.baseUrl() + kDemoDavPrefix;
  mounts.addMount({.groupId = "200001", .mountName = "团队资料", .webdavUrl = dav,
                   .webdavUserName = kDemoDavUser, .webdavPassword = kDemoDavPassword,
                   .webdavRootPath = "/团队资料"});
  mounts.addMount({.groupId = "200001", .mountName = "公开文件", .webdavUrl = dav,
                   .webdavUserName = kDemoDavUser, .webdavPassword = kDemoDavPassword,
                   .webdavRootPath = "/公开"});
  mounts.addMount({.groupId = "200003", .mountName = "前端资源", .webdavUrl = dav,
                   .webdavUserName = kDemoDavUser, .webdavPassword = kDemoDavPassword,
                   .webdavRootPath = "/公开"});
  serveDemoWebdav(service);
}

}  // namespace standin
