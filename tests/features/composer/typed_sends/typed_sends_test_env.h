// The typed sends and the resend: the sender's fixture plus CDN bases on the stand-in (the
// video base serves the duration lookups) and the pending items the upload paths insert.
#pragma once

#include <string>

#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "tests/features/composer/sender/sender_test_env.h"

namespace sendertest {

inline constexpr char kFileBase[] = "https://files.example/";

class TypedSendsTest : public SenderTest {
 protected:
  void SetUp() override {
    saved_ = core::settings();
    SenderTest::SetUp();
    core::Settings s = core::settings();
    s.fileCdnBase = kFileBase;
    s.videoCdnBase = videoBase();
    core::setSettings(s);
    core::resetCdnBases();
  }
  void TearDown() override {
    SenderTest::TearDown();
    core::setSettings(saved_);
    core::resetCdnBases();
  }

  std::string videoBase() const { return service_->baseUrl() + "video/"; }
  void serveAvInfo(const std::string& key, const std::string& json) {
    service_->on("GET", "video/" + key, [json](const standin::RecordedRequest&) {
      return standin::Reply{200, "application/json", json};
    });
  }
  // The pending item an upload path inserts before it sends.
  void addPending(const std::string& chatId, const std::string& msgId, proto::ContentType type,
                  proto::Content content = {}) {
    core::MessageItem pending;
    pending.msgId = msgId;
    pending.contentType = type;
    pending.position = "right";
    pending.senderId = kMe;
    pending.content = std::move(content);
    list(chatId)->addMessage(pending);
  }
  proto::MsgSendRequest requestOf(const std::string& msgId) const {
    for (const auto& r : send_->requests()) {
      if (r.msgid() == msgId) return r;
    }
    ADD_FAILURE() << "no request for " << msgId;
    return {};
  }

  core::Settings saved_;
};

}  // namespace sendertest
