// Checks, independent of the code that mends them, that every text of a decoded record
// follows the client's rule: valid UTF-8 and no NUL, in every string field, nested,
// repeated and inside Any.
#pragma once

#include <google/protobuf/any.pb.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <glib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fuzz_support.h"

namespace fuzz {

inline bool textOk(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

inline void checkTexts(const google::protobuf::Message& message) {
  using google::protobuf::FieldDescriptor;
  const auto* reflection = message.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  reflection->ListFields(message, &fields);
  for (const FieldDescriptor* field : fields) {
    const bool repeated = field->is_repeated();
    const int count = repeated ? reflection->FieldSize(message, field) : 1;
    for (int i = 0; i < count; ++i) {
      if (field->type() == FieldDescriptor::TYPE_STRING) {
        const std::string text = repeated ? reflection->GetRepeatedString(message, field, i)
                                          : reflection->GetString(message, field);
        check(textOk(text), "a record's text is not valid UTF-8");
      } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
        checkTexts(repeated ? reflection->GetRepeatedMessage(message, field, i)
                            : reflection->GetMessage(message, field));
      }
    }
  }
  if (const auto* any = dynamic_cast<const google::protobuf::Any*>(&message)) {
    const std::string& url = any->type_url();
    const std::string name = url.substr(url.rfind('/') == std::string::npos ? 0 : url.rfind('/') + 1);
    const auto* type = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name);
    if (!type) return;
    std::unique_ptr<google::protobuf::Message> inner(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
    if (inner->ParseFromString(any->value())) checkTexts(*inner);
  }
}

inline void checkTexts(const nlohmann::json& value) {
  if (value.is_string()) {
    check(textOk(value.get_ref<const std::string&>()), "a JSON text is not valid UTF-8");
  } else if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      check(textOk(key), "a JSON key is not valid UTF-8");
      checkTexts(item);
    }
  } else if (value.is_array()) {
    for (const auto& item : value) checkTexts(item);
  }
}

}  // namespace fuzz
