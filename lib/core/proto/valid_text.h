// The text rule of core/text/utf8.h applied to decoded records.
//
// proto2 `string` fields carry whatever bytes the peer sent. Every record decoded from
// outside (API answers, pushed frames, cached answers) goes through mendTexts before anyone
// reads it: each string field, nested, repeated and inside Any, is made valid text. Ids and
// tokens are compared, not shown, so one that breaks the rule is not mended: the record that
// holds it is dropped instead, with a log line.
#pragma once

#include <string>

namespace google::protobuf {
class Message;
class MessageLite;
}

namespace core {

struct TextMend {
  bool changed = false;  // a text was mended or a record dropped
  // Set when the message itself holds a bad id (directly or in a singular part): the
  // caller drops it. Names the field, as "proto.PushMessage.msgId".
  std::string badId;
};

// Mends `message` in place. Repeated records with a bad id are removed from their lists.
TextMend mendTexts(google::protobuf::Message& message);

// mendTexts for a record known only as MessageLite (every generated record is a full one);
// false when the record holds a bad id and must not be used.
bool mendRecordTexts(google::protobuf::MessageLite& record);

// True for the fields that hold ids or tokens ("id", "...Id", "...Ids", "token", "...Token").
bool isIdFieldName(const std::string& name);

}  // namespace core
