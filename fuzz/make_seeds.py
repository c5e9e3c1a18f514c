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


# The push hub: a flag byte (the open chat: 0 none, 1 g-1, 2 u-ann, 3 b-1; 4: history mark),
# then frames, each with a 2-byte little-endian length.
def hub(flags, *frames):
    out = bytes([flags])
    for f in frames:
        out += len(f).to_bytes(2, "little") + f
    return out


def fill(content, fields):
    for key, value in fields.items():
        if isinstance(value, list):
            getattr(content, key).extend(value)
        else:
            setattr(content, key, value)


def pushed(msg_id, sender_id, chat_id, chat_type, seq, content_type=enums_pb2.CONTENT_TYPE_TEXT,
           text="新消息", nickname="安妮", sender_type=enums_pb2.SENDER_TYPE_USER, recv_id=None,
           **content):
    p = message_pb2.PushMessage(msgId=msg_id, recvId=recv_id or chat_id, chatId=chat_id,
                                chatType=chat_type, contentType=content_type, sequence=seq,
                                sendTime=1700000000)
    p.sender.senderId = sender_id
    p.sender.senderNickname = nickname
    p.sender.senderType = sender_type
    p.content.text = text
    fill(p.content, content)
    return p


G, P, B = enums_pb2.CT_GROUP, enums_pb2.CT_P2P, enums_pb2.CT_BOT
mention = pushed("m1", "u-ann", "g-1", G, 1, text="@我 看这里", at=["u-me"])
person = pushed("m2", "u-ann", "u-me", P, 1, text="晚上好")
own = pushed("m3", "u-me", "u-ann", P, 2, nickname="我自己", recv_id="u-me")
bot = pushed("m4", "b-1", "u-me", P, 1, text="机器人回答", sender_type=enums_pb2.SENDER_TYPE_BOT,
             buttons='[[{"text":"好","actionType":3,"value":"ok"}]]')
stranger = pushed("m5", "u-new", "u-me", P, 1, nickname="陌生人")
call = pushed("m6", "u-ann", "u-me", P, 2, content_type=enums_pb2.CONTENT_TYPE_LIVE_AUDIO,
              liveInviteUserIds=["u-me"], liveType="audio", formJson='{"roomId":"room-1"}')
form = pushed("m7", "u-ann", "g-1", G, 2, content_type=enums_pb2.CONTENT_TYPE_FORM,
              formJson='{"name":{"id":"name","type":"input","label":"姓名","value":"安"}}')
post = pushed("m8", "u-ann", "g-1", G, 3, content_type=enums_pb2.CONTENT_TYPE_POST,
              postId="12", postTitle="标题", postContent="# 正文", postContentType="2")
gap = pushed("m9", "u-ann", "g-1", G, 9)
recall = pushed("m1", "u-ann", "g-1", G, 1)
recall.isRecall = 1700000100
zero = pushed("m10", "u-ann", "g-1", G, 0)
edit = pushed("m2", "u-ann", "u-me", P, 1, text="改过的")
write("push_hub", "group_mention", hub(0, frame("push_message", mention)))
write("push_hub", "open_group_sequence", hub(1, frame("push_message", mention),
                                             frame("push_message", form),
                                             frame("push_message", post),
                                             frame("push_message", gap)))
write("push_hub", "open_person_edit_stream", hub(2, frame("push_message", person),
                                                 frame("push_message", own),
                                                 frame("edit_message", edit),
                                                 frame("stream_message", realtime_pb2.StreamMessage(
                                                     msgId="m2", chatId="u-ann", text="续")),
                                                 frame("blocked_message", own)))
write("push_hub", "history_mark_recall", hub(5, frame("push_message", mention),
                                             frame("push_message", recall),
                                             frame("push_message", zero)))
write("push_hub", "bot_and_stranger", hub(3, frame("push_message", bot),
                                          frame("push_message", stranger)))
write("push_hub", "call_invite", hub(0, frame("push_message", call),
                                     frame("live_cancel", realtime_pb2.LiveMessage(
                                         roomId="room-1", typ="cancel"))))
write("push_hub", "boards", hub(1, frame("bot_board_message", realtime_pb2.BotBoardMessage(
    botId="b-9", chatId="g-1", chatType=G, content="<b>板</b>")),
    frame("bot_board_message", realtime_pb2.BotBoardMessage(botId="b-8", chatId="g-1", chatType=G,
                                                            content="二")),
    frame("bot_board_message_dismiss", realtime_pb2.BotBoardMessage(botId="b-9", chatId="g-1",
                                                                    chatType=G))))
write("push_hub", "bot_board", hub(3, frame("bot_board_message", realtime_pb2.BotBoardMessage(
    botId="b-1", chatId="u-me", chatType=B, content="板"))))
write("push_hub", "chat_updates", hub(0,
    frame("risk_warning", realtime_pb2.RiskWarningMessage(chatId="g-1", chatType=G,
                                                          content="谨防诈骗")),
    frame("updateChatName", realtime_pb2.UpdateChatName(chatId="g-1", chatType=G, name="新群名")),
    frame("updateChatAvatar", realtime_pb2.UpdateChatAvatar(chatId="u-ann", chatType=P,
                                                            avatarUrl="https://cdn.test/a.png")),
    frame("agree_invite_apply")))


# The message rows: listed messages as the history answer holds them, one per kind of row.
def listed(msg_id, content_type, position="left", **content):
    m = message_pb2.MsgListResponseMsgItem(msgId=msg_id, position=position,
                                           contentType=content_type, sendTime=1700000000,
                                           sequence=int(msg_id[1:]))
    m.sender.senderId = "u-ann"
    m.sender.senderNickname = "安妮"
    fill(m.content, content)
    return m.SerializeToString()


T = enums_pb2
text = message_pb2.MsgListResponseMsgItem()
text.ParseFromString(listed("m1", T.CONTENT_TYPE_TEXT, text="周末徒步活动报名开始了，请填写报名表。",
                            buttons='[[{"text":"报名","actionType":3,"value":"yes"}],'
                                    '[{"text":"链接","actionType":1,"url":"https://example.test"}]]',
                            imageWidth=2, imageHeight=7))
group = text.sender.tagGroups.add()
group.tag = "管理员"
group.color = "#FF5722"
write("message_rows", "text_buttons", text.SerializeToString())
write("message_rows", "text_long", listed("m2", T.CONTENT_TYPE_TEXT, text="长" * 3100,
                                          imageWidth=3000, imageHeight=3200))
write("message_rows", "form", listed("m3", T.CONTENT_TYPE_FORM, formJson=(
    '{"name":{"label":"姓名","type":"input","value":"林小北"},'
    '"note":{"label":"备注","type":"textarea","value":""},'
    '"route":{"label":"路线","type":"radio","selectValue":"北线"},'
    '"gear":{"label":"自带装备","type":"checkbox","selectValues":["水","伞"]},'
    '"ride":{"label":"需要接送","type":"switch","value":true}}')))
write("message_rows", "file", listed("m4", T.CONTENT_TYPE_FILE, fileName="报名表.xlsx",
                                     fileUrl="https://cdn.test/f/1.xlsx", fileSize=20480))
write("message_rows", "sticker", listed("m5", T.CONTENT_TYPE_EXPRESSION,
                                        imageUrl="https://cdn.test/s/1.tgs", imageWidth=512,
                                        imageHeight=512, expressionId="7"))
write("message_rows", "image_quote", listed("m6", T.CONTENT_TYPE_IMAGE, position="right",
                                            imageUrl="/home/me/p.png", imageWidth=1280,
                                            imageHeight=720, parent="安妮: 看这里",
                                            parentImgUrl="https://cdn.test/i/2.jpg"))
write("message_rows", "video", listed("m7", T.CONTENT_TYPE_VIDEO, videoUrl="https://cdn.test/v/1.mp4",
                                      videoDuration=125, parentVideoUrl="file:///etc/passwd",
                                      parentVideoDuration=61))
write("message_rows", "audio", listed("m8", T.CONTENT_TYPE_AUDIO, audioUrl="voice/901.mp3",
                                      audioDuration=3, text="收到，我报名。"))
write("message_rows", "post", listed("m9", T.CONTENT_TYPE_POST, postId="12", postTitle="标题",
                                     postContent="# 正文", postContentType="2",
                                     postImageUrl=["https://cdn.test/p/1.png"]))
write("message_rows", "call", listed("m10", T.CONTENT_TYPE_LIVE_VIDEO, liveType="通话时长 12:08"))


# The direct transfer's data channel: frames of a flag byte (1: binary), a 2-byte
# little-endian length and the bytes, as transfer_protocol_test's peers exchange them.
def channel(*frames):
    out = b""
    for binary, data in frames:
        if isinstance(data, str):
            data = data.encode()
        out += bytes([1 if binary else 0]) + len(data).to_bytes(2, "little") + data
    return out


def start(uuid, *parts):
    names = ",".join('"%s"' % p for p in parts)
    return '{"type":"START","uuid":"%s","fileName":[%s]}' % (uuid, names)


def eof(count, current, directory):
    return '{"type":"EOF","count":%d,"current":%d,"isDirectory":%d}' % (count, current, directory)


write("transfer_frames", "one_file", channel(
    (0, start("u-1", "notes.txt")), (0, '{"type":"READY"}'), (1, b"hello " * 40),
    (1, b"world"), (0, eof(1, 1, 0))))
write("transfer_frames", "folder", channel(
    (0, start("u-2", "docs", "a.txt")), (1, b"a"), (0, eof(2, 1, 1)),
    (0, start("u-2", "docs", "sub", "b.txt")), (1, b"bb"), (0, eof(2, 2, 1))))
write("transfer_frames", "cancelled", channel(
    (0, start("big", "big.bin")), (1, bytes(range(256)) * 4),
    (0, '{"type":"CANCEL","uuid":"big","action":"send","fileName":"big.bin"}'),
    (1, b"late bytes")))
write("transfer_frames", "hostile_names", channel(
    (0, start("u-3", "../../.config/autostart/x.desktop")), (1, b"[Desktop Entry]"),
    (0, eof(1, 1, 0)), (0, start("u-4", "/etc/passwd")), (0, eof(1, 1, 0)),
    (0, start("u-5", "a\\\\..\\\\..\\\\x", "CON")), (1, b"x"), (0, eof(1, 1, 0)),
    (0, start("u-6", "x" * 300)), (1, b"long"), (0, eof(1, 1, 0))))
write("transfer_frames", "send_items", channel(
    (0, '[{"uuid":"u-1","name":"notes.txt","path":"/home/me/notes.txt","size":245,'
        '"isDirectory":0,"count":1,"current":1}]'),
    (0, '{"uuid":"u-2","name":"docs","size":3,"isDirectory":1,"count":2,"current":1}'),
    (0, '{"type":"EOF","count":1e300,"current":-1e300,"isDirectory":18446744073709551615}')))

# Call signals: the first byte picks the type (peers, answer, candidate, leave, bye,
# keepalive, offer), the rest is the info as peer_signal_test sends it; also offers and
# answers and a room's title message.
signals = {
    "peers": (0, '[]'),
    "answer": (1, '{"session_id":"me-callee","description":{"sdp":"v=0 answer","type":"answer"}}'),
    "candidate": (2, '{"from":"caller","session_id":"caller-me","candidate":'
                     '{"candidate":"candidate:1 1 udp 1 127.0.0.1 5000 typ host","sdpMid":"0",'
                     '"sdpMLineIndex":0}}'),
    "candidate_null_mid": (2, '{"from":"b","session_id":"s","candidate":'
                              '{"candidate":"c","sdpMid":null,"sdpMLineIndex":1e10}}'),
    "leave": (3, '"b"'),
    "bye": (4, '{"session_id":"me-b"}'),
    "keepalive": (5, '{}'),
    "offer": (6, '{"sdp":"v=0\\r\\no=- 1 2 IN IP4 127.0.0.1\\r\\n","type":"offer"}'),
    "title_edit": (6, '{"type":"titleEdit","title":"周会"}'),
    "not_json": (4, 'not json'),
}
for name, (kind, info) in signals.items():
    write("call_signals", name, bytes([kind]) + info.encode())

# The room server's signal answers, shaped as the fake SFU (tests/support/fake_sfu) sends
# them, and a user packet of the data channel.
from core.proto.livekit import livekit_models_pb2 as lk_models  # noqa: E402
from core.proto.livekit import livekit_rtc_pb2 as lk_rtc  # noqa: E402


def participant(sid, identity, name, metadata="", state=lk_models.ParticipantInfo.ACTIVE, **kw):
    p = lk_models.ParticipantInfo(sid=sid, identity=identity, name=name, metadata=metadata,
                                  state=state, **kw)
    p.attributes["role"] = "host"
    return p


join = lk_rtc.JoinResponse(server_version="1.9.0-fake", ping_interval=5, ping_timeout=15)
join.room.sid = "RM_1"
join.room.name = "room-1"
join.room.metadata = '{"title":"周会"}'
join.participant.CopyFrom(participant("PA_me", "u-me", "我", joined_at=1700000000))
other = participant("PA_ann", "u-ann", "安妮", '{"avatar":"a.png"}', joined_at_ms=1700000000123)
track = other.tracks.add()
track.sid = "TR_1"
track.type = lk_models.VIDEO
track.source = lk_models.CAMERA
track.mime_type = "video/VP8"
join.other_participants.append(other)
join.other_participants.append(participant("PA_far", "u-far", "远", joined_at=9223372036854775807))
server = join.ice_servers.add()
server.urls.extend(["turn:127.0.0.1:3478?transport=udp", "stun:127.0.0.1:3478"])
server.username = "1700000000:u-me"
server.credential = "turn-credential"
write("room_signals", "join", lk_rtc.SignalResponse(join=join).SerializeToString())
update = lk_rtc.ParticipantUpdate()
update.participants.append(participant("PA_ann", "u-ann", "安妮", state=lk_models.ParticipantInfo.DISCONNECTED))
update.participants.append(participant("PA_bo", "u-bo", "博", joined_at=-9223372036854775807))
write("room_signals", "update", lk_rtc.SignalResponse(update=update).SerializeToString())
room_update = lk_rtc.RoomUpdate()
room_update.room.metadata = '{"title":"改名"}'
write("room_signals", "room_update", lk_rtc.SignalResponse(room_update=room_update).SerializeToString())
for name, init in (("trickle", '{"candidate":"candidate:1 1 udp 2130706431 127.0.0.1 5000 typ host",'
                               '"sdpMid":"0","sdpMLineIndex":0}'),
                   ("trickle_wide_index", '{"candidate":"c","sdpMLineIndex":4294967296}')):
    write("room_signals", name, lk_rtc.SignalResponse(trickle=lk_rtc.TrickleRequest(
        candidateInit=init, target=lk_rtc.SUBSCRIBER)).SerializeToString())
offer = lk_rtc.SessionDescription(type="offer", sdp="v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                                  "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=rtpmap:111 opus/48000/2\r\n")
write("room_signals", "offer", lk_rtc.SignalResponse(offer=offer).SerializeToString())
write("room_signals", "empty_answer", lk_rtc.SignalResponse(
    answer=lk_rtc.SessionDescription(type="answer", sdp="")).SerializeToString())
packet = lk_models.DataPacket(kind=lk_models.DataPacket.RELIABLE)
packet.user.payload = '{"type":"titleEdit","title":"新标题"}'.encode()
packet.user.topic = "chat"
write("room_signals", "title_packet", packet.SerializeToString())
