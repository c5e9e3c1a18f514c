"""Media tracks of the peer scripts, paced in real time: a picture drawn per frame and a tone."""

import asyncio
import fractions
import time

import numpy
from av import AudioFrame, VideoFrame

from aiortc import MediaStreamTrack

VIDEO_RATE = 90000
FPS = 30
SAMPLE_RATE = 48000
AUDIO_PTIME = 0.02


class PacedPicture(MediaStreamTrack):
    """Frame n is draw(n), a (height, width, 3) bgr array, sent at n / FPS s."""
    kind = "video"

    def __init__(self, draw):
        super().__init__()
        self.draw = draw
        self.count = 0
        self.start = None

    async def recv(self):
        if self.start is None:
            self.start = time.time()
        self.count += 1
        wait = self.start + self.count / FPS - time.time()
        if wait > 0:
            await asyncio.sleep(wait)
        frame = VideoFrame.from_ndarray(self.draw(self.count), format="bgr24")
        frame.pts = int(self.count * VIDEO_RATE / FPS)
        frame.time_base = fractions.Fraction(1, VIDEO_RATE)
        return frame


class Tone(MediaStreamTrack):
    """440 Hz at `amplitude`; with `beeps`, on 0.2 s of every 0.5 s."""
    kind = "audio"

    def __init__(self, amplitude=8000, beeps=False):
        super().__init__()
        self.amplitude = amplitude
        self.beeps = beeps
        self.samples = 0
        self.start = None

    async def recv(self):
        if self.start is None:
            self.start = time.time()
        n = int(SAMPLE_RATE * AUDIO_PTIME)
        wait = self.start + self.samples / SAMPLE_RATE - time.time()
        if wait > 0:
            await asyncio.sleep(wait)
        t = (numpy.arange(n) + self.samples) / SAMPLE_RATE
        on = (t % 0.5) < 0.2 if self.beeps else 1
        data = (numpy.sin(2 * numpy.pi * 440 * t) * self.amplitude * on).astype(numpy.int16)
        frame = AudioFrame.from_ndarray(data.reshape(1, -1), format="s16", layout="mono")
        frame.sample_rate = SAMPLE_RATE
        frame.pts = self.samples
        frame.time_base = fractions.Fraction(1, SAMPLE_RATE)
        self.samples += n
        return frame
