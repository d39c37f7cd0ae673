#pragma once

#include <string>

namespace engine {

// Scalar helpers; every angle is in degrees.
class Math {
public:
    // "0x" and eight lower-case hexadecimal digits of the value's 32 bits.
    static std::string Hex(int value);
};

}  // namespace engine
