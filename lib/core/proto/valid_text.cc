#include "core/proto/valid_text.h"

#include <google/protobuf/any.pb.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/log/log.h"
#include "core/text/utf8.h"

namespace core {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void logDropped(const std::string& what) { appLog("丢弃了标识不是有效文本的记录: " + what); }

TextMend mendMessage(Message& message);

// An Any's value is a record of its own; it is mended and packed again when it changed.
void mendAny(Message& message, TextMend& result) {
  auto* any = dynamic_cast<google::protobuf::Any*>(&message);
  if (!any) return;
  const std::string& url = any->type_url();
  const auto slash = url.rfind('/');
  const std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  const Descriptor* type = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name);
  if (!type) return;  // a type this build does not know: nobody reads it
  const Message* prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(type);
  if (!prototype) return;
  std::unique_ptr<Message> inner(prototype->New());
  if (!inner->ParseFromString(any->value())) return;  // the reader reports it as malformed
  TextMend innerResult = mendMessage(*inner);
  if (!innerResult.badId.empty()) {
    result.badId = innerResult.badId;
    return;
  }
  if (innerResult.changed) {
    any->set_value(inner->SerializeAsString());
    result.changed = true;
  }
}

void mendStringField(Message& message, const Reflection& reflection, const FieldDescriptor& field,
                     bool isId, TextMend& result) {
  if (!field.is_repeated()) {
    std::string scratch;
    const std::string& value = reflection.GetStringReference(message, &field, &scratch);
    if (isValidText(value)) return;
    if (isId) {
      result.badId = field.full_name();
      return;
    }
    std::string mended = value;
    makeValidText(mended);
    reflection.SetString(&message, &field, std::move(mended));
    result.changed = true;
    return;
  }
  const int count = reflection.FieldSize(message, &field);
  std::vector<int> dropped;
  for (int i = 0; i < count; ++i) {
    std::string scratch;
    const std::string& value = reflection.GetRepeatedStringReference(message, &field, i, &scratch);
    if (isValidText(value)) continue;
    if (isId) {
      dropped.push_back(i);
      continue;
    }
    std::string mended = value;
    makeValidText(mended);
    reflection.SetRepeatedString(&message, &field, i, std::move(mended));
    result.changed = true;
  }
  if (dropped.empty()) return;
  // Keep the order of what is left: move the survivors forward, then cut the tail.
  int kept = 0;
  std::size_t next = 0;
  for (int i = 0; i < count; ++i) {
    if (next < dropped.size() && dropped[next] == i) {
      ++next;
      continue;
    }
    if (kept != i) reflection.SwapElements(&message, &field, kept, i);
    ++kept;
  }
  for (int i = kept; i < count; ++i) reflection.RemoveLast(&message, &field);
  logDropped(field.full_name());
  result.changed = true;
}

void mendMessageField(Message& message, const Reflection& reflection, const FieldDescriptor& field,
                      TextMend& result) {
  if (!field.is_repeated()) {
    TextMend part = mendMessage(*reflection.MutableMessage(&message, &field));
    if (!part.badId.empty()) {
      result.badId = part.badId;
      return;
    }
    result.changed = result.changed || part.changed;
    return;
  }
  const int count = reflection.FieldSize(message, &field);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    TextMend part = mendMessage(*reflection.MutableRepeatedMessage(&message, &field, i));
    result.changed = result.changed || part.changed;
    if (!part.badId.empty()) {
      logDropped(part.badId);
      result.changed = true;
      continue;
    }
    if (kept != i) reflection.SwapElements(&message, &field, kept, i);
    ++kept;
  }
  for (int i = kept; i < count; ++i) reflection.RemoveLast(&message, &field);
}

// The fields of a record type that can hold text, in number order (as ListFields gives
// them), found once per type: an answer of 50 members walks 100 records, and listing every
// field of each, numbers included, cost more than checking the texts.
struct TextFields {
  struct Field {
    const FieldDescriptor* field;
    bool text;  // a string; else a record
    bool isId;
  };
  std::vector<Field> fields;
  bool isAny = false;
};

const TextFields& textFieldsOf(const Descriptor& type) {
  // Per thread: records are decoded on the main loop and on worker threads.
  thread_local std::unordered_map<const Descriptor*, TextFields> known;
  auto [it, added] = known.try_emplace(&type);
  if (!added) return it->second;
  TextFields& found = it->second;
  for (int i = 0; i < type.field_count(); ++i) {
    const FieldDescriptor* field = type.field(i);
    const bool text = field->type() == FieldDescriptor::TYPE_STRING;
    if (!text && field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    found.fields.push_back({field, text, text && isIdFieldName(field->name())});
  }
  std::sort(found.fields.begin(), found.fields.end(),
            [](const auto& a, const auto& b) { return a.field->number() < b.field->number(); });
  found.isAny = type.full_name() == google::protobuf::Any::descriptor()->full_name();
  return found;
}

TextMend mendMessage(Message& message) {
  TextMend result;
  const Reflection& reflection = *message.GetReflection();
  const TextFields& type = textFieldsOf(*message.GetDescriptor());
  for (const TextFields::Field& f : type.fields) {
    const FieldDescriptor& field = *f.field;
    const bool set = field.is_repeated() ? reflection.FieldSize(message, &field) > 0
                                         : reflection.HasField(message, &field);
    if (!set) continue;
    if (f.text) {
      mendStringField(message, reflection, field, f.isId, result);
    } else {
      mendMessageField(message, reflection, field, result);
    }
    if (!result.badId.empty()) return result;
  }
  if (type.isAny) mendAny(message, result);
  return result;
}

}  // namespace

bool isIdFieldName(const std::string& name) {
  return name == "id" || name == "token" || endsWith(name, "Id") || endsWith(name, "Ids") ||
         endsWith(name, "Token");
}

bool mendRecordTexts(google::protobuf::MessageLite& record) {
  auto* full = dynamic_cast<Message*>(&record);
  return !full || mendTexts(*full).badId.empty();
}

TextMend mendTexts(Message& message) {
  TextMend result = mendMessage(message);
  if (!result.badId.empty()) logDropped(result.badId);
  return result;
}

}  // namespace core
