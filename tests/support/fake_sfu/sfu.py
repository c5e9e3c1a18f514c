"""A LiveKit SFU stand-in on 127.0.0.1 for tests: the signalling protocol over WebSocket
(/rtc), one publisher transport (the client offers) and one subscriber transport (the SFU
offers) per participant on aiortc, tracks forwarded between participants, data packets,
participant, speaker, quality and room updates, ping, leave and resume; plus a control
endpoint (/control) through which tests script events and read what each participant sent.

Query strings carry the access token: nothing here logs a request's path or query."""
import asyncio
import http
import json
import logging
import secrets
import time
import urllib.parse

import aioice.ice
import aioice.utils
import websockets
from aiortc import RTCPeerConnection, RTCSessionDescription
from aiortc.codecs import HEADER_EXTENSIONS
from aiortc.contrib.media import MediaRelay
from aiortc.rtcrtpparameters import RTCRtpHeaderExtensionParameters
from aiortc.sdp import candidate_from_sdp

from core.proto.livekit import livekit_models_pb2 as models
from core.proto.livekit import livekit_rtc_pb2 as rtc
import media
import tokens

log = logging.getLogger("fake_sfu")

LOOPBACK = "127.0.0.1"
PROTOCOL = 16
SERVER_VERSION = "1.9.0-fake"
PING_INTERVAL = 5
PING_TIMEOUT = 15
# A participant whose socket dropped may resume within this time.
RESUME_WINDOW = 20.0
RELIABLE, LOSSY = "_reliable", "_lossy"


def _loopback_only(use_ipv4, use_ipv6):
    return [LOOPBACK] if use_ipv4 else []


# Our candidates are on the loopback interface only.
aioice.ice.get_host_addresses = _loopback_only

# A bundle needs one id per header extension across its audio and video sections; aiortc's
# own table gives id 2 to both the audio level and the send time.
HEADER_EXTENSIONS["audio"] = [
    e if e.uri != "urn:ietf:params:rtp-hdrext:ssrc-audio-level"
    else RTCRtpHeaderExtensionParameters(id=3, uri=e.uri) for e in HEADER_EXTENSIONS["audio"]]


def new_sid(prefix):
    return f"{prefix}_{secrets.token_hex(6)}"


def now_ms():
    return int(time.time() * 1000)


def ice_connections(pc):
    """The aioice connections under a peer connection (one with bundling)."""
    seen = []
    transports = [t.receiver.transport for t in pc.getTransceivers()]
    if pc.sctp:
        transports.append(pc.sctp.transport)
    for dtls in transports:
        if dtls is None:
            continue
        connection = dtls.transport.iceGatherer._connection
        if connection not in seen:
            seen.append(connection)
    return seen


def ice_credentials(sdp):
    ufrag = password = None
    for line in sdp.splitlines():
        if line.startswith("a=ice-ufrag:") and ufrag is None:
            ufrag = line.split(":", 1)[1].strip()
        elif line.startswith("a=ice-pwd:") and password is None:
            password = line.split(":", 1)[1].strip()
    return ufrag, password


def rewrite_msids(sdp, stream_ids):
    """Names each forwarded track's m-section after its publisher and track sid, the way the
    SDK maps received tracks ("PA_x|TR_y TR_y"); `stream_ids` maps mid to that pair."""
    out = []
    sections = sdp.split("\r\nm=")
    for n, section in enumerate(sections):
        lines = section.split("\r\n")
        mid = next((l[6:] for l in lines if l.startswith("a=mid:")), None)
        if n > 0 and mid in stream_ids:
            participant_sid, track_sid = stream_ids[mid]
            lines = [f"a=msid:{participant_sid}|{track_sid} {track_sid}"
                     if l.startswith("a=msid:") else l for l in lines]
        out.append("\r\n".join(lines))
    return "\r\nm=".join(out)


class Participant:
    def __init__(self, room, identity, name, metadata="", attributes=None, virtual=False):
        self.room = room
        self.sid = new_sid("PA")
        self.identity = identity
        self.name = name
        self.metadata = metadata
        self.attributes = dict(attributes or {})
        self.virtual = virtual
        self.version = 1
        self.joined_at = int(time.time())
        self.state = models.ParticipantInfo.ACTIVE if virtual else models.ParticipantInfo.JOINED
        self.ws = None
        self.publisher = None
        self.subscriber = None
        self.tracks = {}  # sid -> TrackInfo, published
        self.pending = {}  # cid -> TrackInfo, announced and waiting for its media
        self.early_media = {}  # cid -> media that came before its announcement
        self.media = {}  # track sid -> the media track it publishes
        self.sub_channels = {}  # label -> data channel on the subscriber transport
        self.forwarded = {}  # track sid -> subscriber transceiver
        self.stream_ids = {}  # subscriber mid -> (publisher sid, track sid)
        self.offering = False
        self.renegotiate = False
        self.deferred = []  # publishers whose tracks wait for the offer out to be answered
        self.offer_id = 0
        self.sent = []  # what the participant sent, for the control endpoint
        self.joins = 0
        self.resumes = 0
        self.left = False
        self.drop_timer = None

    def info(self):
        p = models.ParticipantInfo(
            sid=self.sid, identity=self.identity, name=self.name, metadata=self.metadata,
            state=self.state, joined_at=self.joined_at, joined_at_ms=self.joined_at * 1000,
            version=self.version, is_publisher=bool(self.tracks))
        p.attributes.update(self.attributes)
        p.permission.can_subscribe = True
        p.permission.can_publish = True
        p.permission.can_publish_data = True
        p.tracks.extend(self.tracks.values())
        return p

    def record(self, what, **fields):
        self.sent.append({"type": what, "at": now_ms(), **fields})

    async def send(self, **message):
        if self.ws is None:
            return
        try:
            await self.ws.send(rtc.SignalResponse(**message).SerializeToString())
        except websockets.ConnectionClosed:
            pass

    def send_data(self, packet, label):
        channel = self.sub_channels.get(label)
        if channel is not None and channel.readyState == "open":
            channel.send(packet.SerializeToString())

    def add_virtual_tracks(self, hue, frequency):
        for kind, track, source, name in (
                (models.VIDEO, media.PictureTrack(hue), models.TrackSource.CAMERA, "camera"),
                (models.AUDIO, media.ToneTrack(frequency), models.TrackSource.MICROPHONE,
                 "microphone")):
            info = models.TrackInfo(sid=new_sid("TR"), type=kind, name=name, source=source,
                                    mime_type="video/VP8" if kind == models.VIDEO else "audio/opus")
            if kind == models.VIDEO:
                info.width, info.height = media.WIDTH, media.HEIGHT
            self.tracks[info.sid] = info
            self.media[info.sid] = track

    async def close_transports(self):
        for pc in (self.publisher, self.subscriber):
            if pc is not None:
                await pc.close()
        self.publisher = self.subscriber = None
        self.sub_channels.clear()
        self.forwarded.clear()
        self.stream_ids.clear()


class Room:
    def __init__(self, sfu, name):
        self.sfu = sfu
        self.name = name
        self.sid = new_sid("RM")
        self.metadata = ""
        self.recording = False
        self.created = int(time.time())
        self.participants = {}  # identity -> Participant

    def info(self):
        return models.Room(sid=self.sid, name=self.name, metadata=self.metadata,
                           creation_time=self.created, creation_time_ms=self.created * 1000,
                           empty_timeout=300, num_participants=len(self.participants),
                           active_recording=self.recording)

    def real(self, but=None):
        return [p for p in self.participants.values() if not p.virtual and p is not but]

    async def broadcast_update(self, participant, include_self=False):
        update = rtc.ParticipantUpdate(participants=[participant.info()])
        for p in self.real(but=None if include_self else participant):
            await p.send(update=update)

    async def send_all(self, **message):
        for p in self.real():
            await p.send(**message)

    async def forward_all(self, publisher):
        for p in self.real(but=publisher):
            await self.sfu.forward(publisher, p)

    async def remove(self, participant, reason):
        if self.participants.get(participant.identity) is not participant:
            return
        del self.participants[participant.identity]
        participant.left = True
        if participant.drop_timer:
            participant.drop_timer.cancel()
        participant.state = models.ParticipantInfo.DISCONNECTED
        info = participant.info()
        info.disconnect_reason = reason
        for p in self.real():
            for sid in participant.tracks:
                transceiver = p.forwarded.pop(sid, None)
                if transceiver is not None:
                    transceiver.sender.replaceTrack(None)
            await p.send(update=rtc.ParticipantUpdate(participants=[info]))
        await participant.close_transports()
        log.info("participant %s left room %s (%s)", participant.identity, self.name,
                 models.DisconnectReason.Name(reason))


class FakeSfu:
    def __init__(self, api_key, api_secret, ice_servers=()):
        self.api_key = api_key
        self.api_secret = api_secret
        self.ice_servers = list(ice_servers)
        self.rooms = {}
        self.relay = MediaRelay()
        self.port = None

    def room(self, name):
        if name not in self.rooms:
            self.rooms[name] = Room(self, name)
        return self.rooms[name]

    # ---- HTTP: validation and control ----

    async def _process_request(self, path, headers):
        answer = self._http(path)
        if answer is None:
            return None
        status, headers, body = answer
        return (http.HTTPStatus(status), headers, body)

    def _http(self, path):
        url = urllib.parse.urlsplit(path)
        query = dict(urllib.parse.parse_qsl(url.query))
        cors = [("Access-Control-Allow-Origin", "*"), ("Content-Type", "text/plain")]
        if url.path.startswith("/rtc/v1"):
            # Only the protocol's first signalling path: the SDK falls back to /rtc.
            return (404, cors, b"not found")
        if url.path in ("/rtc", "/rtc/validate"):
            try:
                tokens.verify(query.get("access_token"), self.api_key, self.api_secret)
            except tokens.TokenRefused as e:
                log.info("refused a join: %s", e)
                return (401, cors, str(e).encode())
            if url.path == "/rtc/validate":
                return (200, cors, b"success")
            return None
        if url.path == "/control":
            return self._control(query, cors)
        return (404, cors, b"not found")

    def _control(self, query, cors):
        cors = [cors[0], ("Content-Type", "application/json")]
        try:
            result = self.control(query)
        except (KeyError, ValueError) as e:
            return (400, cors, json.dumps({"error": str(e)}).encode())
        return (200, cors, json.dumps(result).encode())

    def control(self, q):
        """Runs one scripted event; answers the room's state for "state"."""
        cmd = q["cmd"]
        room = self.rooms.get(q.get("room", ""))
        if cmd == "rooms":
            return {"rooms": sorted(self.rooms)}
        if room is None and cmd != "add_virtual":
            raise KeyError(f"no room {q.get('room')}")
        loop = asyncio.get_event_loop()
        if cmd == "state":
            return self.state(room)
        if cmd == "add_virtual":
            room = self.room(q["room"])
            loop.create_task(self.add_virtual(room, q["identity"], q.get("name", q["identity"])))
            return {"ok": True}
        who = room.participants.get(q.get("identity", ""))
        if cmd in ("speaker", "quality", "drop", "remove_virtual", "participant") and who is None:
            raise KeyError(f"no participant {q.get('identity')}")
        if cmd == "speaker":
            level = float(q.get("level", "0.8"))
            speaker = models.SpeakerInfo(sid=who.sid, level=level, active=level > 0)
            loop.create_task(room.send_all(
                speakers_changed=rtc.SpeakersChanged(speakers=[speaker])))
        elif cmd == "quality":
            quality = models.ConnectionQuality.Value(q.get("quality", "POOR").upper())
            info = rtc.ConnectionQualityInfo(participant_sid=who.sid, quality=quality, score=1.0)
            loop.create_task(room.send_all(
                connection_quality=rtc.ConnectionQualityUpdate(updates=[info])))
        elif cmd in ("recording", "metadata"):
            if cmd == "recording":
                room.recording = q.get("on", "1") == "1"
            else:
                room.metadata = q.get("metadata", "")
            loop.create_task(room.send_all(room_update=rtc.RoomUpdate(room=room.info())))
        elif cmd == "participant":
            who.name = q.get("name", who.name)
            who.metadata = q.get("metadata", who.metadata)
            if "attributes" in q:
                who.attributes = json.loads(q["attributes"])
            who.version += 1
            loop.create_task(room.broadcast_update(who, include_self=True))
        elif cmd == "drop":
            if who.ws is not None:
                log.info("dropping the socket of %s", who.identity)
                who.ws.transport.abort()
        elif cmd == "close":
            loop.create_task(self.close_room(room))
        elif cmd == "remove_virtual":
            loop.create_task(room.remove(who, models.DisconnectReason.CLIENT_INITIATED))
        else:
            raise ValueError(f"unknown command {cmd}")
        return {"ok": True}

    def state(self, room):
        return {
            "room": {"sid": room.sid, "name": room.name, "recording": room.recording,
                     "metadata": room.metadata},
            "participants": {
                p.identity: {"sid": p.sid, "name": p.name, "virtual": p.virtual,
                             "connected": p.ws is not None, "joins": p.joins,
                             "resumes": p.resumes, "attributes": p.attributes,
                             "tracks": [{"sid": t.sid, "type": models.TrackType.Name(t.type),
                                         "source": models.TrackSource.Name(t.source),
                                         "muted": t.muted} for t in p.tracks.values()],
                             "sent": p.sent}
                for p in room.participants.values()},
        }

    async def close_room(self, room):
        leave = rtc.LeaveRequest(can_reconnect=False, reason=models.DisconnectReason.ROOM_DELETED,
                                 action=rtc.LeaveRequest.DISCONNECT)
        for p in list(room.participants.values()):
            await p.send(leave=leave)
            if p.ws is not None:
                await p.ws.close()
            await p.close_transports()
        self.rooms.pop(room.name, None)
        log.info("closed room %s", room.name)

    async def add_virtual(self, room, identity, name, hue=(40, 90, 160), frequency=440):
        p = Participant(room, identity, name, attributes={"nickname": name}, virtual=True)
        p.add_virtual_tracks(hue, frequency)
        room.participants[identity] = p
        log.info("virtual participant %s in room %s", identity, room.name)
        await room.broadcast_update(p)
        await room.forward_all(p)
        return p

    # ---- signalling ----

    async def handler(self, ws, path):
        url = urllib.parse.urlsplit(path)
        query = dict(urllib.parse.parse_qsl(url.query))
        claims = tokens.verify(query.get("access_token"), self.api_key, self.api_secret)
        room = self.room(claims["video"]["room"])
        identity = claims["sub"]
        p = room.participants.get(identity)
        if query.get("reconnect") == "1":
            if p is None or p.sid != query.get("sid") or p.left:
                await ws.send(rtc.SignalResponse(leave=rtc.LeaveRequest(
                    can_reconnect=True, reason=models.DisconnectReason.STATE_MISMATCH,
                    action=rtc.LeaveRequest.RECONNECT)).SerializeToString())
                return
            await self.resume(p, ws)
        else:
            if p is not None:
                await p.send(leave=rtc.LeaveRequest(
                    reason=models.DisconnectReason.DUPLICATE_IDENTITY,
                    action=rtc.LeaveRequest.DISCONNECT))
                await room.remove(p, models.DisconnectReason.DUPLICATE_IDENTITY)
            p = Participant(room, identity, claims.get("name", ""), claims.get("metadata", ""),
                            claims.get("attributes"))
            p.record("join", autoSubscribe=query.get("auto_subscribe"),
                     adaptiveStream=query.get("adaptive_stream"), protocol=query.get("protocol"))
            await self.join(p, ws)
        try:
            async for message in ws:
                if isinstance(message, bytes):
                    await self.on_request(p, rtc.SignalRequest.FromString(message))
        except websockets.ConnectionClosed:
            pass
        finally:
            if p.ws is ws:
                p.ws = None
                if not p.left:
                    log.info("socket of %s dropped; waiting for a resume", p.identity)
                    p.drop_timer = asyncio.get_event_loop().call_later(
                        RESUME_WINDOW, lambda: asyncio.ensure_future(
                            p.room.remove(p, models.DisconnectReason.SIGNAL_CLOSE)))

    def ice_server_messages(self):
        return [rtc.ICEServer(urls=[u]) for u in self.ice_servers]

    async def join(self, p, ws):
        room = p.room
        room.participants[p.identity] = p
        p.ws = ws
        p.joins += 1
        log.info("participant %s joined room %s", p.identity, room.name)
        join = rtc.JoinResponse(
            room=room.info(), participant=p.info(),
            other_participants=[o.info() for o in room.participants.values() if o is not p],
            server_version=SERVER_VERSION, ice_servers=self.ice_server_messages(),
            subscriber_primary=True, ping_timeout=PING_TIMEOUT, ping_interval=PING_INTERVAL,
            server_info=models.ServerInfo(version=SERVER_VERSION, protocol=PROTOCOL,
                                          node_id="ND_fake", region="loopback"))
        await p.send(join=join)
        await room.broadcast_update(p)
        p.subscriber = RTCPeerConnection()
        self._watch(p, p.subscriber, rtc.SUBSCRIBER)
        p.sub_channels[RELIABLE] = p.subscriber.createDataChannel(RELIABLE, ordered=True)
        p.sub_channels[LOSSY] = p.subscriber.createDataChannel(LOSSY, ordered=False,
                                                               maxRetransmits=0)
        for other in list(room.participants.values()):
            if other is not p:
                await self.forward(other, p, negotiate=False)
        await self.negotiate(p)

    async def resume(self, p, ws):
        if p.drop_timer:
            p.drop_timer.cancel()
            p.drop_timer = None
        old = p.ws
        p.ws = ws
        p.resumes += 1
        if old is not None:
            old.transport.abort()
        log.info("participant %s resumed", p.identity)
        p.record("resume")
        await p.send(reconnect=rtc.ReconnectResponse(ice_servers=self.ice_server_messages()))

    def _watch(self, p, pc, target):
        @pc.on("connectionstatechange")
        def changed():
            log.info("%s transport of %s: %s", rtc.SignalTarget.Name(target).lower(),
                     p.identity, pc.connectionState)

    async def forward(self, publisher, subscriber, negotiate=True):
        """Adds the publisher's tracks that the subscriber does not get yet."""
        if subscriber.subscriber is None:
            return
        if subscriber.offering:
            # A transceiver added while an offer is out misses that offer's bundle in aiortc
            # and never connects: add it with the next offer.
            subscriber.deferred.append(publisher)
            subscriber.renegotiate = True
            return
        added = False
        for sid, track in publisher.media.items():
            if sid in subscriber.forwarded:
                continue
            forwarded = self.relay.subscribe(track, buffered=False)
            if forwarded.kind == "video" and not publisher.virtual:
                forwarded = media.FixedSize(forwarded)
            sender = subscriber.subscriber.addTrack(forwarded)
            transceiver = next(t for t in subscriber.subscriber.getTransceivers()
                               if t.sender is sender)
            subscriber.forwarded[sid] = transceiver
            added = True
        if added and negotiate:
            await self.negotiate(subscriber)

    async def negotiate(self, p):
        """Offers the subscriber transport anew; one offer at a time."""
        if p.subscriber is None:
            return
        if p.offering:
            p.renegotiate = True
            return
        p.offering = True
        pc = p.subscriber
        offer = await pc.createOffer()
        await pc.setLocalDescription(offer)
        by_transceiver = {id(t): sid for sid, t in p.forwarded.items()}
        p.stream_ids = {}
        for t in pc.getTransceivers():
            sid = by_transceiver.get(id(t))
            if sid is not None and t.mid is not None:
                owner = next((o for o in p.room.participants.values() if sid in o.tracks), None)
                if owner is not None:
                    p.stream_ids[t.mid] = (owner.sid, sid)
        p.offer_id += 1
        sdp = rewrite_msids(pc.localDescription.sdp, p.stream_ids)
        await p.send(offer=rtc.SessionDescription(type="offer", sdp=sdp, id=p.offer_id))

    async def on_request(self, p, req):
        kind = req.WhichOneof("message")
        if kind == "offer":
            p.record("offer", id=req.offer.id)
            await self.answer_publisher(p, req.offer)
        elif kind == "answer":
            p.record("answer", id=req.answer.id)
            if p.subscriber is not None:
                await p.subscriber.setRemoteDescription(
                    RTCSessionDescription(sdp=req.answer.sdp, type="answer"))
            p.offering = False
            deferred, p.deferred = p.deferred, []
            for publisher in deferred:
                if publisher.room is p.room and not publisher.left:
                    await self.forward(publisher, p, negotiate=False)
            if p.renegotiate:
                p.renegotiate = False
                await self.negotiate(p)
        elif kind == "trickle":
            await self.trickle(p, req.trickle)
        elif kind == "add_track":
            a = req.add_track
            info = models.TrackInfo(sid=new_sid("TR"), type=a.type, name=a.name, muted=a.muted,
                                    width=a.width, height=a.height, source=a.source,
                                    disable_dtx=a.disable_dtx, stereo=a.stereo,
                                    simulcast=False, stream=a.stream)
            info.layers.extend(a.layers[:1])
            p.pending[a.cid] = info
            p.record("add_track", cid=a.cid, name=a.name, kind=models.TrackType.Name(a.type),
                     source=models.TrackSource.Name(a.source), layers=len(a.layers))
            await p.send(track_published=rtc.TrackPublishedResponse(cid=a.cid, track=info))
            for early in list(p.early_media.values()):
                if self.take_pending(p, early, look=True):
                    del p.early_media[early.id]
                    await self.on_published(p, early)
        elif kind == "mute":
            p.record("mute", sid=req.mute.sid, muted=req.mute.muted)
            track = p.tracks.get(req.mute.sid)
            if track is not None:
                track.muted = req.mute.muted
                p.version += 1
                await p.room.broadcast_update(p)
        elif kind == "subscription":
            s = req.subscription
            p.record("subscription", trackSids=list(s.track_sids), subscribe=s.subscribe)
        elif kind == "track_setting":
            s = req.track_setting
            p.record("track_setting", trackSids=list(s.track_sids), disabled=s.disabled,
                     quality=models.VideoQuality.Name(s.quality), width=s.width,
                     height=s.height, fps=s.fps)
        elif kind == "update_metadata":
            u = req.update_metadata
            p.record("update_metadata", name=u.name, metadata=u.metadata,
                     attributes=dict(u.attributes))
            if u.name:
                p.name = u.name
            if u.metadata:
                p.metadata = u.metadata
            for k, v in u.attributes.items():
                if v:
                    p.attributes[k] = v
                else:
                    p.attributes.pop(k, None)
            p.version += 1
            await p.room.broadcast_update(p, include_self=True)
        elif kind == "ping":
            p.record("ping")
            await p.send(pong=req.ping)
        elif kind == "ping_req":
            p.record("ping_req")
            await p.send(pong_resp=rtc.Pong(last_ping_timestamp=req.ping_req.timestamp,
                                            timestamp=now_ms()))
        elif kind == "leave":
            p.record("leave", reason=models.DisconnectReason.Name(req.leave.reason))
            await p.room.remove(p, req.leave.reason)
            if p.ws is not None:
                await p.ws.close()
        else:
            p.record(kind or "empty")

    async def answer_publisher(self, p, offer):
        if p.publisher is None:
            p.publisher = RTCPeerConnection()
            self._watch(p, p.publisher, rtc.PUBLISHER)
            p.publisher.on("track", lambda track: asyncio.ensure_future(
                self.on_published(p, track)))
            p.publisher.on("datachannel", lambda channel: self.on_channel(p, channel))
        else:
            self.restart_ice(p.publisher, offer.sdp)
        await p.publisher.setRemoteDescription(RTCSessionDescription(sdp=offer.sdp, type="offer"))
        answer = await p.publisher.createAnswer()
        await p.publisher.setLocalDescription(answer)
        await p.send(answer=rtc.SessionDescription(type="answer", sdp=p.publisher.localDescription.sdp,
                                                   id=offer.id))

    def restart_ice(self, pc, sdp):
        """aiortc cannot restart ICE: a running transport takes the peer's new credentials and
        gets new ones of its own, which the answer carries. Its checks then succeed on the
        peer's new candidates, and the pair they nominate carries the media."""
        ufrag, password = ice_credentials(sdp)
        for connection in ice_connections(pc):
            if connection.remote_username in (None, ufrag):
                continue
            log.info("ICE restart on a running transport")
            connection.remote_username = ufrag
            connection.remote_password = password
            connection.local_username = aioice.utils.random_string(4)
            connection.local_password = aioice.utils.random_string(22)

    async def trickle(self, p, trickle):
        pc = p.publisher if trickle.target == rtc.PUBLISHER else p.subscriber
        init = json.loads(trickle.candidateInit or "{}")
        text = init.get("candidate", "")
        p.record("trickle", target=rtc.SignalTarget.Name(trickle.target))
        if pc is None or not text:
            return
        candidate = candidate_from_sdp(text.split(":", 1)[1])
        if candidate.ip != LOOPBACK:
            return  # loopback only
        candidate.sdpMid = init.get("sdpMid")
        candidate.sdpMLineIndex = init.get("sdpMLineIndex")
        await pc.addIceCandidate(candidate)

    @staticmethod
    def take_pending(p, track, look=False):
        """The announced track that `track` brings media for: by its id, which is the cid
        unless the browser renamed the sender's track, else the oldest announced one of its
        kind."""
        kind = models.VIDEO if track.kind == "video" else models.AUDIO
        cid = track.id if track.id in p.pending else next(
            (c for c, info in p.pending.items() if info.type == kind), None)
        if cid is None:
            return None
        return p.pending[cid] if look else p.pending.pop(cid)

    async def on_published(self, p, track):
        info = self.take_pending(p, track)
        if info is None:
            # Its AddTrackRequest is still on the way.
            p.early_media[track.id] = track
            return
        info.mime_type = "video/VP8" if track.kind == "video" else "audio/opus"
        p.tracks[info.sid] = info
        p.media[info.sid] = track
        p.version += 1
        log.info("%s publishes %s", p.identity, models.TrackSource.Name(info.source))
        await p.room.broadcast_update(p)
        await p.room.forward_all(p)

    def on_channel(self, p, channel):
        label = channel.label

        @channel.on("message")
        def relay(message):
            if isinstance(message, str):
                message = message.encode()
            packet = models.DataPacket.FromString(message)
            packet.participant_identity = p.identity
            packet.participant_sid = p.sid
            if packet.WhichOneof("value") == "user":
                packet.user.participant_identity = p.identity
                packet.user.participant_sid = p.sid
            p.record("data", channel=label, kind=models.DataPacket.Kind.Name(packet.kind),
                     value=packet.WhichOneof("value") or "",
                     payload=packet.user.payload.decode("utf-8", "replace"),
                     topic=packet.user.topic,
                     destinations=list(packet.destination_identities))
            targets = set(packet.destination_identities) or set(packet.user.destination_identities)
            for other in p.room.real(but=p):
                if not targets or other.identity in targets:
                    other.send_data(packet, label)


async def serve(sfu, port):
    server = await websockets.serve(sfu.handler, LOOPBACK, port,
                                    process_request=sfu._process_request,
                                    max_size=2 ** 22, ping_interval=None)
    sfu.port = server.sockets[0].getsockname()[1]
    return server
