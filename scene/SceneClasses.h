#pragma once

namespace engine {

// Tells the object factory how each entity class is made, so that streams can name them.
// Every World runs it on creation; a class that joins the scene adds its line here.
class SceneClasses {
public:
    // Registers once, however often it is called.
    static void Register();
};

}  // namespace engine
