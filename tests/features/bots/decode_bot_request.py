#!/usr/bin/python3
"""Decodes a BotCreateRequest with the Python protobuf runtime, independently of the
client's C++ code, and prints its fields as one JSON object.

Usage: decode_bot_request.py PYTHON_PROTO_DIR HEX
PYTHON_PROTO_DIR holds the classes protoc --python_out made from lib/core/proto.
"""
import json
import sys

sys.path.insert(0, sys.argv[1])

from core.proto import bot_pb2  # noqa: E402

request = bot_pb2.BotCreateRequest()
request.ParseFromString(bytes.fromhex(sys.argv[2]))
print(json.dumps({
    "nickname": request.nickname,
    "introduction": request.introduction,
    "avatarUrl": request.avatarUrl,
    "private": getattr(request, "private"),
    "hasPrivate": request.HasField("private"),
    "hasHeader": request.HasField("header"),
}, ensure_ascii=False))
