#pragma once

#include "math/Vec4.h"

namespace engine {

class Bank;

// One rendered glyph of a font: its metrics in pixels, its place in the font's atlas and its
// coverage bitmap.
class Character {
public:
    Character() = default;
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;
    virtual ~Character();

    // All fields, with the bitmap copied into a bank of its own.
    virtual Character* Copy();

    // A signed char widened to int.
    int code = 0;
    // From the pen to the bitmap's left edge.
    int bearingx = 0;
    // From the baseline up to the bitmap's top edge.
    int bearingy = 0;
    int width = 0;
    int height = 0;
    int advance = 0;
    int atlasx = 0;
    int atlasy = 0;
    // Left, top, right and bottom of the bitmap in the atlas, as fractions of its side.
    Vec4 texcoords;
    // Coverage bytes row by row, top row first; three per pixel for sub-pixel fonts.
    Bank* bitmap = nullptr;
};

}  // namespace engine
