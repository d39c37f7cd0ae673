#include "math/Components.h"

#include "core/String.h"
#include "math/Math.h"
#include "math/Quat.h"

#include <charconv>
#include <clocale>
#include <cstdlib>

namespace engine {

int Components::Parse(const std::string& text, double* out, int count) {
    std::vector<std::string> parts = String::Split(text, ",");
    int n = static_cast<int>(parts.size());
    if (n == 0) return 0;
    for (int c = 0; c < count; ++c) {
        out[c] = c < n ? Number(parts[c]) : out[c - 1];
    }
    return n;
}

double Components::Number(const std::string& text) {
    // A host or a script (os.setlocale) may have set a locale whose decimal point is a comma.
    static locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, classic);
}

std::string Components::Debug(const double* values, int count) {
    std::string text = "_{";
    for (int c = 0; c < count; ++c) {
        if (c > 0) text += ",";
        text += String::FromNumber(values[c]);
    }
    return text + "}";
}

std::string Components::Format(const double* values, int count, const char* separator) {
    std::string text;
    char number[512];
    for (int c = 0; c < count; ++c) {
        if (c > 0) text += separator;
        // The same digits as "%f", without the locale's decimal point.
        auto end =
            std::to_chars(number, number + sizeof number, values[c], std::chars_format::fixed, 6);
        text.append(number, end.ptr);
    }
    return text;
}

void Components::Euler(const Quat& q, bool poles, float& pitch, float& yaw, float& roll) {
    auto f = [](double value) { return static_cast<float>(value); };
    double qx = q.x, qy = q.y, qz = q.z, qw = q.w;
    double xx = f(qx * qx), yy = f(qy * qy), zz = f(qz * qz);
    pitch = -Math::ASin(Math::Clamp(f(2 * (qy * qz + qx * qw)), -1.0f, 1.0f));
    // Every entity placed from a matrix comes through here: the pole limit is worked out once.
    static const float pole = Math::ASin(0.9999f);
    if (poles && Math::Abs(pitch) > pole) {
        yaw = -Math::ATan2(f(2 * (qx * qz + qy * qw)), f(1 - 2 * (yy + zz)));
        roll = 0.0f;
        return;
    }
    yaw = -Math::ATan2(f(2 * (qy * qw - qx * qz)), f(1 - 2 * xx - 2 * yy));
    roll = -Math::ATan2(f(2 * (qz * qw - qx * qy)), f(1 - 2 * xx - 2 * zz));
}

}  // namespace engine
