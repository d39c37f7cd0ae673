#include "math/Math.h"

#include <cstdio>

namespace engine {

std::string Math::Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned int>(value));
    return text;
}

}  // namespace engine
