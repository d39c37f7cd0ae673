/*
 * Releases a glyph's bitmap when the glyph is destroyed, and copies a glyph field by field, giving
 * the copy a bitmap of its own to release.
 */
#include "graphics/Character.h"

#include "core/Bank.h"

namespace engine {

Character::~Character() {
    if (bitmap) bitmap->Release();
}

Character* Character::Copy() {
    auto* copy = new Character;
    copy->code = code;
    copy->bearingx = bearingx;
    copy->bearingy = bearingy;
    copy->width = width;
    copy->height = height;
    copy->advance = advance;
    copy->atlasx = atlasx;
    copy->atlasy = atlasy;
    copy->texcoords = texcoords;
    if (bitmap) copy->bitmap = bitmap->Copy();
    return copy;
}

}  // namespace engine
