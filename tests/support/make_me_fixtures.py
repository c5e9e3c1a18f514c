#!/usr/bin/python3
"""Builds the me tab's medal lists and user records with the Python protobuf runtime,
independently of the client's C++ code, and prints them as "name hex" lines.

Usage: make_me_fixtures.py PYTHON_PROTO_DIR
PYTHON_PROTO_DIR holds the classes protoc --python_out made from lib/core/proto.
"""
import sys

sys.path.insert(0, sys.argv[1])

from core.proto import enums_pb2, user_pb2  # noqa: E402


def medals(*names):
    r = user_pb2.MedalListResponse()
    r.header.code = enums_pb2.CS_SUCCESS
    for i, name in enumerate(names):
        m = r.medals.add()
        m.id = i + 1
        m.name = name
        m.desc = "medal %d" % (i + 1)
        m.ImageUrl = "https://cdn.invalid/medal/%d.png" % (i + 1)
        m.Sort = 10 - i
    return r.SerializeToString()


def user_info(**fields):
    r = user_pb2.UserInfoResponse()
    r.header.code = enums_pb2.CS_SUCCESS
    for key, value in fields.items():
        setattr(r.user, key, value)
    return r.SerializeToString()


FIXTURES = [
    ("medals_beta_fourth", medals("早鸟", "活跃用户", "优质作者", "内测用户", "社区之星")),
    ("medals_near_misses", medals("内测用户 ", "内测", " 内测用户")),
    ("medals_none", medals()),
    ("user_member", user_info(userId="u-py", nickname="派森", avatarUrl="https://cdn.invalid/a.png",
                              phone="13900000000", email="py@example.com", goldCoinAmount=35.5,
                              isVip=1, vipEndTime=1893456000, vipStatus=1, inviteCode="PY2026")),
    ("user_expired", user_info(userId="u-old", nickname="过期", vipStatus=2, vipEndTime=1700000000)),
]

for name, data in FIXTURES:
    print(name, data.hex())
