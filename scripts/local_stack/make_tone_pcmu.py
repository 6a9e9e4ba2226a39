#!/usr/bin/python3
"""Writes a sine tone as raw G.711 u-law (8 kHz, mono, no header): what SIPp's rtp_stream
plays into a call with payload type 0. The monitoring legs of the local stack play it to
the supervisor.

usage: make_tone_pcmu.py <out.pcmu> [seconds=10] [frequency=440]
"""

import math
import sys

RATE = 8000
LEVEL = 0.35  # of full scale: loud enough to hear, far from clipping


def ulaw(sample):
    """One 16-bit linear sample as its G.711 u-law byte."""
    bias, clip = 0x84, 32635
    sign = 0x80 if sample < 0 else 0
    magnitude = min(abs(sample), clip) + bias
    exponent = 7
    mask = 0x4000
    while exponent > 0 and not magnitude & mask:
        exponent -= 1
        mask >>= 1
    mantissa = (magnitude >> (exponent + 3)) & 0x0F
    return ~(sign | (exponent << 4) | mantissa) & 0xFF


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    seconds = float(argv[2]) if len(argv) > 2 else 10.0
    frequency = float(argv[3]) if len(argv) > 3 else 440.0
    # A whole number of 20 ms packets, so the loop of the stream has no seam of silence.
    count = max(1, round(seconds * 50)) * (RATE // 50)
    peak = LEVEL * 32767
    data = bytes(ulaw(int(peak * math.sin(2 * math.pi * frequency * i / RATE))) for i in range(count))
    with open(argv[1], "wb") as out:
        out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
