#!/usr/bin/env python3
"""Draws the texture images as PAM files: floor tiles, stone blocks and the particle dot."""
import random
import sys


def write_pam(path, size, pixel):
    with open(path, "wb") as out:
        out.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                  % (size, size))
        for y in range(size):
            for x in range(size):
                out.write(bytes(pixel(x, y)))


def tile(x, y):
    # Four by four tiles of 16 pixels with a one-pixel grout line, two tones in a checker.
    if x % 16 == 0 or y % 16 == 0:
        return (70, 62, 55, 255)
    light = ((x // 16) + (y // 16)) % 2 == 0
    base = (205, 190, 160) if light else (170, 120, 90)
    shade = random.randint(-6, 6)
    return tuple(max(0, min(255, c + shade)) for c in base) + (255,)


def stone(x, y):
    # Rows of blocks 32 wide and 16 high, every other row shifted by half a block.
    row = y // 16
    shifted = (x + (16 if row % 2 else 0)) % 32
    if y % 16 == 0 or shifted == 0:
        return (45, 45, 50, 255)
    grey = 120 + random.randint(-18, 18) + ((row * 7 + (x + 16 * (row % 2)) // 32 * 13) % 25)
    return (grey, grey, grey + 6, 255)


def dot(x, y):
    # A white disc that fades to transparent at its rim, for particles.
    dx, dy = (x - 31.5) / 31.5, (y - 31.5) / 31.5
    fade = max(0.0, 1.0 - (dx * dx + dy * dy) ** 0.5)
    return (255, 255, 255, int(round(255 * fade * fade)))


def main():
    random.seed(2)
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    write_pam(folder + "/tile2.pam", 64, tile)
    write_pam(folder + "/stone2.pam", 64, stone)
    write_pam(folder + "/particle.pam", 64, dot)


if __name__ == "__main__":
    main()
