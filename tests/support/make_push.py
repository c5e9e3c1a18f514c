#!/usr/bin/python3
"""Builds a few pushed frames with the Python protobuf runtime, independently of the
client's C++ code, and prints them as "name hex" lines.

Usage: make_push.py PYTHON_PROTO_DIR
PYTHON_PROTO_DIR holds the classes protoc --python_out made from lib/core/proto.
"""
import sys

sys.path.insert(0, sys.argv[1])

from core.proto import enums_pb2, message_pb2, realtime_pb2  # noqa: E402

ME = "u-me"


def push(msg_id, sender_id, nickname, recv_id, chat_id, chat_type, content_type, seq,
         text="", at=(), invite=(), sender_type=enums_pb2.SENDER_TYPE_USER, recall=0):
    p = message_pb2.PushMessage()
    p.msgId = msg_id
    p.sender.senderId = sender_id
    p.sender.senderType = sender_type
    p.sender.senderNickname = nickname
    p.recvId = recv_id
    p.chatId = chat_id
    p.chatType = chat_type
    p.content.text = text
    p.content.at.extend(at)
    p.content.liveInviteUserIds.extend(invite)
    if content_type == enums_pb2.CONTENT_TYPE_LIVE_AUDIO:
        p.content.liveType = "audio"
        p.content.formJson = '{"roomId":"room-1"}'
    p.contentType = content_type
    p.sequence = seq
    p.isRecall = recall
    return p


def frame(cmd, record, req_id):
    m = realtime_pb2.WSMessage()
    m.header.reqId = req_id
    m.header.cmd = cmd
    m.data.Pack(record)
    return m.SerializeToString()


FRAMES = [
    ("group_mention", push("py-1", "u-ann", "安妮", "g-1", "g-1", enums_pb2.CT_GROUP,
                           enums_pb2.CONTENT_TYPE_TEXT, 41, text="@我 看这里", at=[ME])),
    ("p2p_text", push("py-2", "u-bob", "鲍勃", ME, ME, enums_pb2.CT_P2P,
                      enums_pb2.CONTENT_TYPE_TEXT, 7, text="晚上好")),
    ("voice_call", push("py-3", "u-bob", "鲍勃", ME, ME, enums_pb2.CT_P2P,
                        enums_pb2.CONTENT_TYPE_LIVE_AUDIO, 8, invite=[ME])),
    ("group_recall", push("py-1", "u-ann", "安妮", "g-1", "g-1", enums_pb2.CT_GROUP,
                          enums_pb2.CONTENT_TYPE_TEXT, 41, recall=1700000000)),
]

for i, (name, record) in enumerate(FRAMES):
    print(name, frame("push_message", record, "py-%d" % i).hex())
