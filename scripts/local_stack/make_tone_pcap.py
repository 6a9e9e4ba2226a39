#!/usr/bin/python3
"""Writes a capture of RTP packets carrying a sine tone in Opus (payload type 96, 48 kHz,
20 ms a packet) that SIPp plays into a call with play_pcap_audio: the monitoring legs of
the local stack play it to the supervisor.

usage: make_tone_pcap.py <out.pcap> [seconds=10] [frequency=440]

Needs GStreamer's Python bindings with opusenc and rtpopuspay (the system's python3).
"""

import struct
import sys

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402


def rtp_packets(seconds, frequency):
    Gst.init(None)
    pipeline = Gst.parse_launch(
        "audiotestsrc name=src wave=sine is-live=false samplesperbuffer=960 ! "
        "audio/x-raw,rate=48000,channels=1 ! opusenc frame-size=20 bitrate=32000 ! "
        "rtpopuspay pt=96 ! appsink name=out sync=false emit-signals=false")
    src = pipeline.get_by_name("src")
    src.set_property("freq", float(frequency))
    src.set_property("num-buffers", int(seconds * 50))
    sink = pipeline.get_by_name("out")
    pipeline.set_state(Gst.State.PLAYING)
    packets = []
    while True:
        sample = sink.emit("pull-sample")
        if sample is None:
            break
        buf = sample.get_buffer()
        ok, info = buf.map(Gst.MapFlags.READ)
        if ok:
            packets.append(bytes(info.data))
            buf.unmap(info)
    pipeline.set_state(Gst.State.NULL)
    return packets


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def frame(payload, src_port=40000, dst_port=40002):
    udp = struct.pack("!HHHH", src_port, dst_port, 8 + len(payload), 0) + payload
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0x4000, 64, 17, 0,
                     bytes([127, 0, 0, 1]), bytes([127, 0, 0, 1]))
    ip = ip[:10] + struct.pack("!H", checksum(ip)) + ip[12:]
    ethernet = b"\x00\x00\x00\x00\x00\x02" + b"\x00\x00\x00\x00\x00\x01" + b"\x08\x00"
    return ethernet + ip + udp


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    frequency = float(sys.argv[3]) if len(sys.argv) > 3 else 440.0
    packets = rtp_packets(seconds, frequency)
    if not packets:
        sys.exit("no packets were made")
    with open(out, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        for i, p in enumerate(packets):
            data = frame(p)
            micros = i * 20000
            f.write(struct.pack("<IIII", micros // 1000000, micros % 1000000, len(data), len(data)))
            f.write(data)


if __name__ == "__main__":
    main()
