/*
 * Checks that a skinned model file loaded twice yields one shared Surface, yet each Model is drawn
 * in its own animation pose within a single batch. It also checks that the processor's skinned
 * positions for that surface, drawn as a plain mesh, give the same pixels as the skinned draw. A
 * second test draws a model without a skeleton that holds the same surface before the posed one,
 * and checks that the posed instance still shows its animated pose. The fixture builds a world, a
 * camera at z = -5 that clears to full blue, and a diffuse material with a 1 x 1 white texture
 * that every surface uses. Each render is read back from the context and saved under a name.
 */
#include "core/Bank.h"
#include "geometry/Bone.h"
#include "geometry/Model.h"
#include "geometry/Surface.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "graphics/VertexArray.h"
#include "scene/Camera.h"
#include "scene/World.h"

#include "DataDir.h"
#include "GLTest.h"
#include "ModelFileWriter.h"

using namespace engine;
using W = engine::test::ModelFileWriter;

namespace {

// A square of side 2 facing the camera from both sides, every vertex bound to bone 0, whose
// one animation moves it from the origin to x = 6 over two keys.
std::string SkinnedSquareFile() {
    const std::vector<float> positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const std::vector<float> normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    // Sixteen bytes are four influences for each of the four vertices; every bone index is 0.
    const std::vector<unsigned char> bones(16, 0);
    // Only the first weight of each vertex is 255, so bone 0 alone moves every vertex.
    const std::vector<unsigned char> weights = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    // The last two triangles repeat the first two with the winding reversed, which is what makes
    // the square visible from both sides.
    const std::vector<unsigned short> indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    return W::Write(W::Header({W::Node(W::Identity, {
        W::Surface({W::Floats(1, 3, positions), W::Floats(2, 3, normals), W::Bytes(7, bones),
                    W::Bytes(8, weights), W::Indices16(indices)}),
        W::BoneNode(W::Identity, 0, {W::Animation({W::Translation(0, 0, 0), W::Translation(6, 0, 0)})})})}));
}

class SkinnedDrawTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        world = World::Create();
        camera = driver->CreateCamera(nullptr);
        ASSERT_NE(camera, nullptr);
        camera->SetPosition(0, 0, -5);
        // A full-blue background is what Lit measures pixels against.
        camera->clearcolor = Vec4(0, 0, 1, 1);
        material = Material::Create();
        Shader* shader = Shader::Load("Shaders/Model/diffuse.shader");
        ASSERT_NE(shader, nullptr);
        material->SetShader(shader);
        shader->Release();
        Texture* texture = Texture::Create(1, 1);
        const unsigned char white[4] = {255, 255, 255, 255};
        texture->SetPixels(white);
        material->SetTexture(texture);
        texture->Release();
    }

    void TearDown() override {
        material->Release();
        world->Release();
    }

    std::vector<unsigned char> Render(const std::string& name) {
        // Draws the whole world and reads back the context; the saved frame under the name is kept
        // for inspection.
        world->Render();
        std::vector<unsigned char> pixels = test::ReadPixels(context);
        test::SaveFrame(name, Width, Height, pixels);
        return pixels;
    }

    bool Lit(const std::vector<unsigned char>& pixels, int x, int y) {
        // The clear colour has blue at 255, so a pixel counts as lit only if something drawn over
        // it brings blue below half.
        return test::PixelAt(pixels, Width, x, y)[2] < 128;
    }

    test::InDataDir indata;
    test::TempDir dir;
    World* world = nullptr;
    Camera* camera = nullptr;
    Material* material = nullptr;
};

}  // namespace

TEST_F(SkinnedDrawTest, EachInstanceIsDrawnInItsOwnPose) {
    ASSERT_TRUE(W::Save(dir.File("square.mdl"), SkinnedSquareFile()));
    Model* left = Model::Load(dir.File("square.mdl"));
    Model* right = Model::Load(dir.File("square.mdl"));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    Surface* surface = left->GetSurface(0);
    // Both loads share one Surface, so each model's pose has to come from its own skeleton and not
    // from the surface.
    ASSERT_EQ(surface, right->GetSurface(0));
    surface->SetMaterial(material);
    left->SetPosition(-3, 0, 0);
    // Halfway between the keys: the bone, and the square with it, at x = 3.
    right->SetAnimationFrame(0.5);
    // Frame 0.5 lies halfway between translations 0 and 6, which puts the bone at 3.
    EXPECT_EQ(right->GetBone(0)->GetPosition(), Vec3(3, 0, 0));
    // At frame 0 the left bone sits at the origin, so its square stays centred on the model
    // position of x = -3.
    left->SetAnimationFrame(0);

    const std::vector<unsigned char> frame = Render("skinned-instances");
    // One batch draws both instances, each skinned by its own skeleton.
    EXPECT_EQ(camera->batchesdrawn, 1);
    EXPECT_EQ(camera->instancesdrawn, 2);
    const int cx = Width / 2, cy = Height / 2;
    // Neither square is at the origin, so the centre must show the clear colour.
    EXPECT_FALSE(Lit(frame, cx, cy)) << "the bind pose at the origin is not drawn";
    // Projects world x = 3 seen from 5 units away to a pixel offset; with a Width of 640 this is
    // 320 * 0.75 * 3 / 5 = 144 pixels.
    const int offset = static_cast<int>(Width / 2 * 0.75f * 3 / 5);
    EXPECT_TRUE(Lit(frame, cx - offset, cy)) << "left square";
    EXPECT_TRUE(Lit(frame, cx + offset, cy)) << "right square";

    // The processor's skinning of the right instance, drawn as a plain surface in the same
    // place, gives the same pixels.
    left->Hide();
    const std::vector<unsigned char> skinned = Render("skinned-right");
    // PeekFloat takes byte offsets, so 0, 4 and 8 read the x, y and z of the first skinned vertex.
    const Vec3 corner(surface->skinnedpositions->data->PeekFloat(0), surface->skinnedpositions->data->PeekFloat(4),
                      surface->skinnedpositions->data->PeekFloat(8));
    // The bind corner (-1, -1, 0) moved by the bone's 3 along x.
    EXPECT_EQ(corner, Vec3(2, -1, 0));
    right->Hide();
    Model* plain = Model::Create();
    Surface* copy = plain->AddSurface();
    // Copies the four skinned positions, with the -z normal that every vertex in the file has.
    for (int v = 0; v < 4; ++v) {
        const float* p = reinterpret_cast<const float*>(surface->skinnedpositions->data->GetData()) + v * 3;
        copy->AddVertex(Vec3(p[0], p[1], p[2]), Vec3(0, 0, -1));
    }
    // Copies the index list as it is, so both windings are kept.
    for (int n = 0; n < surface->CountIndices(); ++n) copy->AddIndice(surface->GetIndice(n));
    copy->SetMaterial(material);
    const std::vector<unsigned char> cpu = Render("skinned-cpu");
    EXPECT_TRUE(Lit(cpu, cx + offset, cy));
    int differing = 0;
    // Counts the bytes that differ by more than 2; small rounding differences between the two
    // paths are tolerated.
    for (size_t n = 0; n < cpu.size(); ++n) differing += std::abs(cpu[n] - skinned[n]) > 2 ? 1 : 0;
    EXPECT_EQ(differing, 0);
    plain->Release();
    left->Release();
    right->Release();
}

TEST_F(SkinnedDrawTest, AnInstanceSkinnedAfterOneWithoutASkeletonIsPosedInItsFirstFrame) {
    ASSERT_TRUE(W::Save(dir.File("square.mdl"), SkinnedSquareFile()));
    // A model without a skeleton, given the surface below: nothing to skin it by.
    Model* plain = Model::Create();
    Model* posed = Model::Load(dir.File("square.mdl"));
    ASSERT_NE(posed, nullptr);
    Surface* surface = posed->GetSurface(0);
    surface->AddRef();
    // The surface is pushed straight into the list rather than added through AddSurface; AddRef
    // counts plain as a second holder.
    plain->surfaces.push_back(surface);
    // Because the list was changed directly, both the local and the global bounds are recomputed
    // to include the new surface.
    plain->UpdateAABB(Entity::LocalAABB | Entity::GlobalAABB);
    ASSERT_EQ(surface, plain->GetSurface(0));
    ASSERT_EQ(plain->FindSkeletonRoot(), nullptr);
    // Nothing has skinned the surface yet, so it has no skinned position buffer.
    ASSERT_EQ(surface->skinnedpositions, nullptr);
    surface->SetMaterial(material);
    plain->SetPosition(-3, 0, 0);
    posed->SetAnimationFrame(0.5);

    // The walk meets the plain model first: the surface is enabled before anything skinned it.
    const std::vector<unsigned char> frame = Render("skinned-after-plain");
    ASSERT_EQ(camera->instancesdrawn, 2);
    const int cx = Width / 2, cy = Height / 2;
    const int offset = static_cast<int>(Width / 2 * 0.75f * 3 / 5);
    // Plain has no skeleton, so its copy is drawn at its bind pose around x = -3.
    EXPECT_TRUE(Lit(frame, cx - offset, cy)) << "the plain instance, in the bind pose";
    EXPECT_TRUE(Lit(frame, cx + offset, cy)) << "the posed instance, at x = 3";
    // Only the plain instance could cover the centre, and it sits 3 units to the left.
    EXPECT_FALSE(Lit(frame, cx, cy)) << "the posed instance is not in its bind pose";
    plain->Release();
    posed->Release();
}
