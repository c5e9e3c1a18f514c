// Messages for share pictures: text, tip, post and sticker rows in turn, as the share
// preview will list them (shared by the tests and the benchmark).
#pragma once

#include <string>
#include <vector>

#include "core/models/message_item.h"

namespace sharerows {

inline constexpr char kPostBody[] =
    "## 周末徒步路线\n\n这次我们从**北门**出发，沿着溪谷走到山顶，全程大约 *12 公里*。\n\n"
    "- 集合时间：周六早上 8:00\n- 装备：登山鞋、雨衣、两升水";

// The i-th message: a text (own every third), a tip, a post card and a sticker of
// `stickerUrl` in turn; `longText` makes every text a long paragraph.
inline core::MessageItem shareMessage(int i, const std::string& stickerUrl, bool longText = false) {
  core::MessageItem m;
  m.msgId = "share-" + std::to_string(i);
  m.sequence = i + 1;
  m.sendTime = 1733000000 + i * 60;
  m.position = i % 3 == 0 ? "right" : "left";
  m.senderId = m.position == "right" ? "u-me" : "u-peer";
  m.nickname = m.position == "right" ? "我" : "王五";
  m.senderType = proto::SENDER_TYPE_USER;
  switch (longText ? 0 : i % 4) {
    case 0: {
      std::string text = "第 " + std::to_string(i + 1) + " 条：今天的发布计划照常进行。";
      if (longText) {
        for (int k = 0; k < 12; ++k) {
          text += "请大家在下班前把各自负责的部分再检查一遍，有问题随时在群里说，我们晚上统一过一遍。";
        }
      }
      m.contentType = proto::CONTENT_TYPE_TEXT;
      m.content.set_text(text);
      break;
    }
    case 1:
      m.contentType = proto::CONTENT_TYPE_TIP;
      m.content.set_text("王五 邀请 李明 加入了群聊");
      break;
    case 2:
      m.contentType = proto::CONTENT_TYPE_POST;
      m.content.set_postid(std::to_string(40 + i));
      m.content.set_posttitle("周末一起去爬山吧：路线、装备和集合时间");
      m.content.set_postcontent(kPostBody);
      m.content.set_postcontenttype("2");
      break;
    default:
      m.contentType = proto::CONTENT_TYPE_EXPRESSION;
      m.content.set_imageurl(stickerUrl);
      m.content.set_imagewidth(120);
      m.content.set_imageheight(120);
      break;
  }
  return m;
}

// Short rows only: texts and tips in turn.
inline std::vector<core::MessageItem> shortShareMessages(int count) {
  std::vector<core::MessageItem> out;
  for (int i = 0; i < count; ++i) out.push_back(shareMessage((i % 2) * 1 + (i / 2) * 4, ""));
  return out;
}

inline std::vector<core::MessageItem> shareMessages(int count, const std::string& stickerUrl,
                                                    bool longText = false) {
  std::vector<core::MessageItem> out;
  for (int i = 0; i < count; ++i) out.push_back(shareMessage(i, stickerUrl, longText));
  return out;
}

}  // namespace sharerows
