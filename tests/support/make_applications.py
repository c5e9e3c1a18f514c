#!/usr/bin/python3
"""Builds pages of the friend-request list with the Python protobuf runtime, independently
of the client's C++ code, and prints them as "name hex" lines.

Usage: make_applications.py PYTHON_PROTO_DIR
PYTHON_PROTO_DIR holds the classes protoc --python_out made from lib/core/proto.
"""
import sys

sys.path.insert(0, sys.argv[1])

from core.proto import conversation_pb2, enums_pb2  # noqa: E402


def item(page, request_id, typ, chat_type, sender, group="", agree=0, ignore=0):
    r = page.friendRequests.add()
    r.requestId = request_id
    r.typ = typ
    r.chatType = chat_type
    r.senderId = "py-" + str(request_id)
    r.userId = r.senderId
    r.senderNickname = sender
    r.groupName = group
    r.chatId = "py-g" if group else r.senderId
    r.agree = agree
    r.ignore = ignore
    r.createTimeText = "2026-12-01 08:00"
    r.remark = "来自 Python"
    return r


page = conversation_pb2.FriendRequestListResponse()
page.header.code = enums_pb2.CS_SUCCESS
item(page, 71, 1, enums_pb2.CT_P2P, "蟒蛇")
item(page, 72, 1, enums_pb2.CT_GROUP, "入群者", group="蟒蛇群")
item(page, 73, 2, enums_pb2.CT_BOT, "邀机器人", group="机器人群", agree=1)
item(page, 74, 1, enums_pb2.CT_BOT, "无此类")
item(page, 75, 1, enums_pb2.CT_P2P, "已忽略者", ignore=1)
page.total = 5
page.nothandleTotal = 3
print("page", page.SerializeToString().hex())
