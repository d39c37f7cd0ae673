// A textured, coloured triangle drawn with a material and the engine's textured shader.

#include "DataDir.h"
#include "GLTest.h"
#include "TestSupport.h"

#include "core/Bank.h"
#include "core/FileSystem.h"
#include "graphics/Buffer.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "graphics/VertexArray.h"
#include "graphics/opengl2/OpenGL2Primitives.h"

#include <memory>
#include <vector>

namespace engine {
namespace {

class TexturedDrawTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        previous = FileSystem::GetCurrentDir();
        ASSERT_TRUE(FileSystem::ChangeDir(test::DataDir()));
    }
    void TearDown() override { FileSystem::ChangeDir(previous); }

    // Draws the triangle over the lower-left half of the current target: texture coordinates
    // run with clip space, and every vertex is yellow.
    void DrawTriangle() {
        Texture* texture = Texture::Create(2, 2);
        // Rows bottom first: red, green / blue, white.
        const unsigned char texels[16] = {255, 0, 0, 255, 0, 255, 0, 255,
                                          0, 0, 255, 255, 255, 255, 255, 255};
        texture->SetPixels(texels);
        Material* material = Material::Create();
        Shader* textured = Shader::Load("Shaders/textured.shader");
        ASSERT_NE(textured, nullptr);
        material->SetShader(textured);
        textured->Release();
        material->SetTexture(texture);
        texture->Release();
        material->SetBackFaceCullMode(false);

        std::unique_ptr<VertexArray> positions(driver->CreateVertexArray(0, VertexArray::Float, 3));
        std::unique_ptr<VertexArray> texcoords(driver->CreateVertexArray(2, VertexArray::Float, 2));
        std::unique_ptr<VertexArray> colors(driver->CreateVertexArray(5, VertexArray::UnsignedByte, 4));
        const float corners[3][2] = {{-1, -1}, {1, -1}, {-1, 1}};
        for (const auto& corner : corners) {
            positions->data->AddFloat(corner[0]);
            positions->data->AddFloat(corner[1]);
            positions->data->AddFloat(0);
            texcoords->data->AddFloat((corner[0] + 1) / 2);
            texcoords->data->AddFloat((corner[1] + 1) / 2);
            // Colours are stored inverted, alpha as it is: (1, 1, 0, 1).
            colors->data->AddInt(int(0xff'ff'00'00u));
        }

        material->Enable();
        Shader* shader = Shader::GetCurrent();
        ASSERT_EQ(shader, material->GetShader());
        // The instance colour rides in the rows' w: white.
        Mat4 instance;
        instance.i.w = instance.j.w = instance.k.w = 1;
        EXPECT_TRUE(shader->SetMat4("entitymatrix", instance));
        EXPECT_TRUE(shader->SetMat4("projectioncameramatrix", Mat4()));
        for (auto* array : {positions.get(), texcoords.get(), colors.get()}) array->Enable();
        OpenGL2Primitives::Draw(1, positions.get(), nullptr, 2);
        for (auto* array : {positions.get(), texcoords.get(), colors.get()}) array->Disable();
        material->Disable();
        material->Release();
    }

    // Red and green texels keep their colour under yellow, blue turns black; the rest is the
    // clear colour.
    void ExpectTriangle(const std::vector<unsigned char>& pixels, int w, int h) {
        EXPECT_EQ(test::PixelAt(pixels, w, 2, h - 3), (std::vector<int>{255, 0, 0, 255}));
        EXPECT_EQ(test::PixelAt(pixels, w, w * 6 / 10, h - 3), (std::vector<int>{0, 255, 0, 255}));
        EXPECT_EQ(test::PixelAt(pixels, w, 2, h * 4 / 10), (std::vector<int>{0, 0, 0, 255}));
        EXPECT_EQ(test::PixelAt(pixels, w, w - 3, 2), (std::vector<int>{128, 128, 128, 255}));
    }

    std::string previous;
};

TEST_F(TexturedDrawTest, IntoAContext) {
    context->SetColor(0.5f, 0.5f, 0.5f, 1);
    context->Clear(Buffer::ClearColor | Buffer::ClearDepth);
    DrawTriangle();
    auto pixels = test::ReadPixels(context, Buffer::ColorComponent);
    test::SaveFrame("textured-triangle-context", Width, Height, pixels);
    ExpectTriangle(pixels, Width, Height);
}

TEST_F(TexturedDrawTest, IntoAFramebuffer) {
    const int w = 32, h = 24;
    Buffer* target = Buffer::Create(w, h, 1, true);
    ASSERT_NE(target, nullptr);
    target->Enable();
    driver->SetColor(0.5f, 0.5f, 0.5f, 1);
    target->Clear(Buffer::ClearColor | Buffer::ClearDepth);
    DrawTriangle();
    auto stored = test::ReadPixels(target, Buffer::ColorComponent);
    // A render target reads back as GL stores it, bottom row first.
    std::vector<unsigned char> pixels(stored.size());
    for (int y = 0; y < h; ++y) {
        std::copy_n(stored.begin() + (h - 1 - y) * w * 4, w * 4, pixels.begin() + y * w * 4);
    }
    test::SaveFrame("textured-triangle-buffer", w, h, pixels);
    ExpectTriangle(pixels, w, h);
    context->Enable();
    target->Release();
}

}  // namespace
}  // namespace engine
