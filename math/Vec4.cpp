/*
 * Gives Vec4 its text, debug and display strings, its stream form and its ordering. Parsing and
 * formatting go through the Components helpers on a temporary double array.
 */
#include "math/Vec4.h"

#include "core/Stream.h"
#include "math/Components.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

#include <cmath>

namespace engine {

Vec4::Vec4(const Vec3& v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}

Vec4::Vec4(const std::string& text) {
    double c[4];
    // A parse that yields no components returns here and leaves all four at their default of zero.
    if (Components::Parse(text, c, 4) == 0) return;
    x = static_cast<float>(c[0]);
    y = static_cast<float>(c[1]);
    z = static_cast<float>(c[2]);
    w = static_cast<float>(c[3]);
}

std::string Vec4::GetClassName() { return "Vec4"; }

std::string Vec4::Debug() {
    double c[4] = {x, y, z, w};
    return Components::Debug(c, 4);
}

// Sixteen bytes, x first; Read must take them back in this same order.
void Vec4::Write(Stream* stream) {
    stream->WriteFloat(x);
    stream->WriteFloat(y);
    stream->WriteFloat(z);
    stream->WriteFloat(w);
}

void Vec4::Read(Stream* stream) {
    x = stream->ReadFloat();
    y = stream->ReadFloat();
    z = stream->ReadFloat();
    w = stream->ReadFloat();
}

Vec2 Vec4::xy() const { return Vec2(x, y); }

Vec3 Vec4::xyz() const { return Vec3(x, y, z); }

std::string Vec4::ToString() const {
    double c[4] = {x, y, z, w};
    return Components::Format(c, 4, ", ");
}

// Binding `*this` as a const reference makes the non-const member unusable for `self < v`, so the
// free operator is chosen and the call does not recurse.
bool Vec4::operator<(Vec4 v) {
    const Vec4& self = *this;
    return self < v;
}

bool operator<(const Vec4& a, const Vec4& b) {
    // For (1, 2, 0, 0) against (1, 3, 0, 0): x ties, y decides, true. Equal vectors run out the
    // loop and give false.
    for (int c = 0; c < 4; ++c) {
        if (a[c] < b[c]) return true;
        if (b[c] < a[c]) return false;
    }
    return false;
}

bool operator>(const Vec4& a, const Vec4& b) { return b < a; }

}  // namespace engine
