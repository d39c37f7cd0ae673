// A room of brushes with a burst of particles, drawn through the OpenGL 2 back end into a
// 1024 x 768 window and checked by its pixels (the frame is saved as "brush-room.png"), and a
// face's own lightmap standing in for its material's.

#include "DataDir.h"
#include "GLTest.h"
#include "TestSupport.h"

#include "geometry/Brush.h"
#include "geometry/ConvexHull.h"
#include "geometry/Emitter.h"
#include "geometry/Face.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "graphics/Window.h"
#include "scene/Camera.h"
#include "scene/DirectionalLight.h"
#include "scene/World.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr int FrameWidth = 1024;
constexpr int FrameHeight = 768;
const std::vector<int> Sky = {51, 102, 153, 255};

class BrushRoomFrameTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        window = Window::Create("room", 0, 0, FrameWidth, FrameHeight, 0);
        ASSERT_NE(window, nullptr);
        context = Context::Create(window, 0);
        ASSERT_NE(context, nullptr);
        context->Enable();
        world = World::Create();
        camera = driver->CreateCamera(nullptr);
        camera->SetPosition(0, 3.2f, -3.5f);
        camera->AlignToVector(Vec3(0, -0.45f, 1));
        camera->clearcolor = Vec4(0.2f, 0.4f, 0.6f, 1);
        DirectionalLight::Create()->AlignToVector(Vec3(-1, -2, 1.5f));
        tile = Material::Load("Materials/tile2.mat");
        stone = Material::Load("Materials/stone2.mat");
        ASSERT_NE(tile, nullptr);
        ASSERT_NE(stone, nullptr);
    }

    void TearDown() override {
        world->Release();
        if (tile) tile->Release();
        if (stone) stone->Release();
        delete window;
    }

    // A floor, three walls and a round pillar; walls in stone, floor in tile, each face's
    // texture stretched over scale units.
    static void Stretch(Brush* brush, float scale) {
        for (Face* face : brush->hull->faces) face->SetMappingScale(scale, scale);
        // Texture coordinates follow the world, so the rows line up across brushes.
        brush->UpdateTexCoords();
    }

    void BuildRoom() {
        Brush* floor = Brush::Box(12, 0.5f, 12);
        floor->SetPosition(0, -0.25f, 2);
        floor->SetMaterial(tile);
        struct Wall {
            Vec3 size, position;
        };
        const Wall walls[] = {{{12, 5, 0.5f}, {0, 2.5f, 8.25f}},
                              {{0.5f, 5, 12}, {-6.25f, 2.5f, 2}},
                              {{0.5f, 5, 12}, {6.25f, 2.5f, 2}}};
        for (const Wall& wall : walls) {
            Brush* brush = Brush::Box(wall.size.x, wall.size.y, wall.size.z);
            brush->SetPosition(wall.position);
            brush->SetMaterial(stone);
            Stretch(brush, 3);
        }
        Brush* pillar = Brush::Cylinder(1.2f, 4, 1.2f, 12);
        pillar->SetPosition(-3, 2, 5);
        pillar->SetMaterial(stone);
        Stretch(pillar, 3);
        Stretch(floor, 4);
    }

    // A burst: every particle released at once from one point, thrown up and falling back.
    Emitter* BuildBurst() {
        std::srand(3);
        Emitter* burst = Emitter::Create(400);
        burst->SetPosition(1, 0.5f, 4);
        burst->SetEmissionVolume(0.2f, 0.2f, 0.2f);
        burst->SetDuration(2000);
        burst->SetReleaseQuantity(400);
        burst->SetVelocity(0, 3.5f, 0, 0);
        burst->SetVelocity(6, 3, 6, 1);
        burst->SetAcceleration(0, -6, 0);
        burst->SetParticleColor(1, 0.85f, 0.2f, 1, 0);
        burst->SetParticleColor(1, 0.1f, 0, 1, 1);
        burst->SetMaxScale(2.5f);
        return burst;
    }

    std::vector<unsigned char> Render() {
        world->Render();
        return test::ReadPixels(context);
    }

    std::vector<int> Pixel(const std::vector<unsigned char>& pixels, int x, int y) {
        return test::PixelAt(pixels, FrameWidth, x, y);
    }

    test::InDataDir indata;
    Window* window = nullptr;
    Context* context = nullptr;
    World* world = nullptr;
    Camera* camera = nullptr;
    Material* tile = nullptr;
    Material* stone = nullptr;
};

TEST_F(BrushRoomFrameTest, RoomOfBrushesWithABurstOfParticles) {
    BuildRoom();
    Emitter* burst = BuildBurst();
    std::vector<unsigned char> frame;
    // The default material sorts, so each render steps the burst twice: 24 renders is
    // four fifths of a second.
    for (int i = 0; i < 24; ++i) frame = Render();
    test::SaveFrame("brush-room", FrameWidth, FrameHeight, frame);
    EXPECT_GT(burst->livecount, 350);

    // The room: the sky shows above the walls only; floor and walls show their textures.
    EXPECT_EQ(Pixel(frame, 512, 4), Sky);
    std::set<int> floorshades, wallshades;
    for (int x = 300; x < 700; x += 3) {
        std::vector<int> f = Pixel(frame, x, 700);
        std::vector<int> w = Pixel(frame, x, 250);
        EXPECT_NE(f, Sky);
        EXPECT_NE(w, Sky);
        floorshades.insert(f[0] * 65536 + f[1] * 256 + f[2]);
        wallshades.insert(w[0] * 65536 + w[1] * 256 + w[2]);
    }
    EXPECT_GT(floorshades.size(), 20u);
    EXPECT_GT(wallshades.size(), 20u);
    // The side walls close the room in: their inner faces fill both edges of the frame.
    EXPECT_NE(Pixel(frame, 5, 400), Sky);
    EXPECT_NE(Pixel(frame, FrameWidth - 5, 400), Sky);

    // The particles: the same view without them differs around the burst, in warm colours.
    burst->Hide();
    std::vector<unsigned char> bare = Render();
    const Vec3 centre = camera->Project(burst->GetPosition(true) + Vec3(0, 1, 0));
    int changed = 0, warm = 0, far = 0;
    for (int y = 0; y < FrameHeight; ++y) {
        for (int x = 0; x < FrameWidth; ++x) {
            std::vector<int> a = Pixel(frame, x, y), b = Pixel(bare, x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 24) continue;
            ++changed;
            if (a[0] - b[0] > a[2] - b[2]) ++warm;
            if (std::abs(x - centre.x) > 400 || std::abs(y - centre.y) > 350) ++far;
        }
    }
    EXPECT_GT(changed, 3000);
    EXPECT_GT(warm, changed * 9 / 10);
    EXPECT_LT(far, changed / 50);
}

// A texture of one pixel in the colour given.
Texture* Plain(unsigned char r, unsigned char g, unsigned char b) {
    Texture* texture = Texture::Create(1, 1);
    const unsigned char pixel[4] = {r, g, b, 255};
    texture->SetPixels(pixel);
    return texture;
}

using LightmapDrawTest = test::GLTest;

TEST_F(LightmapDrawTest, AFaceLightmapStandsInForTheMaterialsForItsDraw) {
    World* world = World::Create();
    Camera* camera = driver->CreateCamera(nullptr);
    camera->SetPosition(0, 0, -4);
    // The material shows whatever texture sits in the lightmap slot.
    Shader* shader = Shader::Create();
    shader->SetSource("#version 120\nuniform mat4 projectioncameramatrix;\nuniform mat4 entitymatrix;\n"
                      "attribute vec3 vertex_position;\nvoid main() { mat4 m = entitymatrix;\n"
                      "m[0][3] = 0.0; m[1][3] = 0.0; m[2][3] = 0.0; m[3][3] = 1.0;\n"
                      "gl_Position = projectioncameramatrix * (m * vec4(vertex_position, 1.0)); }",
                      Shader::Vertex);
    shader->SetSource("#version 120\nuniform sampler2D texture3;\n"
                      "void main() { gl_FragColor = texture2D(texture3, vec2(0.5)); }",
                      Shader::Pixel);
    ASSERT_TRUE(shader->Compile(Shader::Vertex) && shader->Compile(Shader::Pixel) && shader->Link());
    Material* material = Material::Create();
    material->SetShader(shader);
    shader->Release();
    Texture* green = Plain(0, 255, 0);
    Texture* red = Plain(255, 0, 0);
    material->SetTexture(green, Texture::Lightmap);

    Brush* box = Brush::Box(2, 2, 2);
    box->SetMaterial(material);
    for (Face* face : box->hull->faces) face->SetLightmap(red);
    const int references[2] = {green->GetRefCount(), red->GetRefCount()};

    world->Render();
    std::vector<unsigned char> lit = test::ReadPixels(context);
    EXPECT_EQ(test::PixelAt(lit, Width, Width / 2, Height / 2), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(material->GetTexture(Texture::Lightmap), green) << "the material's own comes back";
    EXPECT_EQ(green->GetRefCount(), references[0]);
    EXPECT_EQ(red->GetRefCount(), references[1]);

    // With the camera's lightmap setting off, the material's own shows.
    camera->SetLightmapMode(0);
    world->Render();
    std::vector<unsigned char> plain = test::ReadPixels(context);
    EXPECT_EQ(test::PixelAt(plain, Width, Width / 2, Height / 2), (std::vector<int>{0, 255, 0, 255}));

    world->Release();
    material->Release();
    green->Release();
    red->Release();
}

}  // namespace
}  // namespace engine
