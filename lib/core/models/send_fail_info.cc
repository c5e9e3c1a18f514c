#include "core/models/send_fail_info.h"

#include <string_view>

namespace core {
namespace {

class FieldWriter {
 public:
  template <class T, class F>
  void add(std::string_view name, const std::optional<T>& value, F&& print) {
    if (!value) return;
    if (!out_.empty()) out_ += ", ";
    out_ += name;
    out_ += ": ";
    out_ += print(*value);
  }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
};

std::string same(const std::string& s) { return s; }
std::string number(std::int64_t n) { return std::to_string(n); }

}  // namespace

std::string toString(const SendFailInfo& info) {
  FieldWriter w;
  w.add("text", info.text, same);
  w.add("chatType", info.chatType, [](proto::ChatType t) { return proto::ChatType_Name(t); });
  w.add("chatId", info.chatId, same);
  w.add("instruction", info.instruction, [](const proto::Instruction& i) {
    return "{id: " + std::to_string(i.id()) + ", name: " + i.name() + "}";
  });
  w.add("mentions", info.mentions, [](const std::vector<proto::User1>& users) {
    std::string ids;
    for (const auto& u : users) ids += (ids.empty() ? "" : ", ") + u.userid();
    return "[" + ids + "]";
  });
  w.add("contentType", info.contentType,
        [](proto::ContentType t) { return proto::ContentType_Name(t); });
  w.add("quotedMessage", info.quotedMessage,
        [](const SendFailInfo::Quote& q) { return "{msgId: " + q.msgId + "}"; });
  w.add("localPath", info.localPath, same);
  w.add("msgId", info.msgId, same);
  w.add("imageKey", info.imageKey, same);
  w.add("fileKey", info.fileKey, same);
  w.add("fileName", info.fileName, same);
  w.add("expressionId", info.expressionId, same);
  w.add("fileSize", info.fileSize, number);
  w.add("stickerId", info.stickerId, number);
  w.add("stickerPackId", info.stickerPackId, number);
  w.add("videoKey", info.videoKey, same);
  w.add("mediaInfo", info.mediaInfo,
        [](const proto::MediaInfo& m) { return "{fileName: " + m.filename() + "}"; });
  return "SendFailInfo{" + w.text() + "}";
}

}  // namespace core
