#pragma once

#include <cstring>

namespace engine {

// Writes that leave memory alone where it already holds the value, to the bit. A cache line that
// was only read is dropped when it leaves the cache; one that was written to, even with the
// values it had, goes back to memory. Thousands of entities moving each frame keep most of their
// rotations, scales and box sizes, and writing those back is a good part of the frame's traffic.
class QuietStore {
public:
    QuietStore() = delete;

    // Count floats from values to to, unless to already holds every one of them.
    template <int Count>
    static void Floats(float* to, const float* values) {
        if (std::memcmp(to, values, Count * sizeof(float)) != 0) {
            std::memcpy(to, values, Count * sizeof(float));
        }
    }
    template <typename T>
    static void Value(T& to, const T& value) {
        if (std::memcmp(&to, &value, sizeof(T)) != 0) to = value;
    }
};

}  // namespace engine
