// Vertex and index arrays: lazy uploads, attribute layout, stream forms, and drawing.

#include "GLTest.h"
#include "TestSupport.h"

#include "core/Bank.h"
#include "core/BankStream.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/IndiceArray.h"
#include "graphics/Shader.h"
#include "graphics/VertexArray.h"
#include "graphics/opengl2/OpenGL2IndiceArray.h"
#include "graphics/opengl2/OpenGL2Primitives.h"
#include "graphics/opengl2/OpenGL2VertexArray.h"

#include <GL/glew.h>

#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

namespace engine {
namespace {

// Counts buffer uploads through the GL entry point.
int uploads = 0;
// Holds the usage hint passed to the most recent glBufferData call, so tests can tell a static
// upload from a dynamic one.
GLenum lastusage = 0;
// Keeps the GLEW entry point saved in SetUp, so the counter can forward to it and TearDown can put
// it back.
PFNGLBUFFERDATAPROC realbufferdata = nullptr;
// Stands in for glBufferData: it counts the call, records the hint, then forwards every argument
// unchanged so the buffer still receives its data.
void GLAPIENTRY CountBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    ++uploads;
    lastusage = usage;
    realbufferdata(target, size, data, usage);
}

// Sizes the bank to exactly four bytes per value and writes them in order, so nine floats make a
// 36-byte bank and an empty list makes a zero-byte bank.
void Fill(Bank* bank, std::initializer_list<float> values) {
    bank->Resize(static_cast<int>(values.size() * 4));
    int at = 0;
    for (float value : values) {
        bank->PokeFloat(at, value);
        at += 4;
    }
}

// Same as Fill but two bytes per value, each truncated to a short.
void FillShorts(Bank* bank, std::initializer_list<int> values) {
    bank->Resize(static_cast<int>(values.size() * 2));
    int at = 0;
    for (int value : values) {
        bank->PokeShort(at, static_cast<short>(value));
        at += 2;
    }
}

class ArrayTest : public test::GLTest {
protected:
    // Assigning the GLEW pointer after the base SetUp routes every later glBufferData call,
    // including the ones made inside the arrays, through the counter; uploads starts at zero for
    // each test.
    void SetUp() override {
        GLTest::SetUp();
        realbufferdata = glBufferData;
        glBufferData = CountBufferData;
        uploads = 0;
    }
    // Restores the real entry point first, then unbinds both buffer targets and disables
    // attributes 0 to 7, so bindings such as attribute 5 from the colour tests do not carry into
    // the next test.
    void TearDown() override {
        glBufferData = realbufferdata;
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        for (int index = 0; index < 8; ++index) glDisableVertexAttribArray(index);
    }
    // Reads one integer property of a generic vertex attribute, returning 0 if the query writes
    // nothing.
    static GLint Attribute(int index, GLenum what) {
        GLint value = 0;
        glGetVertexAttribiv(index, what, &value);
        return value;
    }
    // Builds a three-component float array on attribute 0 and marks it, so its first Enable
    // uploads the values.
    std::unique_ptr<VertexArray> Positions(std::initializer_list<float> values) {
        std::unique_ptr<VertexArray> array(driver->CreateVertexArray(0, VertexArray::Float, 3));
        Fill(array->data, values);
        array->MarkModified();
        return array;
    }
};

// Twelve floats are 48 bytes; a zero stride means tightly packed components.
TEST_F(ArrayTest, AVertexArrayUploadsOnceAndPointsItsAttribute) {
    auto array = Positions({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    array->Enable();
    // The cast reaches the GL buffer handle and relies on the driver being the OpenGL 2 one.
    auto* gl = static_cast<OpenGL2VertexArray*>(array.get());
    ASSERT_NE(gl->buffer, 0u);
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(lastusage, GLenum(GL_STATIC_DRAW));
    GLint size = 0;
    // Enable leaves the array's buffer bound to GL_ARRAY_BUFFER, which is what this query reads.
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 48);
    EXPECT_EQ(Attribute(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
    EXPECT_EQ(Attribute(0, GL_VERTEX_ATTRIB_ARRAY_SIZE), 3);
    EXPECT_EQ(Attribute(0, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_FLOAT);
    EXPECT_EQ(Attribute(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_FALSE);
    EXPECT_EQ(Attribute(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 0);
    EXPECT_EQ(Attribute(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), GLint(gl->buffer));
    // Nothing changed since the last upload, so a second Enable must not upload again.
    array->Enable();
    EXPECT_EQ(uploads, 1);
    array->Disable();
    EXPECT_EQ(Attribute(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);

    // A bank that grew is uploaded again even without MarkModified.
    array->data->AddFloat(0);
    // Three more floats take the bank from 48 to 60 bytes, and that size change alone triggers the
    // second upload.
    array->data->AddFloat(0);
    array->data->AddFloat(0);
    array->Enable();
    EXPECT_EQ(uploads, 2);
}

// AddInt(-1) adds four 0xFF bytes, one RGBA colour for attribute 5; as normalised unsigned bytes
// each reads as 1.0 in a shader.
TEST_F(ArrayTest, ColoursAreNormalisedBytesAndDynamicArraysSaySo) {
    std::unique_ptr<VertexArray> colors(driver->CreateVertexArray(5, VertexArray::UnsignedByte, 4));
    colors->data->AddInt(-1);
    // Setting dynamic before the first Enable makes that upload use GL_DYNAMIC_DRAW.
    colors->dynamic = true;
    colors->Enable();
    EXPECT_EQ(lastusage, GLenum(GL_DYNAMIC_DRAW));
    EXPECT_EQ(Attribute(5, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_UNSIGNED_BYTE);
    EXPECT_EQ(Attribute(5, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_TRUE);
    EXPECT_EQ(Attribute(5, GL_VERTEX_ATTRIB_ARRAY_SIZE), 4);
}

TEST_F(ArrayTest, UnknownTypesAreMisuse) {
    // Wrapping the call in delete frees the array if creation returns instead of raising.
    EXPECT_ENGINE_ERROR(delete driver->CreateVertexArray(1, 4, 3), "Unknown vertex array variable type.");
}

TEST_F(ArrayTest, AClearedArrayEnablesAndDrawsNothing) {
    auto array = Positions({0, 0, 0});
    array->Enable();
    array->Disable();
    // After Clear the bank is empty, so Enable neither uploads nor turns the attribute on, and the
    // draw that follows must not fail.
    array->Clear();
    uploads = 0;
    array->Enable();
    EXPECT_EQ(uploads, 0);
    EXPECT_EQ(Attribute(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);
    OpenGL2Primitives::Draw(3, array.get(), nullptr, 2);

    std::unique_ptr<IndiceArray> indices(driver->CreateIndiceArray(0, 0));
    FillShorts(indices->data, {0, 1, 2});
    indices->Enable();
    indices->Disable();
    // A cleared index array also enables to nothing: no upload and no element buffer left bound.
    indices->Clear();
    EXPECT_EQ(indices->data->GetSize(), 0);
    uploads = 0;
    indices->Enable();
    EXPECT_EQ(uploads, 0);
    GLint bound = -1;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    // An upload asked for with nothing in the bank does nothing either: no buffer is made and
    // the array stays marked for the upload its first values need.
    auto empty = Positions({});
    std::unique_ptr<IndiceArray> noindices(driver->CreateIndiceArray(0, 0));
    // Upload on an empty bank returns 0 and leaves modified set, so the first values added later
    // still get uploaded.
    EXPECT_EQ(empty->Upload(), 0);
    EXPECT_EQ(noindices->Upload(), 0);
    EXPECT_EQ(uploads, 0);
    EXPECT_EQ(static_cast<OpenGL2VertexArray*>(empty.get())->buffer, 0u);
    EXPECT_EQ(static_cast<OpenGL2IndiceArray*>(noindices.get())->buffer, 0u);
    EXPECT_TRUE(empty->modified);
    EXPECT_TRUE(noindices->modified);
}

TEST_F(ArrayTest, CopiesHaveNoBufferUntilTheirFirstEnable) {
    auto array = Positions({1, 2, 3});
    array->dynamic = true;
    array->Enable();
    // A copy takes its own bank with the same bytes and keeps dynamic, but has no GL buffer and
    // starts marked.
    std::unique_ptr<VertexArray> copy(array->Copy());
    auto* gl = static_cast<OpenGL2VertexArray*>(copy.get());
    EXPECT_EQ(gl->buffer, 0u);
    EXPECT_TRUE(copy->modified);
    EXPECT_TRUE(copy->dynamic);
    // Offset 8 is the third float, the 3 written above.
    EXPECT_EQ(copy->data->PeekFloat(8), 3.0f);
    EXPECT_NE(copy->data, array->data);
    copy->Enable();
    EXPECT_NE(gl->buffer, 0u);
    // One upload for the original, one for the copy's first Enable.
    EXPECT_EQ(uploads, 2);

    std::unique_ptr<IndiceArray> indices(driver->CreateIndiceArray(0, 0));
    indices->dynamic = true;
    FillShorts(indices->data, {0, 1, 2});
    indices->Enable();
    EXPECT_EQ(lastusage, GLenum(GL_DYNAMIC_DRAW));
    std::unique_ptr<IndiceArray> indexcopy(indices->Copy());
    EXPECT_EQ(static_cast<OpenGL2IndiceArray*>(indexcopy.get())->buffer, 0u);
    EXPECT_TRUE(indexcopy->dynamic);
    // Offset 4 is the third short, the 2 written above.
    EXPECT_EQ(indexcopy->data->PeekShort(4), 2);
}

TEST_F(ArrayTest, StreamFormsReadBackWhatWasWritten) {
    Bank* bank = Bank::Create(0);
    // The stream writes into bank; reading back later comes from the same bank after Seek(0).
    BankStream* stream = BankStream::Create(bank, true);
    std::unique_ptr<VertexArray> colors(driver->CreateVertexArray(5, VertexArray::UnsignedByte, 4));
    colors->data->AddInt(0x04030201);
    std::unique_ptr<IndiceArray> indices(driver->CreateIndiceArray(0, 0));
    FillShorts(indices->data, {3, 1, 2});
    colors->Write(stream);
    indices->Write(stream);
    // Index, components and type, then the bank as a size and its bytes.
    EXPECT_EQ(bank->PeekInt(0), 5);
    EXPECT_EQ(bank->PeekInt(4), 4);
    EXPECT_EQ(bank->PeekInt(8), 2);
    EXPECT_EQ(bank->PeekInt(12), 4);
    EXPECT_EQ(bank->PeekInt(20), 6);
    EXPECT_EQ(bank->GetSize(), 30);

    stream->Seek(0);
    std::unique_ptr<VertexArray> readcolors(driver->CreateVertexArray(0, VertexArray::Float, 3));
    std::unique_ptr<IndiceArray> readindices(driver->CreateIndiceArray(0, 0));
    // The reader starts enabled and unmarked with a different layout, so the checks show that Read
    // replaces every field and sets modified again.
    readcolors->Enable();
    readcolors->modified = false;
    readindices->modified = false;
    readcolors->Read(stream);
    readindices->Read(stream);
    EXPECT_EQ(readcolors->index, 5);
    EXPECT_EQ(readcolors->components, 4);
    EXPECT_EQ(readcolors->type, VertexArray::UnsignedByte);
    EXPECT_EQ(readcolors->data->PeekInt(0), 0x04030201);
    EXPECT_TRUE(readcolors->modified);
    ASSERT_EQ(readindices->data->GetSize(), 6);
    EXPECT_EQ(readindices->data->PeekShort(0), 3);
    EXPECT_TRUE(readindices->modified);
    stream->Release();
}

TEST_F(ArrayTest, AnIndexArrayBindsItsElementBufferWhileEnabled) {
    std::unique_ptr<IndiceArray> indices(driver->CreateIndiceArray(0, 0));
    // Enabling with an empty bank makes no buffer, so nothing is uploaded yet.
    indices->Enable();
    EXPECT_EQ(uploads, 0);
    FillShorts(indices->data, {0, 1, 2});
    indices->Enable();
    EXPECT_EQ(uploads, 1);
    EXPECT_NE(GraphicsDriver::GetGLInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    indices->Enable();
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(lastusage, GLenum(GL_STATIC_DRAW));
    // A bank that changed size uploads again though nobody marked it.
    FillShorts(indices->data, {0, 1, 2, 2, 1, 3});
    // The bank went from 6 to 12 bytes; clearing modified shows that the size change alone forces
    // the upload.
    indices->modified = false;
    indices->Enable();
    EXPECT_EQ(uploads, 2);
    // Disable unbinds the element buffer, so the next binding query reads 0.
    indices->Disable();
    EXPECT_EQ(GraphicsDriver::GetGLInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
}

// Draws through a plain white program over the whole context and reads it back.

// A seeded run of arrays resized, filled, cleared, copied, marked and enabled: after every enable
// the GL buffer holds the bank when it changed size or was marked, and the last upload otherwise.
TEST_F(ArrayTest, RandomEditsUploadWhatTheBankHoldsWhenMarkedOrResized) {
    // Mirrors what each array should hold: its bank bytes, the bytes last uploaded, a pending
    // mark, and whether a buffer has been made. A fresh Model starts marked with no buffer, like a
    // new or copied array.
    struct Model {
        std::unique_ptr<VertexArray> vertices;
        std::unique_ptr<IndiceArray> indices;
        std::vector<unsigned char> bank, uploaded;
        bool modified = true;
        bool hasbuffer = false;
        // Exactly one of vertices and indices is set, so these pick whichever exists.
        Bank* Data() { return vertices ? vertices->data : indices->data; }
        unsigned int Buffer() {
            return vertices ? static_cast<OpenGL2VertexArray*>(vertices.get())->buffer
                            : static_cast<OpenGL2IndiceArray*>(indices.get())->buffer;
        }
    };
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Returns a value from 0 to n-1 taken from the seeded generator, so each seed replays the
        // same run.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        // Even slots are vertex arrays on attributes 0 and 2, odd slots are index arrays.
        std::vector<Model> arrays(4);
        for (size_t i = 0; i < arrays.size(); ++i) {
            if (i % 2 == 0) {
                arrays[i].vertices.reset(driver->CreateVertexArray(static_cast<int>(i), 8, 3));
            } else {
                arrays[i].indices.reset(driver->CreateIndiceArray(0, 0));
            }
        }
        for (int step = 0; step < 2000; ++step) {
            SCOPED_TRACE(step);
            Model& m = arrays[static_cast<size_t>(pick(static_cast<int>(arrays.size())))];
            Bank* bank = m.Data();
            // Cases 0 to 3 each come up once in seven picks on average, and the default covers 4
            // to 6, so enables are the most common step.
            switch (pick(7)) {
                case 0: {
                    // Sizes are multiples of four from 0 to 156 bytes.
                    int size = 4 * pick(40);
                    ASSERT_TRUE(bank->Resize(size));
                    // Added bytes have no set value: the model takes whatever they hold.
                    m.bank.assign(bank->GetData(), bank->GetData() + size);
                    break;
                }
                case 1:
                    // Poking needs at least one byte to aim at.
                    if (m.bank.empty()) break;
                    for (int k = 0; k < 4; ++k) {
                        int at = pick(static_cast<int>(m.bank.size()));
                        auto value = static_cast<unsigned char>(random());
                        bank->PokeByte(at, value);
                        m.bank[static_cast<size_t>(at)] = value;
                    }
                    // Two thirds of the time the edit is marked; otherwise it stays unmarked, and
                    // if the size has not changed the model expects the buffer to keep its last
                    // upload.
                    if (pick(3)) {
                        m.vertices ? m.vertices->MarkModified() : m.indices->MarkModified();
                        m.modified = true;
                    }
                    break;
                case 2:
                    // The model keeps its pending mark and last upload, so later steps expect an
                    // upload only by the usual rules.
                    m.vertices ? m.vertices->Clear() : m.indices->Clear();
                    m.bank.clear();
                    break;
                case 3: {
                    // The copy starts from a default Model, so its next non-empty Enable is
                    // expected to upload; moving it into m also destroys the array it replaces.
                    Model copy;
                    if (m.vertices) {
                        copy.vertices.reset(m.vertices->Copy());
                    } else {
                        copy.indices.reset(m.indices->Copy());
                    }
                    ASSERT_EQ(copy.Buffer(), 0u);
                    copy.bank = m.bank;
                    m = std::move(copy);
                    break;
                }
                default: {
                    m.vertices ? m.vertices->Enable() : m.indices->Enable();
                    // An empty bank enables to nothing, so there is no buffer to check.
                    if (m.bank.empty()) break;
                    // The expected upload rule: a mark, no buffer yet, or a size different from
                    // the last upload. For example, a 16-byte bank after a 16-byte upload with
                    // only unmarked pokes keeps the old bytes.
                    if (m.modified || !m.hasbuffer || m.bank.size() != m.uploaded.size()) {
                        m.uploaded = m.bank;
                        m.modified = false;
                        m.hasbuffer = true;
                    }
                    ASSERT_NE(m.Buffer(), 0u);
                    GLenum target = m.vertices ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
                    // Binding the buffer here lets glGetBufferSubData read back the whole upload
                    // for comparison.
                    glBindBuffer(target, m.Buffer());
                    std::vector<unsigned char> held(m.uploaded.size());
                    glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(held.size()),
                                       held.data());
                    ASSERT_EQ(held, m.uploaded);
                    if (m.vertices) {
                        ASSERT_EQ(Attribute(m.vertices->index, GL_VERTEX_ATTRIB_ARRAY_ENABLED),
                                  GL_TRUE);
                        ASSERT_EQ(
                            Attribute(m.vertices->index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING),
                            GLint(m.Buffer()));
                        // Disabling after the checks means the next step starts with no attribute
                        // left on.
                        m.vertices->Disable();
                    } else {
                        m.indices->Disable();
                    }
                    break;
                }
            }
            // Every step must leave no GL error and a bank the same size as the model's.
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            ASSERT_EQ(m.Data()->GetSize(), static_cast<int>(m.bank.size()));
        }
    }
}

// Draws through a shader that writes white over a black clear; culling and depth testing are off
// so winding and depth cannot hide what is drawn.
class DrawTest : public ArrayTest {
protected:
    void SetUp() override {
        ArrayTest::SetUp();
        shader = Shader::Create();
        shader->SetSource("#version 120\nattribute vec3 vertex_position;\n"
                          "void main() { gl_Position = vec4(vertex_position, 1.0); }",
                          Shader::Vertex);
        shader->SetSource("#version 120\nvoid main() { gl_FragColor = vec4(1.0); }", Shader::Pixel);
        ASSERT_TRUE(shader->Compile(Shader::Vertex));
        ASSERT_TRUE(shader->Compile(Shader::Pixel));
        ASSERT_TRUE(shader->Link());
        context->SetColor(0, 0, 0, 1);
        context->Clear(Buffer::ClearColor | Buffer::ClearDepth);
        shader->Enable();
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }
    void TearDown() override {
        shader->Disable();
        shader->Release();
        // Culling is turned back on before the base teardown restores the rest.
        glEnable(GL_CULL_FACE);
        ArrayTest::TearDown();
    }
    // Reads the colour buffer, saves it under name, and returns the pixels top row first.
    std::vector<unsigned char> Frame(const char* name) {
        auto pixels = test::ReadPixels(context, Buffer::ColorComponent);
        test::SaveFrame(name, Width, Height, pixels);
        return pixels;
    }
    static bool Lit(const std::vector<unsigned char>& pixels, int x, int y) {
        // Only the red channel is tested: white gives 255 and the cleared black gives 0.
        return test::PixelAt(pixels, Width, x, y)[0] == 255;
    }
    static int CountLit(const std::vector<unsigned char>& pixels) {
        int lit = 0;
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) lit += Lit(pixels, x, y);
        }
        return lit;
    }
    Shader* shader = nullptr;
};

TEST_F(DrawTest, TrianglesWithoutIndicesCoverTheirHalf) {
    // The lower-left half of the target, in clip space.
    auto positions = Positions({-1, -1, 0, 1, -1, 0, -1, 1, 0});
    positions->Enable();
    OpenGL2Primitives::Draw(1, positions.get(), nullptr, 2);
    positions->Disable();
    auto pixels = Frame("arrays-triangle");
    // Rows come back top first: the bottom-left corner is lit, the top-right is not.
    EXPECT_TRUE(Lit(pixels, 2, Height - 3));
    EXPECT_FALSE(Lit(pixels, Width - 3, 2));
    // Pixels along the diagonal may go either way, so the count may be off by up to one row's
    // width.
    EXPECT_NEAR(CountLit(pixels), Width * Height / 2, Width);
}

TEST_F(DrawTest, IndexedTrianglesAtBothWidths) {
    // A quad over the right half: four corners, two triangles.
    auto positions = Positions({0, -1, 0, 1, -1, 0, 1, 1, 0, 0, 1, 0});
    for (int width : {2, 4}) {
        context->Clear(Buffer::ClearColor);
        std::unique_ptr<IndiceArray> indices(driver->CreateIndiceArray(0, 0));
        for (int index : {0, 1, 2, 0, 2, 3}) {
            if (width == 4) {
                // Width 4 stores each index as an int; width 2 grows the bank by two bytes and
                // writes a short into them.
                indices->data->AddInt(index);
            } else {
                indices->data->Resize(indices->data->GetSize() + 2);
                indices->data->PokeShort(indices->data->GetSize() - 2, static_cast<short>(index));
            }
        }
        positions->Enable();
        indices->Enable();
        OpenGL2Primitives::Draw(1, positions.get(), indices.get(), width);
        indices->Disable();
        positions->Disable();
        auto pixels = Frame(width == 4 ? "arrays-quad-int" : "arrays-quad-short");
        EXPECT_EQ(CountLit(pixels), Width * Height / 2) << width;
        EXPECT_TRUE(Lit(pixels, Width - 1, 0)) << width;
        // One pixel left of the middle, which lies just outside the quad.
        EXPECT_FALSE(Lit(pixels, Width / 2 - 1, Height / 2)) << width;
    }
}

TEST_F(DrawTest, LinesAndPoints) {
    // A horizontal line through the middle row and three points.
    auto line = Positions({-1, 1.0f / Height, 0, 1, 1.0f / Height, 0});
    line->Enable();
    OpenGL2Primitives::Draw(2, line.get(), nullptr, 2);
    line->Disable();
    auto pixels = Frame("arrays-line");
    EXPECT_EQ(CountLit(pixels), Width);
    for (int x : {0, Width / 2, Width - 1}) EXPECT_TRUE(Lit(pixels, x, Height / 2 - 1)) << x;

    context->Clear(Buffer::ClearColor);
    // One pixel is 2/Width clip units across and 2/Height down, because clip space spans 2 in each
    // axis.
    float px = 2.0f / Width, py = 2.0f / Height;
    // Pixel centres of (3, 5), (10, 20) and (60, 40), counted from the top-left corner.
    auto points = Positions({-1 + 3.5f * px, 1 - 5.5f * py, 0, -1 + 10.5f * px, 1 - 20.5f * py, 0,
                             -1 + 60.5f * px, 1 - 40.5f * py, 0});
    points->Enable();
    OpenGL2Primitives::Draw(3, points.get(), nullptr, 2);
    points->Disable();
    pixels = Frame("arrays-points");
    // At the default point size each point lights exactly one pixel.
    EXPECT_EQ(CountLit(pixels), 3);
    EXPECT_TRUE(Lit(pixels, 3, 5));
    EXPECT_TRUE(Lit(pixels, 10, 20));
    EXPECT_TRUE(Lit(pixels, 60, 40));
}

TEST_F(DrawTest, QuadsCoverTheirCorners) {
    // Four corners of the left half, drawn as a single quad.
    auto positions = Positions({-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, 1, 0});
    positions->Enable();
    OpenGL2Primitives::Draw(4, positions.get(), nullptr, 2);
    positions->Disable();
    auto pixels = Frame("arrays-quad-mode");
    EXPECT_EQ(CountLit(pixels), Width * Height / 2);
    EXPECT_TRUE(Lit(pixels, 0, 0));
    EXPECT_FALSE(Lit(pixels, Width / 2, 0));
}

TEST_F(DrawTest, AnArrayWithAComponentCountGLCannotTakeFeedsNothing) {
    // Counts a damaged surface stream can hold: the draw goes on without that attribute.
    for (int components : {0, -1, 5, 7}) {
        context->Clear(Buffer::ClearColor);
        auto positions = Positions({-1, -1, 0, 1, -1, 0, -1, 1, 0});
        std::unique_ptr<VertexArray> normals(
            driver->CreateVertexArray(1, VertexArray::Float, components));
        Fill(normals->data, {0, 0, 1, 0, 0, 1, 0, 0, 1});
        positions->Enable();
        normals->Enable();
        OpenGL2Primitives::Draw(1, positions.get(), nullptr, 2);
        GraphicsDriver::CheckGLError();
        normals->Disable();
        positions->Disable();
        EXPECT_EQ(Attribute(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE) << components;
        EXPECT_NEAR(CountLit(Frame("arrays-bad-components")), Width * Height / 2, Width)
            << components;

        // Positions of such a count draw nothing at all.
        context->Clear(Buffer::ClearColor);
        // Positions with such a count are not fed either, so the frame stays black.
        positions->components = components;
        positions->Enable();
        OpenGL2Primitives::Draw(1, positions.get(), nullptr, 2);
        GraphicsDriver::CheckGLError();
        positions->Disable();
        EXPECT_EQ(CountLit(Frame("arrays-bad-position-components")), 0) << components;
    }
}

TEST_F(DrawTest, EmptyIndexArraysAndUnknownModesDrawNothing) {
    auto positions = Positions({-1, -1, 0, 1, -1, 0, -1, 1, 0});
    std::unique_ptr<IndiceArray> indices(driver->CreateIndiceArray(0, 0));
    positions->Enable();
    indices->Enable();
    // An index array that exists but holds nothing (cleared, or read back empty).
    OpenGL2Primitives::Draw(1, positions.get(), indices.get(), 2);
    EXPECT_ENGINE_ERROR(OpenGL2Primitives::Draw(5, positions.get(), nullptr, 2),
                        "Invalid draw mode.");
    // Positions cleared since they were enabled.
    positions->Clear();
    // Positions cleared after Enable draw nothing, so the frame stays black and no GL error is
    // raised.
    OpenGL2Primitives::Draw(1, positions.get(), nullptr, 2);
    GraphicsDriver::CheckGLError();
    positions->Disable();
    EXPECT_EQ(CountLit(Frame("arrays-nothing")), 0);
}

}  // namespace
}  // namespace engine
