#pragma once

namespace engine {

// Collision types of bodies and the responses of the driver's table. Trigger is both a type
// and a response; Collide and Prop share the value 1.
struct Collision {
    // Responses.
    static constexpr int None = 0;
    static constexpr int Collide = 1;
    // Types.
    static constexpr int Prop = 1;
    static constexpr int Scene = 2;
    static constexpr int Character = 3;
    static constexpr int Trigger = 4;
    static constexpr int Debris = 5;

    // Types index the response table, so every type from outside is checked against this.
    static constexpr int MaxTypes = 100;
    static bool IsValidType(int type) { return type >= 0 && type < MaxTypes; }
};

}  // namespace engine
