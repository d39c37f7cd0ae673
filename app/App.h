#pragma once

namespace engine {
class Camera;
class Material;
class Model;
class Context;
class World;
class Window;
}  // namespace engine

// The demonstration: a window, a world with a camera, a ground slab and 27 falling boxes,
// one of which the A and D keys push sideways.
class App {
public:
    virtual ~App();
    // Builds the scene; true once it stands.
    virtual bool Start();
    // Runs one frame; false once the window has been closed.
    virtual bool Loop();

    engine::Window* window = nullptr;
    engine::Context* context = nullptr;
    engine::World* world = nullptr;
    engine::Camera* camera = nullptr;
};

// The demonstration's scene, kept by the program for its whole run.
extern engine::Material* material1;
extern engine::Material* material2;
extern engine::Model* ground;
extern engine::Model* box2;
extern engine::Model* box3;
extern engine::Model* boxes[25];
