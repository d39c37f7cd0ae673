#pragma once

#include <string>

namespace engine {

class Quat;

// What the value types share: the Euler extraction from a quaternion, and the text forms of
// the vectors (parsing "x,y,z", the "_{x,y,z}" debug text, the "%f, %f, %f" display text).
// Their numbers are read and written with a point whatever locale the process runs in.
class Components {
public:
    // Splits on "," and reads each part with Number into out[0..count). A component without a
    // part repeats the one before it; with no part at all nothing is written. Returns the
    // number of parts.
    static int Parse(const std::string& text, double* out, int count);
    // atof as the C locale reads it.
    static double Number(const std::string& text);
    static std::string Debug(const double* values, int count);
    // Each value as "%f" gives it in the C locale.
    static std::string Format(const double* values, int count, const char* separator);
    // Pitch, yaw and roll of q in the quaternion convention. With poles set, a pitch beyond
    // about 89.19 degrees puts the whole turn into yaw, since yaw and roll blur there.
    static void Euler(const Quat& q, bool poles, float& pitch, float& yaw, float& roll);
};

}  // namespace engine
