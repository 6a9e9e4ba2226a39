#!/usr/bin/env python3
"""Writes a 16-bit mono WAV file at 48 kHz from another mono 16-bit WAV file (linear
interpolation: enough for a spoken microphone, which the call codes at 48 kHz anyway).

    wav_to_48k.py <in.wav> <out.wav>
"""
import array
import sys
import wave

RATE = 48000

with wave.open(sys.argv[1], "rb") as src:
    if src.getnchannels() != 1 or src.getsampwidth() != 2:
        sys.exit("wav_to_48k: a 16-bit mono WAV file is needed")
    rate = src.getframerate()
    pcm = array.array("h", src.readframes(src.getnframes()))

n = len(pcm) * RATE // rate
out = array.array("h", bytes(2 * n))
step = rate / RATE
for i in range(n):
    x = i * step
    k = int(x)
    f = x - k
    a = pcm[k]
    b = pcm[k + 1] if k + 1 < len(pcm) else a
    out[i] = int(round(a + (b - a) * f))

with wave.open(sys.argv[2], "wb") as dst:
    dst.setnchannels(1)
    dst.setsampwidth(2)
    dst.setframerate(RATE)
    dst.writeframes(out.tobytes())
