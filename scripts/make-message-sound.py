#!/usr/bin/python3
"""Makes assets/voice/message.mp3, the new-message sound: a soft two-note chime, and with
--ringtone assets/voice/video_call.mp3, the incoming-call ring: that chime's rising pair
rung as a phrase of three, about 4 s, played once.

Synthesises the chime as a mono WAV with the standard library, then encodes it to MP3
with GStreamer's lamemp3enc (gst-launch-1.0 from gstreamer1.0-tools, lamemp3enc from
gstreamer1.0-plugins-good). Only needed to remake the committed file:

    /usr/bin/python3 scripts/make-message-sound.py [--ringtone] [output.mp3]
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

SAMPLE_RATE = 22050
DURATION_S = 0.38
BITRATE_KBPS = 48
PEAK = 0.45  # of full scale: a notice, not an alarm

# (start in seconds, frequency in Hz, relative loudness): G5 then C6, a rising fourth.
NOTES = [(0.0, 783.99, 1.0), (0.13, 1046.50, 0.85)]
DECAY_PER_S = 9.0  # exponential fade of each note
ATTACK_S = 0.006  # short rise so the note starts without a click
OVERTONE = 0.18  # a little of the second harmonic gives a bell-like colour
FADE_OUT_S = 0.04  # the tail reaches silence before the end


# The ring: the pair rung three times, a pause after each.
RING_DURATION_S = 4.2
RING_NOTES = [(offset + start, freq, gain)
              for offset in (0.0, 1.4, 2.8)
              for start, freq, gain in [(0.0, 783.99, 1.0), (0.16, 1046.50, 0.9),
                                        (0.32, 783.99, 0.8), (0.48, 1046.50, 0.75)]]
RING_DECAY_PER_S = 6.0


def sample(t, notes=None, duration=None, decay=None):
    notes = NOTES if notes is None else notes
    duration = DURATION_S if duration is None else duration
    decay = DECAY_PER_S if decay is None else decay
    value = 0.0
    for start, freq, gain in notes:
        local = t - start
        if local < 0:
            continue
        envelope = math.exp(-decay * local) * min(1.0, local / ATTACK_S)
        tone = math.sin(2 * math.pi * freq * local)
        tone += OVERTONE * math.sin(2 * math.pi * 2 * freq * local)
        value += gain * envelope * tone
    remaining = duration - t
    if remaining < FADE_OUT_S:
        value *= max(0.0, remaining / FADE_OUT_S)
    return value


def write_wav(path, ringtone=False):
    duration = RING_DURATION_S if ringtone else DURATION_S
    notes = RING_NOTES if ringtone else NOTES
    decay = RING_DECAY_PER_S if ringtone else DECAY_PER_S
    count = int(SAMPLE_RATE * duration)
    raw = [sample(i / SAMPLE_RATE, notes, duration, decay) for i in range(count)]
    scale = PEAK / max(abs(v) for v in raw)
    frames = b"".join(struct.pack("<h", int(v * scale * 32767)) for v in raw)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(SAMPLE_RATE)
        out.writeframes(frames)


def encode(wav_path, mp3_path):
    launcher = shutil.which("gst-launch-1.0")
    if not launcher:
        sys.exit("gst-launch-1.0 not found (Debian package gstreamer1.0-tools)")
    subprocess.run(
        [launcher, "-q", "filesrc", f"location={wav_path}", "!", "wavparse", "!",
         "audioconvert", "!", "lamemp3enc", "target=bitrate", f"bitrate={BITRATE_KBPS}",
         "cbr=true", "!", "xingmux", "!", "filesink", f"location={mp3_path}"],
        check=True)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    args = sys.argv[1:]
    ringtone = "--ringtone" in args
    args = [a for a in args if a != "--ringtone"]
    default = "assets/voice/video_call.mp3" if ringtone else "assets/voice/message.mp3"
    output = args[0] if args else os.path.join(root, default)
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        wav_path = os.path.join(tmp, "message.wav")
        write_wav(wav_path, ringtone)
        encode(wav_path, output)
    print(f"{output}: {os.path.getsize(output)} bytes")


if __name__ == "__main__":
    main()
