#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: one well-formed exchange per
operation of each family, a few request streams for the simulated line, and
a few answers arriving over the transport's line in virtual time.
Run from anywhere; the files go to fuzz/corpus/<target>/."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def rt40(start, address, command, data=()):
    frame = [start, 0, address, command, *data, 0]
    frame[1] = len(frame) - 1
    frame[-1] = sum(frame[1:-1]) % 256
    return bytes(frame)


def zlt(source, code, data=(), request=False):
    frame = [0xA1, source if request else 0xAF, 0, 0xAF if request else source,
             0x00 if request else 0x01, code >> 8, code & 0xFF, *data, 0]
    frame[2] = len(frame) - 4
    frame[-1] = sum(frame[3:-1]) % 256
    return bytes(frame)


def exchange(operation, address, *answers):
    # Operation, address, then per command: the line's result (0 = answered),
    # the answer's length and the answer.
    out = bytes([operation, address])
    for answer in answers:
        out += bytes([0, len(answer)]) + answer
    return out


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# The operations in the fuzz target's order: angle X, angle Y, temperatures,
# get address, set address, get zero mode, set zero mode, speed, filter,
# save, factory settings.
rt40_answers = {
    "angle_x": exchange(0, 1, rt40(0x77, 1, 0x01, (0x10, 0x12, 0x34, 0x56))),
    "angle_y": exchange(1, 1, rt40(0x77, 1, 0x02, (0x00, 0x05, 0x00, 0x25))),
    "temperatures": exchange(2, 1, rt40(0x68, 1, 0x23, (0x41, 0xC8, 0, 0, 0xC0, 0x60, 0, 0))),
    "get_address": exchange(3, 0, rt40(0x77, 7, 0x1F)),
    "set_address": exchange(4, 1, rt40(0x77, 1, 0x0F, (0x00,))),
    "get_zero_mode": exchange(5, 1, rt40(0x77, 1, 0x0D, (0xFF,))),
    "set_zero_mode": exchange(6, 1, rt40(0x77, 1, 0x05, (0x00,))),
    "speed": exchange(7, 1, rt40(0x77, 1, 0x0B, (0x00,))),
    "save": exchange(9, 1, rt40(0x77, 1, 0x0A, (0x00,))),
    "factory": exchange(10, 1, rt40(0x77, 1, 0x0E, (0x00,))),
}
for name, data in rt40_answers.items():
    write("fuzz_rt40_answer", name, data)

zlt_answers = {
    "angle_x": exchange(0, 1, zlt(1, 0x0004, (0x03, 0x00, 0x00, 0x30, 0x39))),
    "angle_y": exchange(1, 1, zlt(1, 0x0005, (0x04, 0xFF, 0xFF, 0xCF, 0xC7))),
    "temperatures": exchange(2, 1, zlt(1, 0x000B, (72,))),
    "get_address": exchange(3, 0, zlt(1, 0x0002)),
    "set_address": exchange(4, 1, zlt(1, 0x0001, (0x00,))),
    "speed": exchange(7, 1, zlt(0, 0x0003, (0x00,))),
    "filter": exchange(8, 10, zlt(10, 0x000A, (0x00,))),
}
for name, data in zlt_answers.items():
    write("fuzz_zlt_answer", name, data)


def chunks(stream, size=7, gap=0):
    # The stream cut into chunks of at most size bytes, gap (0..3) 20 ms
    # steps before each.
    out = b""
    for at in range(0, len(stream), size):
        piece = stream[at:at + size]
        out += bytes([(gap << 5) | len(piece)]) + piece
    return out


rt40_request = rt40(0x77, 1, 0x01)
zlt_request = zlt(1, 0x0004, request=True)
write("fuzz_linesim_request", "rt40", chunks(rt40_request))
write("fuzz_linesim_request", "zlt", chunks(zlt_request))
write("fuzz_linesim_request", "garbage_between", chunks(b"\x00\x77\xff" + rt40_request + b"\x13" + zlt_request))
write("fuzz_linesim_request", "split_by_gap", chunks(rt40_request, 3, 0) + chunks(zlt_request, 4, 3))


def line_script(len_pos, len_rest, chunks, delay_ms=100, timeout_ms=800, exchanges=2, request=5,
                speed=0, late_answer_wait=True):
    # The settings (see fuzz_transport_read.cpp), then per chunk: the gap
    # before it in 4 ms steps, its bytes, and whether the device goes away
    # right after it.
    out = bytes([len_pos + 1, len_rest & 0xFF, (delay_ms - 5) // 4, timeout_ms // 8,
                 speed | (0 if late_answer_wait else 4) | (exchanges - 1) << 3, request])
    for gap_ms, data, gone in chunks:
        out += bytes([len(data) | 1 << 5 | (0x80 if gone else 0), gap_ms // 4]) + data
    return out


first_answer = rt40(0x77, 1, 0x01, (0x10, 0x12, 0x34, 0x56))
second_answer = zlt(1, 0x0004, (0x03, 0x00, 0x00, 0x30, 0x39))
write("fuzz_transport_read", "rt40_whole",
      line_script(1, -1, [(20, first_answer, False), (400, first_answer, False)]))
write("fuzz_transport_read", "zlt_split",
      line_script(2, 1, [(120, second_answer[:2], False), (20, second_answer[2:6], False),
                         (40, second_answer[6:], False)], speed=2))
write("fuzz_transport_read", "gap_in_rest",
      line_script(1, -1, [(120, first_answer[:4], False), (60, first_answer[4:], False)]))
write("fuzz_transport_read", "too_long",
      line_script(1, -1, [(8, bytes([0x77, 0xFF]) + bytes(range(29)), False), (0, bytes(range(31)), False),
                          (0, bytes(2), False), (0, first_answer, False)]))
write("fuzz_transport_read", "gone_in_mid_answer",
      line_script(1, -1, [(20, first_answer[:3], True)], timeout_ms=0))
write("fuzz_transport_read", "silence_then_late",
      line_script(1, -1, [(1000, first_answer, False)], delay_ms=50, timeout_ms=200, exchanges=3))
