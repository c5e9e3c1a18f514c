// One LiveKit client in headless chromium, on the published SDK (livekit-client's browser
// build): joins the fake SFU and plays its role, reporting each step to the test harness.
// The harness serves this page, the SDK and /config (this client's token and addresses).
/* global LivekitClient */
const { Room, RoomEvent, Track } = LivekitClient;
LivekitClient.setLogLevel('info');
// The SDK's log with its context spelled out, for chromium's log that a failing test shows.
LivekitClient.setLogExtension((level, message, context) => {
  if (context) console.log(`livekit: ${message} ${JSON.stringify(context)}`);
});
const id = new URLSearchParams(location.search).get('id');
const STEP_TIMEOUT = 20000;
// For events awaited from the start of a role, across many steps.
const ROLE_TIMEOUT = 90000;

function report(name, data = {}) {
  return fetch(`/report?id=${id}`, { method: 'POST', body: JSON.stringify({ name, data }) });
}
window.addEventListener('error', (e) => report('error', { message: String(e.message) }));
window.addEventListener('unhandledrejection', (e) => report('error', { message: String(e.reason) }));

function until(what, check, ms = STEP_TIMEOUT) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const poll = async () => {
      let value;
      try { value = await check(); } catch (e) { /* not yet */ }
      if (value) return resolve(value);
      if (Date.now() - started > ms) return reject(new Error(`timed out: ${what}`));
      setTimeout(poll, 100);
    };
    poll();
  });
}

function once(room, event, what, test = () => true, ms = STEP_TIMEOUT) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms);
    const handler = (...args) => {
      if (!test(...args)) return;
      clearTimeout(timer);
      room.off(event, handler);
      resolve(args);
    };
    room.on(event, handler);
  });
}

function newRoom() {
  // The room options of the app's room page, on two transports (publisher and subscriber) and
  // at a small camera size to spare the CPU of the machine that runs the tests.
  return new Room({
    adaptiveStream: true,
    dynacast: true,
    singlePeerConnection: false,
    videoCaptureDefaults: { resolution: { width: 320, height: 180, frameRate: 15 } },
    publishDefaults: { videoCodec: 'vp8', simulcast: true },
  });
}

async function publish(room) {
  await room.localParticipant.setCameraEnabled(true);
  await room.localParticipant.setMicrophoneEnabled(true, undefined, { name: 'custom_audio_track_name' });
}

// The participant's camera, subscribed and showing decoded frames in our own statistics.
async function decodedVideo(room, identity) {
  const participant = await until(`participant ${identity}`, () => room.getParticipantByIdentity(identity));
  const publication = await until(`camera of ${identity}`, () => {
    const p = participant.getTrackPublication(Track.Source.Camera);
    return p && p.track ? p : undefined;
  });
  const video = document.createElement('video');
  video.width = 320;
  video.height = 180;
  video.muted = true;
  document.body.appendChild(video);
  publication.track.attach(video);
  const stats = await until(`decoded frames of ${identity}`, async () => {
    const s = await publication.track.getReceiverStats();
    return s && s.framesDecoded > 0 ? s : undefined;
  });
  return { framesDecoded: stats.framesDecoded, mimeType: stats.mimeType ?? '' };
}

async function subscribedAudio(room, identity) {
  const participant = await until(`participant ${identity}`, () => room.getParticipantByIdentity(identity));
  await until(`microphone of ${identity}`, () => {
    const p = participant.getTrackPublication(Track.Source.Microphone);
    return p && p.track;
  });
}

// The participant's microphone, subscribed, played and decoded (samples out of the decoder).
async function decodedAudio(room, identity) {
  const participant = await until(`participant ${identity}`, () => room.getParticipantByIdentity(identity));
  const publication = await until(`microphone of ${identity}`, () => {
    const p = participant.getTrackPublication(Track.Source.Microphone);
    return p && p.track ? p : undefined;
  });
  document.body.appendChild(publication.track.attach());
  const inbound = await until(`decoded audio of ${identity}`, async () => {
    const reports = await publication.track.receiver.getStats();
    for (const r of reports.values()) {
      if (r.type === 'inbound-rtp' && r.totalSamplesReceived > 0) return r;
    }
    return undefined;
  });
  const codec = (await publication.track.receiver.getStats()).get(inbound.codecId);
  return { totalSamplesReceived: inbound.totalSamplesReceived, mimeType: codec?.mimeType ?? '' };
}

// Steps the other client has reached, kept by the harness.
async function ready(step) {
  return (await (await fetch(`/ready?step=${step}`)).json()).ready;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

const roles = {
  // Publishes, watches the virtual participant, talks to the second client, sees a speaker
  // and a recording update, resumes after the test drops its socket, and leaves.
  async main(cfg, room, control) {
    await publish(room);
    report('published', {
      sources: [...room.localParticipant.trackPublications.values()].map((p) => p.source),
    });
    report('virtual-video', await decodedVideo(room, cfg.virtual));
    report('second-video', await decodedVideo(room, cfg.peer));
    await subscribedAudio(room, cfg.peer);
    report('second-audio');
    await until('the peer sees us', () => ready('tracks'));

    const title = JSON.stringify({ type: 'titleEdit', title: '周会' });
    await room.localParticipant.publishData(encoder.encode(title), { reliable: false });
    await room.localParticipant.publishData(encoder.encode('hello'), { reliable: true, topic: 'chat' });
    report('sent-data');
    await room.localParticipant.setMicrophoneEnabled(false);

    const speakers = once(room, RoomEvent.ActiveSpeakersChanged, 'speaker update',
      (list) => list.some((p) => p.identity === cfg.virtual));
    await control({ cmd: 'speaker', identity: cfg.virtual, level: '0.9' });
    await speakers;
    report('speaker', { speaking: room.getParticipantByIdentity(cfg.virtual).isSpeaking });

    const recording = once(room, RoomEvent.RecordingStatusChanged, 'recording update', (on) => on);
    await control({ cmd: 'recording', on: '1' });
    await recording;
    report('recording', { isRecording: room.isRecording });

    // A resume emits SignalReconnecting; a full rejoin would emit Reconnecting instead.
    const sid = room.localParticipant.sid;
    let fullRejoin = false;
    room.on(RoomEvent.Reconnecting, () => { fullRejoin = true; });
    const resuming = once(room, RoomEvent.SignalReconnecting, 'signal reconnecting');
    const reconnected = once(room, RoomEvent.Reconnected, 'reconnected');
    await control({ cmd: 'drop', identity: cfg.identity });
    await resuming;
    await reconnected;
    await room.localParticipant.publishData(encoder.encode('after resume'), { reliable: true, topic: 'chat' });
    report('resumed', { sameSid: room.localParticipant.sid === sid, state: room.state, fullRejoin });

    await until('the peer got the data', () => ready('data'));
    await until('the test read the SFU', () => ready('checked'));
    await room.disconnect();
    report('left', { state: room.state });
  },

  // Publishes, sees the main client's tracks, receives its data and sees it leave.
  async second(cfg, room) {
    const received = [];
    room.on(RoomEvent.DataReceived, (payload, participant, kind, topic) => {
      received.push({ text: decoder.decode(payload), from: participant?.identity, kind, topic: topic ?? '' });
      report('data', received[received.length - 1]);
    });
    const left = once(room, RoomEvent.ParticipantDisconnected, 'main left',
      (p) => p.identity === cfg.peer, ROLE_TIMEOUT);
    const muted = once(room, RoomEvent.TrackMuted, 'main muted',
      (publication, participant) => participant.identity === cfg.peer, ROLE_TIMEOUT);
    await publish(room);
    report('main-video', await decodedVideo(room, cfg.peer));
    await subscribedAudio(room, cfg.peer);
    report('main-audio');
    await fetch('/ready?step=tracks', { method: 'POST' });
    const [mutedPublication] = await muted;
    report('main-muted', { source: mutedPublication.source });
    await until('three data packets', () => received.length >= 3);
    await fetch('/ready?step=data', { method: 'POST' });
    report('data-done');
    await left;
    report('main-left');
    await room.disconnect();
    report('left');
  },

  // Meets our own client: decodes its camera and microphone, sees it mute and unmute,
  // trades data with it both ways, mutes its own microphone and sees it leave. The bridge (app_peer.py) hands each
  // report to the test.
  async app(cfg, room) {
    room.on(RoomEvent.DataReceived, (payload, participant, kind, topic) => {
      report('data', { text: decoder.decode(payload), from: participant?.identity, kind, topic: topic ?? '' });
    });
    room.on(RoomEvent.TrackMuted, (publication, participant) => {
      if (participant.identity === cfg.peer) report('muted', { source: publication.source });
    });
    room.on(RoomEvent.TrackUnmuted, (publication, participant) => {
      if (participant.identity === cfg.peer) report('unmuted', { source: publication.source });
    });
    const left = once(room, RoomEvent.ParticipantDisconnected, 'the app left',
      (p) => p.identity === cfg.peer, ROLE_TIMEOUT);
    await publish(room);
    report('published');
    report('app-video', await decodedVideo(room, cfg.peer));
    report('app-audio', await decodedAudio(room, cfg.peer));
    await room.localParticipant.publishData(encoder.encode('from chromium'), { reliable: true, topic: 'chat' });
    await room.localParticipant.publishData(encoder.encode('lossy from chromium'), { reliable: false });
    report('sent-data');
    await room.localParticipant.setMicrophoneEnabled(false);
    report('self-muted');
    await left;
    report('app-left');
  },

  // Another member's page renaming the room, on the lossy channel as that page sends it: once
  // the test has our client in the room, bytes that are no UTF-8 JSON, then the title message.
  async title(cfg, room) {
    await until('our client in the room', () => room.getParticipantByIdentity(cfg.peer), ROLE_TIMEOUT);
    await until('the test is ready for bad bytes', () => ready('bad'), ROLE_TIMEOUT);
    await room.localParticipant.publishData(new Uint8Array([0xff, 0xfe, 0x7b]), { reliable: false });
    report('sent-bad');
    await until('the test is ready for the title', () => ready('title'), ROLE_TIMEOUT);
    const message = JSON.stringify({ type: 'titleEdit', title: cfg.title });
    await room.localParticipant.publishData(encoder.encode(message), { reliable: false });
    report('sent-title');
  },

  // A token the SFU refuses: the connection fails with the SFU's reason.
  async refused() {},
};

(async () => {
  const cfg = await (await fetch(`/config?id=${id}`)).json();
  const control = async (params) => {
    const answer = await fetch(`${cfg.control}/control?${new URLSearchParams({ room: cfg.room, ...params })}`);
    if (!answer.ok) throw new Error(`control ${params.cmd}: ${await answer.text()}`);
    return answer.json();
  };
  const room = newRoom();
  try {
    await room.connect(cfg.url, cfg.token);
  } catch (e) {
    report(cfg.role === 'refused' ? 'refused' : 'error', {
      message: String(e.message), reason: e.reason ?? null, status: e.status ?? null,
    });
    return;
  }
  report('connected', { sid: room.localParticipant.sid, state: room.state });
  try {
    await roles[cfg.role](cfg, room, control);
    report('done');
  } catch (e) {
    report('error', { message: String(e.message) });
  }
})();
