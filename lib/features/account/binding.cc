#include "features/account/binding.h"

#include <nlohmann/json.hpp>

#include "core/text/json_text.h"

namespace account {

namespace {

constexpr int kPhoneCodeLength = 6;

}  // namespace

const BindingTexts& bindingTexts(BindingKind kind) {
  static const BindingTexts kEmail{
      .checkHeading = "对您当前绑定的邮箱进行校验",
      .bindHeading = "发送验证码后在您的邮箱查收",
      .addressLabel = "邮箱",
      .addressHint = "请输入邮箱",
      .codeHint = "请输入邮箱验证码",
      .codeMaxLength = 0,
      .emptyAddress = "请填写邮箱",
      .mismatch = "邮箱非当前用户绑定邮箱",
      .success = "绑定邮箱成功",
  };
  static const BindingTexts kPhone{
      .checkHeading = "对您当前绑定的手机号进行验证",
      .bindHeading = "如已绑定过手机号请替换您绑定过的手机号",
      .addressLabel = "手机号",
      .addressHint = "请输入手机号",
      .codeHint = "请输入短信验证码",
      .codeMaxLength = kPhoneCodeLength,
      .emptyAddress = "请填写手机号",
      .mismatch = "手机号与用户绑定手机号不符",
      .success = "绑定手机成功",
  };
  return kind == BindingKind::email ? kEmail : kPhone;
}

bool showsBindStep(const std::string& mode, bool checkPassed) {
  return mode == kBindingModeBind || checkPassed;
}

std::optional<Envelope> decodeEnvelope(const std::string& text) {
  const auto doc = core::parseJson(text);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  Envelope out;
  if (auto it = doc.find("code"); it != doc.end() && it->is_number()) {
    out.code = static_cast<int>(it->get<double>());
  }
  if (auto it = doc.find("msg"); it != doc.end() && it->is_string()) {
    out.msg = it->get<std::string>();
  }
  return out;
}

}  // namespace account
