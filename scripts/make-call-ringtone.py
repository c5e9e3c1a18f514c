#!/usr/bin/python3
"""Makes assets/voice/video_call.mp3, the ringtone of an outgoing call: three rings of a
soft alternating two-note trill, each followed by a pause.

Synthesised with the standard library and encoded as make-message-sound.py does (its
encode step is reused). Only needed to remake the committed file:

    /usr/bin/python3 scripts/make-call-ringtone.py [output.mp3]
"""

import importlib.util
import math
import os
import struct
import sys
import tempfile
import wave

SAMPLE_RATE = 22050
PEAK = 0.4
RINGS = 3
RING_S = 1.6  # the trill
PAUSE_S = 1.4  # silence after each ring
TRILL_HZ = 12  # note changes per second
NOTES = (659.25, 783.99)  # E5 and G5
EDGE_S = 0.02  # rise and fall of each ring, so it starts and stops without a click


def load_message_sound():
    here = os.path.dirname(os.path.abspath(__file__))
    spec = importlib.util.spec_from_file_location("message_sound",
                                                  os.path.join(here, "make-message-sound.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def sample(t):
    period = RING_S + PAUSE_S
    local = t % period
    if local >= RING_S:
        return 0.0
    freq = NOTES[int(local * TRILL_HZ) % 2]
    edge = min(1.0, local / EDGE_S, (RING_S - local) / EDGE_S)
    return edge * (math.sin(2 * math.pi * freq * local) +
                   0.15 * math.sin(2 * math.pi * 2 * freq * local))


def write_wav(path):
    count = int(SAMPLE_RATE * RINGS * (RING_S + PAUSE_S))
    raw = [sample(i / SAMPLE_RATE) for i in range(count)]
    scale = PEAK / max(abs(v) for v in raw)
    frames = b"".join(struct.pack("<h", int(v * scale * 32767)) for v in raw)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(SAMPLE_RATE)
        out.writeframes(frames)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets/voice/video_call.mp3")
    with tempfile.TemporaryDirectory() as tmp:
        wav_path = os.path.join(tmp, "ring.wav")
        write_wav(wav_path)
        load_message_sound().encode(wav_path, output)
    print(f"{output}: {os.path.getsize(output)} bytes")


if __name__ == "__main__":
    main()
