"""What virtual participants publish: a generated moving picture and a tone."""
import asyncio
import fractions
import math
import time

import av
import numpy
from aiortc.mediastreams import (VIDEO_CLOCK_RATE, VIDEO_TIME_BASE, MediaStreamError,
                                  MediaStreamTrack, VideoStreamTrack)

WIDTH, HEIGHT = 320, 180
FPS = 30
FRAMES = 30  # one loop of the moving bar
SAMPLE_RATE = 48000
PTIME = 0.02  # 20 ms of audio per frame


def configure_video(width, height, fps):
    """The virtual cameras' size and rate; set before any track is made."""
    global WIDTH, HEIGHT, FPS
    WIDTH, HEIGHT, FPS = width, height, fps


def _pictures(hue):
    """One loop of the picture in I420, the encoder's own format: frames are made from these
    on the event loop, so no encoder thread converts a frame that another one reads."""
    pictures = []
    base = numpy.zeros((HEIGHT, WIDTH, 3), numpy.uint8)
    base[:, :] = hue
    for i in range(FRAMES):
        picture = base.copy()
        x = i * WIDTH // FRAMES
        picture[:, x:x + WIDTH // 10] = (255, 255, 255)
        frame = av.VideoFrame.from_ndarray(picture, format="rgb24").reformat(format="yuv420p")
        pictures.append(frame.to_ndarray())
    return pictures


class PictureTrack(VideoStreamTrack):
    """A coloured picture with a white bar sweeping across it."""

    def __init__(self, hue):
        super().__init__()
        self._pictures = _pictures(hue)
        self._index = 0
        self._start = None
        self._timestamp = 0

    async def next_timestamp(self):
        # VideoStreamTrack's pacing is fixed at 30 a second; this one follows FPS.
        if self.readyState != "live":
            raise MediaStreamError
        if self._start is None:
            self._start = time.time()
        else:
            self._timestamp += VIDEO_CLOCK_RATE // FPS
            wait = self._start + self._timestamp / VIDEO_CLOCK_RATE - time.time()
            if wait > 0:
                await asyncio.sleep(wait)
        return self._timestamp, VIDEO_TIME_BASE

    async def recv(self):
        pts, time_base = await self.next_timestamp()
        frame = av.VideoFrame.from_ndarray(self._pictures[self._index % FRAMES], format="yuv420p")
        self._index += 1
        frame.pts = pts
        frame.time_base = time_base
        return frame


class ToneTrack(MediaStreamTrack):
    """A quiet sine tone."""

    kind = "audio"

    def __init__(self, frequency):
        super().__init__()
        samples = int(SAMPLE_RATE * PTIME)
        t = numpy.arange(samples * 50) / SAMPLE_RATE  # one second, a whole number of periods
        wave = (0.2 * 32767 * numpy.sin(2 * math.pi * frequency * t)).astype(numpy.int16)
        self._chunks = [wave[i:i + samples] for i in range(0, len(wave), samples)]
        self._samples = samples
        self._start = None
        self._pts = 0

    async def recv(self):
        if self._start is None:
            self._start = time.time()
        else:
            self._pts += self._samples
            wait = self._start + self._pts / SAMPLE_RATE - time.time()
            if wait > 0:
                await asyncio.sleep(wait)
        chunk = self._chunks[(self._pts // self._samples) % len(self._chunks)]
        frame = av.AudioFrame.from_ndarray(chunk.reshape(1, -1), format="s16", layout="mono")
        frame.sample_rate = SAMPLE_RATE
        frame.pts = self._pts
        frame.time_base = fractions.Fraction(1, SAMPLE_RATE)
        return frame


class FixedSize(MediaStreamTrack):
    """A forwarded video at one size: aiortc 1.4's VP8 encoder crashes when a source changes
    size (a browser adapting its resolution), so every frame is scaled to WIDTH x HEIGHT."""

    kind = "video"

    def __init__(self, source):
        super().__init__()
        self._source = source

    async def recv(self):
        frame = await self._source.recv()
        if frame.width == WIDTH and frame.height == HEIGHT and frame.format.name == "yuv420p":
            return frame
        scaled = frame.reformat(width=WIDTH, height=HEIGHT, format="yuv420p")
        scaled.pts = frame.pts
        scaled.time_base = frame.time_base
        return scaled

    def stop(self):
        super().stop()
        self._source.stop()
