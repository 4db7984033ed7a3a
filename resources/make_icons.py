#!/usr/bin/env python3
"""Draws the program's icons (a desk phone) and writes them as .ico files (32x32 and 16x16, 32-bit)."""
import struct, sys, os

def phone_mask(size):
    # A handset over a desk-phone body, drawn on a size x size grid; returns a set of (x, y).
    s = size / 32.0
    px = set()
    def rect(x0, y0, x1, y1):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                px.add((x, y))
    rect(4, 6, 28, 10)      # handset bar
    rect(3, 8, 9, 13)       # ear piece
    rect(23, 8, 29, 13)     # mouth piece
    rect(11, 12, 21, 16)    # cradle
    rect(5, 16, 27, 28)     # body
    return px

def keypad(size):
    s = size / 32.0
    keys = set()
    for r in range(3):
        for c in range(3):
            x0, y0 = 9 + c * 5, 18 + r * 3.3
            for y in range(int(y0 * s), int((y0 + 2) * s) or 1):
                for x in range(int(x0 * s), int((x0 + 3) * s)):
                    keys.add((x, y))
    return keys

def image(size, body, key):
    shape, keys = phone_mask(size), keypad(size)
    rows = []
    for y in range(size - 1, -1, -1):           # bottom-up rows
        row = b''
        for x in range(size):
            if (x, y) in keys:
                b, g, r = key
                row += bytes((b, g, r, 255))
            elif (x, y) in shape:
                b, g, r = body
                row += bytes((b, g, r, 255))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(row)
    xor = b''.join(rows)
    and_row = ((size + 31) // 32) * 4
    andmask = b''.join(
        bytes(
            sum((0 if (x, y) in shape else 1) << (7 - b) for b, x in enumerate(range(byte * 8, byte * 8 + 8)) if x < size)
            for byte in range(and_row))
        for y in range(size - 1, -1, -1))
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(xor) + len(andmask), 0, 0, 0, 0)
    return header + xor + andmask

def ico(path, body, key):
    imgs = [image(32, body, key), image(16, body, key)]
    out = struct.pack('<HHH', 0, 1, len(imgs))
    offset = 6 + 16 * len(imgs)
    for size, data in zip((32, 16), imgs):
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(imgs))

here = os.path.dirname(os.path.abspath(__file__))
ico(os.path.join(here, 'app.ico'), (180, 90, 30), (250, 250, 250))       # blue phone
ico(os.path.join(here, 'ready.ico'), (40, 160, 40), (250, 250, 250))     # green: hardware ready
ico(os.path.join(here, 'nohw.ico'), (130, 130, 130), (60, 60, 200))      # grey with red keys: no hardware
