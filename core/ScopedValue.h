#pragma once

namespace engine {

// Sets a variable for the length of a scope and gives it back its old value however the scope
// ends: an engine error thrown through it, or a script's error leaving by the guard.
template <typename T>
class ScopedValue {
public:
    ScopedValue(T& slot, T value) : slot(slot), saved(slot) { slot = value; }
    ~ScopedValue() { slot = saved; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& slot;
    T saved;
};

}  // namespace engine
