// What the about page and its filing list show, from the deployment settings.
//
//   me::aboutVersionLine("2.1.0");  // "版本 V2.1.0 " (one trailing blank)
//   for (const auto& row : me::modelFilingRows()) ...  // the heading row first, five in all
#pragma once

#include <string>
#include <vector>

namespace me {

inline constexpr char kAgreementPath[] = "/support/agreement";
inline constexpr char kPrivacyPolicyPath[] = "/support/privacy_policy";
inline constexpr char kEmailCopiedToast[] = "邮箱已复制";
inline constexpr char kRegistrationLabel[] = "APP备案编号 ";
inline constexpr char kModelFilingIntro[] =
    "栎桥已成功接入国内各大厂商备案的生成式人工智能服务，旨在为用户提供更加优质、智能化的服务体验，"
    "助力栎桥的创新发展。";

std::string aboutVersionLine(const std::string& version);

struct ModelFilingRow {
  std::string title;
  std::string value;
  bool operator==(const ModelFilingRow&) const = default;
};

// "模型名称" / "备案号", then the four settings modelFiling1..4, each split at its first "|"
// (a setting without one is all name).
std::vector<ModelFilingRow> modelFilingRows();
ModelFilingRow modelFilingRowOf(const std::string& setting);

}  // namespace me
