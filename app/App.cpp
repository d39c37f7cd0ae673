/*
 * Builds the demonstration's scene once in Start and runs one frame of it each time Loop is
 * called. Start creates the window, context, world and camera, then a ground slab and 27 unit
 * boxes with a shared material, each given a box collision shape. Loop reads the A and D keys to
 * push box3, advances time, updates and renders the world, then calls Sync. The models and
 * materials live in the file-scope pointers declared in App.h rather than in App.
 */
#include "App.h"

#include "Engine.h"

using namespace engine;

Material* material1 = nullptr;
Material* material2 = nullptr;
Model* ground = nullptr;
Model* box2 = nullptr;
Model* box3 = nullptr;
// Zero-initialised until Start fills all 25 slots.
Model* boxes[25] = {};

// Deletes only the world and the window; the file-scope models and materials are not touched here.
App::~App() {
    delete world;
    delete window;
}

bool App::Start() {
    // A 1024 x 768 window with a title bar, given position 0, 0.
    window = Window::Create("_3_Plovex", 0, 0, 1024, 768, Window::Titlebar);
    // The window layer says nothing when the system refuses a window (no display, no visual
    // with the pixel format the engine asks for), so the program says it before it ends.
    if (!window) {
        System::Print("Error: Failed to create window.");
        return false;
    }
    context = Context::Create(window, 0);
    if (!context) return false;
    world = World::Create();
    camera = Camera::Create(nullptr);
    if (!camera) return false;
    // Moves the camera to (0, 2, -15) from where it was created.
    camera->Move(0, 2, -15, false);

    material1 = Material::Load("Materials/tile2.mat", 0);
    ground = Model::Box(25, 1, 25, nullptr);
    ground->SetMaterial(material1, true);
    ground->SetPosition(0, -2, 0, false);
    Shape* shape = Shape::Box(0, 0, 0, 0, 0, 0, 25, 1, 25);
    ground->SetShape(shape);
    // Released after SetShape, as every shape in Start is; the ground gets no mass, unlike the
    // boxes.
    shape->Release();
    ground->SetFriction(0, 0);

    material2 = Material::Load("Materials/stone2.mat", 0);
    box2 = Model::Box(nullptr);
    box2->SetMaterial(material2, true);
    box2->SetPosition(0, 3, 0, false);
    shape = Shape::Box(0, 0, 0, 0, 0, 0, 1, 1, 1);
    box2->SetShape(shape);
    box2->SetMass(1);
    shape->Release();

    box3 = Model::Box(nullptr);
    box3->SetMaterial(material2, true);
    // box3, the box the A and D keys push, starts 1 below box2 and 0.2 to its side.
    box3->SetPosition(0.2f, 2, 0, false);
    shape = Shape::Box(0, 0, 0, 0, 0, 0, 1, 1, 1);
    box3->SetShape(shape);
    box3->SetMass(1);
    shape->Release();

    // One shape shared by the 25 boxes.
    shape = Shape::Box(0, 0, 0, 0, 0, 0, 1, 1, 1);
    for (int i = 0; i < 25; ++i) {
        boxes[i] = Model::Box(nullptr);
        boxes[i]->SetMaterial(material2, true);
        float z = Math::Rnd(-2, 2);
        // x and z are random in -2..2, and y = 2i + 5 puts the boxes 2 apart, from 5 for i = 0 up
        // to 53 for i = 24.
        float y = static_cast<float>(i * 2 + 5);
        float x = Math::Rnd(-2, 2);
        boxes[i]->SetPosition(x, y, z, false);
        boxes[i]->SetShape(shape);
        boxes[i]->SetMass(1);
        // Swept collision is turned on only for these 25 boxes, not for box2 or box3.
        boxes[i]->SetSweptCollisionMode(true);
    }
    // One release after all 25 SetShape calls for the one reference Shape::Box returned.
    shape->Release();
    return true;
}

bool App::Loop() {
    // A closed window makes Main's frame loop stop.
    if (window->Closed()) return false;
    // A pushes box3 with a force of 100 towards -x, D towards +x, once per key hit.
    if (window->KeyHit(Key::A)) box3->AddForce(-100, 0, 0, true);
    if (window->KeyHit(Key::D)) box3->AddForce(100, 0, 0, true);
    // Time, then the world's update, then rendering, then Sync, in that order each frame.
    Time::Update(60);
    world->Update();
    world->Render();
    context->Sync(false);
    return true;
}
