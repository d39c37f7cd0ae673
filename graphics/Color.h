#pragma once

namespace engine {

// Colour kinds: which of an object's colours an operation means.
class Color {
public:
    static constexpr int Diffuse = 0;
    static constexpr int Specular = 1;
};

}  // namespace engine
