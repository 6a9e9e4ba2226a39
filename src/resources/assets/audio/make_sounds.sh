#!/usr/bin/env bash
# Makes the two packaged sounds from plain tones (needs sox and lame). The MP3s
# are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Notification: a short two-note chime that fades out.
sox -n -r 22050 -c 1 "$tmp/a.wav" synth 0.18 sine 1318.5 fade q 0.005 0.18 0.12 vol 0.6
sox -n -r 22050 -c 1 "$tmp/b.wav" synth 0.42 sine 1760 fade q 0.005 0.42 0.35 vol 0.6
sox "$tmp/a.wav" "$tmp/b.wav" "$tmp/ding.wav"

# Ringtone: one ring cycle (two 0.4 s bursts of 440+480 Hz, then silence); the
# inbound-call ringing loops it.
sox -n -r 22050 -c 1 "$tmp/burst.wav" synth 0.4 sine 440 synth 0.4 sine mix 480 fade q 0.01 0.4 0.01 vol 0.5
sox -n -r 22050 -c 1 "$tmp/gap.wav" trim 0 0.2
sox -n -r 22050 -c 1 "$tmp/rest.wav" trim 0 1.6
sox "$tmp/burst.wav" "$tmp/gap.wav" "$tmp/burst.wav" "$tmp/rest.wav" "$tmp/ringtone.wav"

lame --quiet -m m -b 32 "$tmp/ding.wav" ding.mp3
lame --quiet -m m -b 32 "$tmp/ringtone.wav" ringtone.mp3
