#!/usr/bin/python3
"""Writes the binary seeds of the fuzz corpus (pushed frames and Protocol Buffers answers)
with the Python protobuf runtime.

Usage: make_seeds.py PYTHON_PROTO_DIR FUZZ_DIR
PYTHON_PROTO_DIR holds the classes protoc --python_out made from lib/core/proto.
"""
import os
import sys

sys.path.insert(0, sys.argv[1])
FUZZ = sys.argv[2]

from core.proto import common_pb2, enums_pb2, message_pb2, realtime_pb2  # noqa: E402


def write(target, name, data):
    folder = os.path.join(FUZZ, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def frame(cmd, record=None):
    m = realtime_pb2.WSMessage()
    m.header.reqId = "r-1"
    m.header.cmd = cmd
    if record is not None:
        m.data.Pack(record)
    return m.SerializeToString()


# The pushed frames of the stand-in service (tests/support/make_push.py) and one per
# dispatcher branch.
push = message_pb2.PushMessage(msgId="m-1", recvId="g-1", chatId="g-1",
                               chatType=enums_pb2.CT_GROUP,
                               contentType=enums_pb2.CONTENT_TYPE_TEXT, sequence=41)
push.sender.senderId = "u-ann"
push.sender.senderNickname = "安妮"
push.content.text = "@我 看这里"
push.content.at.append("u-me")
write("ws_frame", "push_message", frame("push_message", push))
write("ws_frame", "edit_message", frame("edit_message", push))
write("ws_frame", "blocked_message", frame("blocked_message", push))
write("ws_frame", "stream_message", frame("stream_message", realtime_pb2.StreamMessage(
    msgId="m-2", chatId="c-1", text="流式")))
write("ws_frame", "live_video_user_handle", frame("live_video_user_handle", realtime_pb2.LiveMessage(
    roomId="room-1", typ="live_video_user_handle")))
write("ws_frame", "live_add", frame("live_add", realtime_pb2.LiveMessage(roomId="room-1", typ="add")))
write("ws_frame", "file_send_candidate", frame("file_send_message", realtime_pb2.FileSend(
    typ="candidate", data="{}")))
write("ws_frame", "offer", frame("offer", realtime_pb2.CommonMessage(userId="u-1", typ="offer")))
write("ws_frame", "group_live_invite_add", frame("group_live_invite_add",
                                                 realtime_pb2.LiveInviteMessage(roomId="r", token="t")))
write("ws_frame", "bot_board_message", frame("bot_board_message", realtime_pb2.BotBoardMessage(
    botId="b-1", content="<b>板</b>")))
write("ws_frame", "invite_apply", frame("invite_apply"))
write("ws_frame", "heartbeat_ack", frame("heartbeat_ack"))

# Answers of the Protocol Buffers client: the header alone, signed-out and success.
for name, code in (("success", enums_pb2.CS_SUCCESS), ("not_login", enums_pb2.CS_NOT_LOGIN),
                   ("params_error", enums_pb2.CS_PARAMS_ERROR)):
    r = common_pb2.ThinResponse()
    r.header.trackId = 7
    r.header.code = code
    r.header.message = "消息"
    write("api_proto_hook", name, r.SerializeToString())
write("api_proto_hook", "empty", b"")
