#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// What Debug::Error throws outside a script call; what() is "Error: " and the message.
class DebugError : public std::runtime_error {
public:
    explicit DebugError(const std::string& text) : std::runtime_error(text) {}
};

// Reports broken invariants and misuse. Error never returns to its caller.
class Debug {
public:
    [[noreturn]] static void Error(const std::string& message);
    static void Assert(bool condition, const std::string& message = "Assert failed.");
    static void Stop(const std::string& message = "");
    // Errors raised so far in this process, counted before anything reacts to them.
    static int CountErrors();
};

}  // namespace engine
