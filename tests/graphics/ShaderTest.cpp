// Shaders on the device: loading, compile and link messages, attribute and sampler bindings,
// the uniform table and built-in uniforms.

#include "../physics/ManualClock.h"
#include "DataDir.h"
#include "GLTest.h"
#include "TestSupport.h"

#include "core/FileSystem.h"
#include "core/String.h"
#include "graphics/Context.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Shader.h"
#include "graphics/Uniform.h"
#include "graphics/opengl2/OpenGL2Shader.h"
#include "math/Mat3.h"
#include "scene/Camera.h"
#include "scene/World.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <string>

namespace engine {
namespace {

using test::PrintCapture;
using test::TempDir;

// The smallest vertex stage the tests link against: one attribute, passed straight through as the
// position.
const char* const PassVertex =
    "#version 120\n"
    "attribute vec3 vertex_position;\n"
    "void main() { gl_Position = vec4(vertex_position, 1.0); }";
const char* const WhiteFragment =
    "#version 120\n"
    "void main() { gl_FragColor = vec4(1.0); }";

class ShaderTest : public test::GLTest {
protected:
    // Resolving the path first makes it the same text that Load prints in its "Loading shader"
    // line; binary mode writes the text byte for byte.
    std::string WriteFile(const std::string& name, const std::string& text) {
        std::string path = FileSystem::RealPath(dir.File(name));
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A linked shader from the two sources, or null.
    Shader* Build(const std::string& vertex, const std::string& fragment) {
        Shader* shader = Shader::Create();
        shader->SetSource(vertex, Shader::Vertex);
        shader->SetSource(fragment, Shader::Pixel);
        if (!shader->Compile(Shader::Vertex) || !shader->Compile(Shader::Pixel) ||
            !shader->Link()) {
            shader->Release();
            return nullptr;
        }
        return shader;
    }
    // Enable also makes the shader current, and some tests rely on that side effect after calling
    // this.
    static unsigned int ProgramOf(Shader* shader) {
        GLint program = 0;
        shader->Enable();
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        return static_cast<unsigned int>(program);
    }
    TempDir dir;
};

TEST_F(ShaderTest, LoadCompilesAndLinksAFileAndCachesIt) {
    std::string path = WriteFile("plain.shader", std::string("@OpenGL2.Vertex\n") + PassVertex +
                                                     "\n@OpenGL2.Fragment\n" + WhiteFragment);
    PrintCapture capture;
    Shader* shader = Shader::Load(path);
    ASSERT_NE(shader, nullptr);
    // A successful load prints exactly one line.
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Loading shader \"" + path + "\"..."});
    EXPECT_NE(ProgramOf(shader), 0u);
    // A second Load of the same path returns the cached object and raises its count to 2, so two
    // releases are needed; only the last prints the deleting line.
    EXPECT_EQ(Shader::Load(path), shader);
    EXPECT_EQ(shader->GetRefCount(), 2);
    shader->Release();
    shader->Release();
    EXPECT_EQ(capture.Lines().back(), "Deleting shader \"" + path + "\"");
}

TEST_F(ShaderTest, AMissingFilePrintsOnlyItsLoadingLine) {
    std::string path = FileSystem::RealPath(dir.File("none.shader"));
    PrintCapture capture;
    // A missing file gives null and prints only the loading line, with no error after it.
    EXPECT_EQ(Shader::Load(path), nullptr);
    std::vector<std::string> expected = {"Loading shader \"" + path + "\"..."};
    EXPECT_EQ(capture.Lines(), expected);
}

TEST_F(ShaderTest, AVertexSectionAloneLoadsWithoutAProgram) {
    std::string path = WriteFile("vertex.shader", std::string("@OpenGL2.Vertex\n") + PassVertex);
    Shader* shader = Shader::Load(path);
    ASSERT_NE(shader, nullptr);
    // With no linked program there is no uniform table: lookups return null and setters fail.
    EXPECT_EQ(shader->GetUniform("anything"), nullptr);
    EXPECT_FALSE(shader->SetInt("texture0", 0));
    EXPECT_EQ(ProgramOf(shader), 0u);
    // Even without a program, Enable still makes the shader current.
    EXPECT_EQ(Shader::GetCurrent(), shader);
    shader->Release();
}

TEST_F(ShaderTest, CompileErrorsPrintTheLogAndTheStage) {
    std::string vertexpath = WriteFile("badvertex.shader", std::string("@OpenGL2.Vertex\n") +
                                                               "#version 120\nvoid main() { oops }\n"
                                                               "@OpenGL2.Fragment\n" +
                                                               WhiteFragment);
    {
        PrintCapture capture;
        Shader* vertex = Shader::Load(vertexpath);
        ASSERT_NE(vertex, nullptr);
        // The driver's log comes first, then two failure lines. The first names the stage as the
        // driver calls it, and the second, prefixed "Error:", uses the engine's stage name; for
        // the pixel stage below these differ ("fragment" against "pixel").
        std::vector<std::string> expected = {
            "Loading shader \"" + vertexpath + "\"...",
            "0:2(20): error: syntax error, unexpected '}', expecting ',' or ';'",
            "Failed to compile vertex shader.", "Error: Failed to compile vertex shader."};
        EXPECT_EQ(capture.Lines(), expected);
        EXPECT_EQ(ProgramOf(vertex), 0u);
        // Even though Load returns the shader, its log keeps the compile error for callers to
        // read.
        EXPECT_FALSE(vertex->GetLog().empty());
        vertex->Release();
    }

    std::string pixelpath = WriteFile("badpixel.shader", std::string("@OpenGL2.Vertex\n") +
                                                             PassVertex + "\n@OpenGL2.Fragment\n" +
                                                             "#version 120\nvoid main() { x = 1; }");
    PrintCapture capture;
    Shader* pixel = Shader::Load(pixelpath);
    ASSERT_NE(pixel, nullptr);
    // The log is printed whole, trimmed: one line of text with its own line breaks.
    std::vector<std::string> expected = {
        "Loading shader \"" + pixelpath + "\"...",
        "0:2(15): error: `x' undeclared\n"
        "0:2(15): error: value of type int cannot be assigned to variable of type error",
        "Failed to compile fragment shader.", "Error: Failed to compile pixel shader."};
    EXPECT_EQ(capture.Lines(), expected);
    EXPECT_EQ(ProgramOf(pixel), 0u);
    pixel->Release();
}

TEST_F(ShaderTest, LinkErrorsPrintTheLogAndLeaveNoProgram) {
    Shader* shader = Shader::Create();
    shader->SetSource(PassVertex, Shader::Vertex);
    shader->SetSource("#version 120\nvarying vec4 missing;\nvoid main() { gl_FragColor = missing; }",
                      Shader::Pixel);
    ASSERT_TRUE(shader->Compile(Shader::Vertex));
    ASSERT_TRUE(shader->Compile(Shader::Pixel));
    PrintCapture capture;
    EXPECT_FALSE(shader->Link());
    std::string line = "error: fragment shader varying missing not written by vertex shader\n.";
    // The link log comes as one captured entry, exactly as the driver wrote it, followed by the
    // engine's failure line; no program is left bound afterwards.
    std::vector<std::string> expected = {line + line + line +
                                             "error: fragment shader varying missing not "
                                             "written by vertex shader\n.",
                                         "Failed to link shader."};
    EXPECT_EQ(capture.Lines(), expected);
    EXPECT_EQ(ProgramOf(shader), 0u);
    shader->Release();
}

TEST_F(ShaderTest, CompileOfOtherStagesAndEmptySources) {
    Shader* shader = Shader::Create();
    // A stage with no source compiles as success, while a Geometry stage with source fails here;
    // stage numbers outside 0 to StageCount - 1, including the int extremes, are refused.
    EXPECT_TRUE(shader->Compile(Shader::Vertex));
    shader->SetSource("anything", Shader::Geometry);
    EXPECT_FALSE(shader->Compile(Shader::Geometry));
    EXPECT_TRUE(shader->Compile(Shader::TessControl));
    for (int stage : {-1, Shader::StageCount, INT_MIN, INT_MAX}) {
        EXPECT_FALSE(shader->Compile(stage)) << stage;
    }
    shader->Release();
}

TEST_F(ShaderTest, LinkBindsTheEngineAttributeNames) {
    // Every attribute feeds the varying, because the linker may drop attributes that are never
    // read, and their locations would then be -1 rather than the engine's fixed indices.
    Shader* shader = Build(
        "#version 120\n"
        "attribute vec3 vertex_position; attribute vec3 vertex_normal;\n"
        "attribute vec2 vertex_texcoords0; attribute vec2 vertex_texcoords1;\n"
        "attribute vec4 vertex_color; attribute vec3 vertex_binormal;\n"
        "attribute vec3 vertex_tangent; attribute float attribute4;\n"
        "varying vec4 v;\n"
        "void main() {\n"
        "  v = vec4(vertex_normal + vertex_binormal + vertex_tangent, attribute4)\n"
        "    + vec4(vertex_texcoords0, vertex_texcoords1) + vertex_color;\n"
        "  gl_Position = vec4(vertex_position, 1.0);\n"
        "}",
        "#version 120\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }");
    ASSERT_NE(shader, nullptr);
    unsigned int program = ProgramOf(shader);
    const struct {
        const char* name;
        int index;
    } expected[] = {{"vertex_position", 0}, {"vertex_normal", 1},   {"vertex_texcoords0", 2},
                    {"vertex_texcoords1", 3}, {"attribute4", 4},    {"vertex_color", 5},
                    {"vertex_binormal", 6},   {"vertex_tangent", 7}};
    for (const auto& attribute : expected) {
        EXPECT_EQ(glGetAttribLocation(program, attribute.name), attribute.index) << attribute.name;
    }
    shader->Release();
}

TEST_F(ShaderTest, SamplersNamedTextureGetTheirUnit) {
    Shader* shader = Build(PassVertex,
                           "#version 120\n"
                           "uniform sampler2D texture3; uniform samplerCube texture7;\n"
                           "uniform sampler3D texture5; uniform sampler2D texture31;\n"
                           "void main() { gl_FragColor = texture2D(texture3, vec2(0.5))\n"
                           "  + textureCube(texture7, vec3(1.0)) + texture3D(texture5, vec3(0.5))\n"
                           "  + texture2D(texture31, vec2(0.5)); }");
    ASSERT_NE(shader, nullptr);
    unsigned int program = ProgramOf(shader);
    const struct {
        const char* name;
        int unit;
    } expected[] = {{"texture3", 3}, {"texture7", 7}, {"texture5", 0}, {"texture31", 31}};
    for (const auto& sampler : expected) {
        GLint unit = -1;
        glGetUniformiv(program, glGetUniformLocation(program, sampler.name), &unit);
        EXPECT_EQ(unit, sampler.unit) << sampler.name;
    }
    shader->Release();
}

TEST_F(ShaderTest, ArrayUniformsAreFoundByTheirBareName) {
    Shader* shader = Build(PassVertex,
                           "#version 120\n"
                           "uniform vec4 lightcolor[4]; uniform float weights[4];\n"
                           "uniform int counts[2];\n"
                           "void main() { gl_FragColor = lightcolor[0] + lightcolor[3]\n"
                           "  + vec4(weights[0] + weights[3] + float(counts[1])); }");
    ASSERT_NE(shader, nullptr);
    Uniform* lightcolor = shader->GetUniform("lightcolor");
    ASSERT_NE(lightcolor, nullptr);
    // The uniform table keeps the array under the name the driver reports, with "[0]"; both that
    // name and the bare name find the same entry, of size 4, which also fills the LightColor
    // built-in slot.
    EXPECT_EQ(lightcolor->name, "lightcolor[0]");
    EXPECT_EQ(lightcolor->size, 4);
    EXPECT_EQ(shader->GetUniform("lightcolor[0]"), lightcolor);
    EXPECT_EQ(shader->builtins[Shader::LightColor], lightcolor);

    PrintCapture capture;
    // The single-float setter looks the name up exactly, so the bare name finds nothing.
    EXPECT_FALSE(shader->SetFloat("weights", 1.0f));
    EXPECT_TRUE(capture.Lines().empty());
    // The exact element name is found, but the array's size of 4 is refused by the single-value
    // setter, which prints an error.
    EXPECT_FALSE(shader->SetFloat("weights[0]", 1.0f));
    EXPECT_EQ(capture.Lines(),
              std::vector<std::string>{"Error: Uniform \"weights[0]\" does not have a size of 1."});
    const float weights[4] = {1, 2, 3, 4};
    // The array setter accepts the bare name with a count that matches the array's size.
    EXPECT_TRUE(shader->SetFloat("weights", weights, 4));
    // The integer setter finds the array by its bare name too, and refuses its type.
    EXPECT_FALSE(shader->SetInt("weights", 1));
    // The size error and the type error are the only two lines printed so far.
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines().back(), "Error: Uniform \"weights[0]\" is not an integer value.");
    const float colors[16] = {};
    // Four vec4 values take 16 floats.
    EXPECT_TRUE(shader->SetVec4("lightcolor", colors, 4));
    // The getters read single values only: an array reads as 0 whatever it holds.
    Uniform* counts = shader->GetUniform("counts");
    ASSERT_NE(counts, nullptr);
    // glUniform writes to the program in use, so the program is bound before setting the first
    // element directly.
    glUseProgram(ProgramOf(shader));
    glUniform1i(counts->location, 7);
    EXPECT_EQ(shader->GetInt("counts"), 0);
    EXPECT_EQ(shader->GetFloat("weights"), 0.0f);
    shader->Release();
}

TEST_F(ShaderTest, DestroyingTheCurrentShaderClearsItButDisableDoesNot) {
    Shader* shader = Build(PassVertex, WhiteFragment);
    ASSERT_NE(shader, nullptr);
    shader->Enable();
    EXPECT_EQ(Shader::GetCurrent(), shader);
    shader->Disable();
    // Disable only unbinds the GL program; the engine still reports the shader as current until
    // the shader is destroyed.
    EXPECT_EQ(Shader::GetCurrent(), shader);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    shader->Release();
    EXPECT_EQ(Shader::GetCurrent(), nullptr);
}

TEST_F(ShaderTest, TheDriverSetsAndClearsTheCurrentShader) {
    Shader* shader = Build(PassVertex, WhiteFragment);
    ASSERT_NE(shader, nullptr);
    driver->SetShader(shader);
    EXPECT_EQ(Shader::GetCurrent(), shader);
    EXPECT_NE(ProgramOf(shader), 0u);
    // The driver's null shader clears both the engine's current shader and the GL binding.
    driver->SetShader(nullptr);
    EXPECT_EQ(Shader::GetCurrent(), nullptr);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    shader->Release();
}

TEST_F(ShaderTest, EnableSendsTheBuiltInsOutsideACameraPass) {
    Shader* shader = Build(
        "#version 120\nattribute vec3 vertex_position;\n"
        "uniform mat4 projectionmatrix; uniform mat4 drawmatrix; uniform vec2 buffersize;\n"
        "uniform float currenttime; uniform vec4 drawcolor;\n"
        "uniform mat4 projectioncameramatrix; uniform vec3 cameraposition; uniform int "
        "ameradrawmode;\n"
        "varying vec4 v;\n"
        "void main() { v = drawcolor + vec4(buffersize, currenttime, 0.0)\n"
        "  + vec4(cameraposition, float(ameradrawmode));\n"
        "  gl_Position = projectioncameramatrix * projectionmatrix * drawmatrix\n"
        "    * vec4(vertex_position, 1.0); }",
        "#version 120\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }");
    ASSERT_NE(shader, nullptr);
    test::ManualClock clock;
    // With the manual clock advanced by 1234, the time is nonzero, so a currenttime left at 0
    // cannot pass by accident.
    clock.Advance(1234);
    ASSERT_GT(Time::GetCurrent(), 0);
    context->SetColor(0.25f, 0.5f, 0.75f, 1.0f);
    // Camera values set before stay: with no camera rendering, Enable leaves them alone.
    ASSERT_EQ(driver->renderingcamera, nullptr);
    ASSERT_TRUE(shader->SetVec3("cameraposition", Vec3(7, 8, 9)));
    ASSERT_TRUE(shader->SetInt("ameradrawmode", 5));
    const Mat4 kept = driver->projectioncameramatrix;
    // Changing the driver's matrix just before Enable shows that projectioncameramatrix is still
    // sent outside a camera pass, since the uniform must match the altered value; the original is
    // put back afterwards.
    driver->projectioncameramatrix.t = Vec4(3, 4, 5, 1);
    shader->Enable();
    EXPECT_EQ(shader->GetVec3("cameraposition"), Vec3(7, 8, 9));
    EXPECT_EQ(shader->GetInt("ameradrawmode"), 5);
    EXPECT_EQ(shader->GetMat4("projectioncameramatrix"), driver->projectioncameramatrix);
    driver->projectioncameramatrix = kept;
    EXPECT_EQ(shader->GetFloat("currenttime"), float(Time::GetCurrent()));
    Vec2 size = shader->GetVec2("buffersize");
    // buffersize holds the fixture's context size.
    EXPECT_EQ(size.x, float(Width));
    EXPECT_EQ(size.y, float(Height));
    Vec4 color = shader->GetVec4("drawcolor");
    EXPECT_EQ(color.x, 0.25f);
    EXPECT_EQ(color.y, 0.5f);
    EXPECT_EQ(color.z, 0.75f);
    EXPECT_EQ(color.w, 1.0f);
    Mat4 projection = shader->GetMat4("projectionmatrix");
    Mat4 expected = driver->projectionmatrix;
    // Only the translation and two diagonal entries are compared against the driver's projection.
    EXPECT_EQ(projection.t.x, expected.t.x);
    EXPECT_EQ(projection.i.x, expected.i.x);
    EXPECT_EQ(projection.j.y, expected.j.y);
    shader->Release();
}

TEST_F(ShaderTest, EnableSendsTheCameraBuiltInsDuringAPass) {
    Shader* shader = Build(
        "#version 120\nattribute vec3 vertex_position;\n"
        "uniform int ameradrawmode; uniform int ameraprojectionmode;\n"
        "uniform vec4 lighting_ambient; uniform vec3 cameraposition;\n"
        "uniform vec2 camerarange; uniform float camerazoom;\n"
        "uniform mat4 cameramatrix; uniform mat4 camerainversematrix;\n"
        "uniform mat3 cameranormalmatrix; uniform mat3 camerainversenormalmatrix;\n"
        "uniform mat4 prevprojectioncameramatrix;\n"
        "varying vec4 v;\n"
        "void main() { v = lighting_ambient + vec4(cameraposition, camerazoom)\n"
        "  + vec4(camerarange, float(ameradrawmode + ameraprojectionmode), 0.0)\n"
        "  + vec4(cameranormalmatrix[0] + camerainversenormalmatrix[1], 0.0);\n"
        "  gl_Position = prevprojectioncameramatrix * camerainversematrix * cameramatrix *\n"
        "    vec4(vertex_position, 1.0); }",
        "#version 120\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }");
    ASSERT_NE(shader, nullptr);
    World* world = World::Create();
    world->SetAmbientLight(0.1f, 0.2f, 0.3f, 0.4f);
    // A parent apart from the origin and a turn tell local from global and a matrix from its
    // inverse.
    Camera* parent = driver->CreateCamera(nullptr);
    parent->SetPosition(10, 0, 0);
    // The camera's local position (1,2,3) under a parent at (10,0,0) would be (11,2,3) in global
    // terms, so the expected (1,2,3) below shows that cameraposition is sent in local coordinates.
    Camera* camera = driver->CreateCamera(parent);
    camera->SetPosition(1, 2, 3);
    camera->SetRotation(0, 90, 0);
    camera->SetDrawMode(1);
    camera->SetProjectionMode(2);
    camera->SetRange(0.5f, 50.0f);
    camera->SetZoom(2.0f);
    // What the pass before left for this camera: any matrix apart from the others.
    const Mat4 previous = parent->GetMatrix(true);
    camera->prevprojectioncameramatrix = previous;
    // Enable sends the camera values only while a camera is rendering; it is set just for this
    // call and cleared right after.
    driver->renderingcamera = camera;
    shader->Enable();
    driver->renderingcamera = nullptr;

    EXPECT_EQ(shader->GetInt("ameradrawmode"), 1);
    EXPECT_EQ(shader->GetInt("ameraprojectionmode"), 2);
    Vec4 ambient = shader->GetVec4("lighting_ambient");
    EXPECT_FLOAT_EQ(ambient.x, 0.1f);
    EXPECT_FLOAT_EQ(ambient.w, 0.4f);
    Vec3 position = shader->GetVec3("cameraposition");
    EXPECT_FLOAT_EQ(position.x, 1.0f);
    EXPECT_FLOAT_EQ(position.y, 2.0f);
    EXPECT_FLOAT_EQ(position.z, 3.0f);
    Vec2 range = shader->GetVec2("camerarange");
    EXPECT_FLOAT_EQ(range.x, 0.5f);
    EXPECT_FLOAT_EQ(range.y, 50.0f);
    EXPECT_FLOAT_EQ(shader->GetFloat("camerazoom"), 2.0f);
    const Mat4 global = camera->GetMatrix(true);
    const Mat4 inverse = global.Inverse();
    const struct {
        const char* name;
        const Mat4& expected;
        bool full;
    } matrices[] = {{"cameramatrix", global, true},
                    {"camerainversematrix", inverse, true},
                    {"prevprojectioncameramatrix", previous, true},
                    {"cameranormalmatrix", global, false},
                    {"camerainversenormalmatrix", inverse, false}};
    // Full matrices are compared on four rows and the normal matrices, read as 3x3, on the first
    // three rows of the expected global matrix or its inverse. Only x, y and z are checked, within
    // 1e-4.
    for (const auto& m : matrices) {
        const Mat3 normal = shader->GetMat3(m.name);
        Mat4 got = m.full ? shader->GetMat4(m.name) : Mat4(normal.i, normal.j, normal.k, Vec3());
        const Vec4 rows[] = {got.i, got.j, got.k, got.t};
        const Vec4 want[] = {m.expected.i, m.expected.j, m.expected.k, m.expected.t};
        for (int row = 0; row < (m.full ? 4 : 3); ++row) {
            EXPECT_NEAR(rows[row].x, want[row].x, 1e-4f) << m.name << " row " << row;
            EXPECT_NEAR(rows[row].y, want[row].y, 1e-4f) << m.name << " row " << row;
            EXPECT_NEAR(rows[row].z, want[row].z, 1e-4f) << m.name << " row " << row;
        }
    }

    camera->Release();
    parent->Release();
    world->Release();
    shader->Release();
}

TEST_F(ShaderTest, CopyBuildsItsOwnProgramFromTheSources) {
    Shader* shader = Build(PassVertex, WhiteFragment);
    ASSERT_NE(shader, nullptr);
    shader->SetSource("evaluation", Shader::TessEvaluation);
    shader->SetSource("control", Shader::TessControl);
    // The copy starts with its own count of 1 and builds a separate program. The pixel and
    // tessellation-evaluation sources carry over, but the tessellation-control source reads empty
    // in the copy.
    auto* copy = static_cast<Shader*>(shader->Copy());
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(copy->GetSource(Shader::Pixel), WhiteFragment);
    EXPECT_EQ(copy->GetSource(Shader::TessEvaluation), "evaluation");
    EXPECT_EQ(copy->GetSource(Shader::TessControl), "");
    EXPECT_NE(ProgramOf(copy), 0u);
    EXPECT_NE(ProgramOf(copy), ProgramOf(shader));
    copy->Release();
    shader->Release();
}

// Every shader file the data folder ships builds without a line from the driver, whose warnings
// go to the same logs as its errors, and its program takes exactly the uniforms the engine sends
// it: none the engine sends is missing and none the program reads is left unset.
TEST_F(ShaderTest, TheEngineShaderFilesBuildCleanlyWithTheUniformsTheEngineSends) {
    // Expected uniform names are built as space-separated lists and compared as sorted words, so
    // order does not matter; array uniforms appear with "[0]", as the driver reports them.
    const std::string draw2d = "drawcolor drawmatrix position[0] projectionmatrix";
    const std::string image = draw2d + " texcoords[0] texture0";
    const std::string entity = "entitymatrix projectioncameramatrix";
    const std::string coloured = entity + " materialcolordiffuse";
    const std::string lights =
        " lightcolor[0] lightdirection[0] lightingconeanglescos[0] lightposition[0] lightrange[0]";
    const std::string model =
        coloured + " cameramatrix camerainversematrix lighting_ambient texture0";
    const struct {
        const char* file;
        std::string uniforms;
    } cases[] = {
        {"Shaders/Drawing/DrawImage.shader", image},
        {"Shaders/Drawing/DrawImageCubemap.shader", image},
        {"Shaders/Drawing/DrawLCDText.shader", image},
        {"Shaders/Drawing/DrawText.shader", image},
        {"Shaders/Drawing/DrawPrimitive.shader", draw2d + " offset"},
        {"Shaders/Dynamic/default.shader", coloured},
        {"Shaders/Effects/particle.shader", coloured + " texture0"},
        {"Shaders/Model/diffuse.shader", model + lights},
        {"Shaders/OcclusionQuery.shader", entity},
        // The grid's clip planes are placed in eye space by the fixed-function modelview.
        {"Shaders/grid.shader", coloured + " Color gl_ModelViewMatrix"},
        {"Shaders/solid.shader", coloured},
        {"Shaders/textured.shader", coloured + " texture0"},
        {"Shaders/wireframe.shader", coloured},
    };
    // Collects the keys of the shader's uniform table, sorted, for comparison with the expected
    // lists.
    auto names = [](OpenGL2Shader* shader) {
        std::vector<std::string> found;
        for (const auto& entry : shader->uniforms) found.push_back(entry.first);
        std::sort(found.begin(), found.end());
        return found;
    };
    auto sorted = [](const std::string& list) {
        std::vector<std::string> words = String::Split(list, " ");
        std::sort(words.begin(), words.end());
        return words;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = FileSystem::RealPath(test::DataDir() + "/" + c.file);
        PrintCapture capture;
        // A null result means the file did not load or was not built by the OpenGL 2 back end;
        // either way the loop stops for this file.
        auto* shader = dynamic_cast<OpenGL2Shader*>(Shader::Load(path, Asset::Unmanaged));
        ASSERT_NE(shader, nullptr);
        EXPECT_NE(ProgramOf(shader), 0u);
        EXPECT_EQ(names(shader), sorted(c.uniforms));
        // Each light count a draw can have: the model shader builds a variant for it, with the
        // light uniforms only where it has lights; the others draw as they are.
        for (int count = 0; count <= OpenGL2Shader::MaxLights; ++count) {
            OpenGL2Shader* variant = shader->LightVariant(count);
            if (c.uniforms.find("lightposition") == std::string::npos) {
                EXPECT_EQ(variant, shader);
                continue;
            }
            ASSERT_NE(variant, shader) << count;
            // Without lights the camera matrices only served the lighting.
            const std::string unlit = coloured + " lighting_ambient texture0";
            EXPECT_EQ(names(variant), sorted(count == 0 ? unlit : model + lights)) << count;
        }
        // Checked after all the variants are built, so neither the load nor the variants may print
        // anything beyond the loading line.
        EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Loading shader \"" + path + "\"..."});
        shader->Release();
    }
}

}  // namespace
}  // namespace engine
