#!/usr/bin/env python3
"""Writes the example sounds of the demo tree (run from any folder).

"sounds/engine_hum.wav" is a short 16-bit stereo WAV sound (a hum that
drifts between the two channels), which the converter turns into an engine
sound file (tsb). "sounds/click.tsb" is an engine sound file in the plain
binary property-file form (8-bit mono), which the converter re-saves
compressed.
"""
import math
import os
import struct

from make_exporter_geometry import name_hash

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "content", "sounds")


def wav(path, rate, frames):
    """16-bit stereo PCM; frames are (left, right) pairs in [-1, 1]."""
    pcm = b"".join(struct.pack("<hh", int(l * 32767), int(r * 32767)) for l, r in frames)
    fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4, 4, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(pcm)) + pcm
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def value_record(type_id, member, value):
    size = 32 + len(value)
    padded = (size + 7) // 8 * 8
    return struct.pack("<QQQQ", type_id, name_hash(member), size, padded) + value + b"\x00" * (padded - size)


def container(type_id, key, children):
    return struct.pack("<QQQQ", type_id, key, 32 + len(children), 32) + children


def sound_file(path, fmt, frequency, samples):
    """A jxsoundeffect_data in the binary property-file form."""
    text = fmt.encode()
    text_bytes = struct.pack("<Q", len(text)) + text + b"\x00" * (-len(text) % 8)
    members = (value_record(name_hash("string8u"), "format", text_bytes)
               + value_record(0xB8EAAC75A0647F08, "frequency", struct.pack("<f", frequency))  # float32
               + value_record(0x020202020256769E, "data", samples))  # list of uint8
    type_id = name_hash("jxsoundeffect_data")
    root_key = 0xEC5F6D20CB86E3C3
    data = container(type_id, root_key, container(type_id, name_hash("object"), members))
    with open(path, "wb") as f:
        f.write(data)


def main():
    os.makedirs(HERE, exist_ok=True)
    rate = 11025
    count = rate // 4
    frames = []
    for i in range(count):
        t = i / rate
        tone = 0.4 * math.sin(2 * math.pi * 110 * t) + 0.1 * math.sin(2 * math.pi * 220 * t)
        pan = 0.5 + 0.5 * math.sin(2 * math.pi * 2 * t)
        fade = min(1.0, i / 200, (count - i) / 200)
        frames.append((tone * (1 - pan) * fade, tone * pan * fade))
    wav(os.path.join(HERE, "engine_hum.wav"), rate, frames)

    click = bytes(128 + int(100 * math.exp(-i / 40) * math.sin(i * 0.9)) for i in range(4000))
    sound_file(os.path.join(HERE, "click.tsb"), "mono8", 8000.0, click)


if __name__ == "__main__":
    main()
