// Uniform setters: type and count checks with their messages, matrix layout, the float cache.

#include "GLTest.h"
#include "TestSupport.h"

#include "graphics/Material.h"
#include "graphics/Shader.h"
#include "graphics/Uniform.h"

#include <GL/glew.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace {

using test::PrintCapture;

// Each test gets a freshly linked program that holds one uniform of each kind the setters handle,
// made current before the test runs.
class UniformTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        shader = Shader::Create();
        // Every uniform feeds the output, so the linker keeps them all active and GetUniform can
        // find each by name.
        shader->SetSource(
            "#version 120\nattribute vec3 vertex_position;\n"
            "uniform float f; uniform float farray[4]; uniform int i; uniform vec2 v2;\n"
            "uniform vec3 v3; uniform vec4 v4; uniform mat3 m3; uniform mat4 m4;\n"
            "uniform sampler2D texture0; uniform vec4 v4array[2];\n"
            "varying vec4 v;\n"
            "void main() { v = vec4(f + farray[0] + farray[3] + float(i), v2, 0.0)\n"
            "  + vec4(v3, 0.0) + v4 + v4array[1] + vec4(m3[1], 0.0) + texture2D(texture0, v2);\n"
            "  gl_Position = m4 * vec4(vertex_position, 1.0); }",
            Shader::Vertex);
        shader->SetSource("#version 120\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }",
                          Shader::Pixel);
        ASSERT_TRUE(shader->Compile(Shader::Vertex));
        ASSERT_TRUE(shader->Compile(Shader::Pixel));
        ASSERT_TRUE(shader->Link());
        shader->Enable();
        // The raw program name lets the tests read uniforms back with plain GL, apart from the
        // engine.
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    }
    void TearDown() override { shader->Release(); }
    // Looks up a uniform through the engine; if it is missing, the test fails but null is still
    // returned.
    Uniform* U(const std::string& name) {
        Uniform* uniform = shader->GetUniform(name);
        EXPECT_NE(uniform, nullptr) << name;
        return uniform;
    }
    std::vector<float> Floats(const std::string& name, int count) {
        // The buffer is filled with -1 so that unwritten slots show up, and its 16 floats hold the
        // largest uniform, a mat4.
        std::vector<float> values(16, -1.0f);
        glGetUniformfv(program, glGetUniformLocation(program, name.c_str()), values.data());
        // Only the first count values are compared.
        values.resize(count);
        return values;
    }
    Shader* shader = nullptr;
    GLint program = 0;
};

TEST_F(UniformTest, SettersRefuseOtherTypesAndCountsWithTheirMessage) {
    const float values[16] = {};
    const struct {
        const char* name;
        // Calls one setter on the uniform and returns its result.
        std::function<bool(Uniform*)> set;
        const char* uniform;
        const char* message;
    } cases[] = {
        {"int on float", [](Uniform* u) { return u->SetInt(1); }, "f", " is not an integer value."},
        {"float on int", [](Uniform* u) { return u->SetFloat(1.0f); }, "i",
         " is not a float value."},
        {"float array on vec2", [&](Uniform* u) { return u->SetFloat(values, 1); }, "v2",
         " is not a float value."},
        {"vec2 on vec3", [](Uniform* u) { return u->SetVec2(Vec2(1, 2)); }, "v3",
         " is not a vec2 value."},
        {"vec3 on vec4", [](Uniform* u) { return u->SetVec3(Vec3(1, 2, 3)); }, "v4",
         " is not a vec3 value."},
        {"vec4 array on vec3", [&](Uniform* u) { return u->SetVec4(values, 1); }, "v3",
         " is not a vec4 value."},
        {"mat3 on mat4", [](Uniform* u) { return u->SetMat3(Mat3()); }, "m4",
         " is not a mat3 value."},
        {"mat4 on mat3", [](Uniform* u) { return u->SetMat4(Mat4()); }, "m3",
         " is not a mat4 value."},
        {"single float on an array", [](Uniform* u) { return u->SetFloat(2.0f); }, "farray",
         " does not have a size of 1."},
        {"single vec4 on an array", [](Uniform* u) { return u->SetVec4(Vec4(1, 2, 3, 4)); },
         "v4array", " does not have a size of 1."},
        {"array of 3 on 4", [&](Uniform* u) { return u->SetFloat(values, 3); }, "farray",
         " does not have a size of 3."},
        {"array of 2 on a plain vec2", [&](Uniform* u) { return u->SetVec2(values, 2); }, "v2",
         " does not have a size of 2."},
    };
    for (const auto& c : cases) {
        Uniform* uniform = U(c.uniform);
        // The capture collects printed lines, so the single expected error line can be compared
        // exactly.
        PrintCapture capture;
        EXPECT_FALSE(c.set(uniform)) << c.name;
        // The prefix quotes the uniform's name as the engine stores it.
        std::vector<std::string> expected = {"Error: Uniform \"" + uniform->name + "\"" + c.message};
        EXPECT_EQ(capture.Lines(), expected) << c.name;
    }
}

TEST_F(UniformTest, ArrayFormsWithNoElementFailSilently) {
    const float values[4] = {};
    PrintCapture capture;
    // A count of zero or below returns false and prints nothing, unlike the type and size
    // refusals.
    EXPECT_FALSE(U("farray")->SetFloat(values, 0));
    EXPECT_FALSE(U("v2")->SetVec2(values, -1));
    EXPECT_FALSE(U("v3")->SetVec3(values, 0));
    EXPECT_FALSE(U("v4")->SetVec4(values, 0));
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(UniformTest, AcceptedValuesReachTheProgram) {
    const float four[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    EXPECT_TRUE(U("farray")->SetFloat(four, 4));
    // farray[3] reads the last element, 4.5.
    EXPECT_EQ(Floats("farray[3]", 1), std::vector<float>{4.5f});
    EXPECT_TRUE(U("v2")->SetVec2(Vec2(1, 2)));
    EXPECT_EQ(Floats("v2", 2), (std::vector<float>{1, 2}));
    // With a count of 1, the array form fills the vec3 from the first three of the four floats.
    EXPECT_TRUE(U("v3")->SetVec3(four, 1));
    EXPECT_EQ(Floats("v3", 3), (std::vector<float>{1.5f, 2.5f, 3.5f}));
    EXPECT_TRUE(U("v4")->SetVec4(Vec4(4, 3, 2, 1)));
    EXPECT_EQ(Floats("v4", 4), (std::vector<float>{4, 3, 2, 1}));
    EXPECT_TRUE(U("i")->SetInt(-7));
    GLint value = 0;
    glGetUniformiv(program, glGetUniformLocation(program, "i"), &value);
    EXPECT_EQ(value, -7);
    // A sampler takes a unit number through SetInt, as a plain int does.
    EXPECT_TRUE(U("texture0")->SetInt(3));
    glGetUniformiv(program, glGetUniformLocation(program, "texture0"), &value);
    EXPECT_EQ(value, 3);
}

TEST_F(UniformTest, ASamplerRefusesAUnitTheDeviceLacks) {
    GLint units = 0;
    // Valid units run from 0 to one below the device's combined limit.
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    Uniform* sampler = U("texture0");
    // The highest valid unit sets the value that each refused call must leave in place.
    ASSERT_TRUE(sampler->SetInt(units - 1));
    for (int unit : {-1, units, 1000}) {
        PrintCapture capture;
        EXPECT_FALSE(sampler->SetInt(unit)) << unit;
        std::vector<std::string> expected = {"Error: Uniform \"texture0\" cannot sample texture unit " +
                                             std::to_string(unit) + "."};
        EXPECT_EQ(capture.Lines(), expected);
        GLint value = 0;
        glGetUniformiv(program, glGetUniformLocation(program, "texture0"), &value);
        // After every refusal the program still holds units - 1.
        EXPECT_EQ(value, units - 1) << unit;
    }
    // A plain integer takes any value.
    EXPECT_TRUE(U("i")->SetInt(1000));
}

TEST_F(UniformTest, AMaterialValueSendsWhatItsCountSays) {
    // The rows are 1 to 4, 5 to 8, 9 to 12 and 13 to 16, in constructor order.
    Mat4 m(Vec4(1, 2, 3, 4), Vec4(5, 6, 7, 8), Vec4(9, 10, 11, 12), Vec4(13, 14, 15, 16));
    struct Case {
        const char* name;
        int count;
        std::vector<float> expected;
    };
    // Each uniform starts at 0.5; a count with no setter leaves it so.
    const Case cases[] = {
        {"f", 1, {1}},
        {"v2", 2, {1, 2}},
        {"v3", 3, {1, 2, 3}},
        {"v4", 4, {1, 2, 3, 4}},
        {"m4", 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"m3", 9, std::vector<float>(9, 0.5f)},
        {"v4", 0, std::vector<float>(4, 0.5f)},
        {"v3", 5, std::vector<float>(3, 0.5f)},
    };
    for (const Case& c : cases) {
        // Each uniform is first set to 0.5 with the raw GL call that matches its width, so an
        // untouched uniform reads back 0.5.
        const std::vector<float> half(16, 0.5f);
        const GLint at = glGetUniformLocation(program, c.name);
        ASSERT_GE(at, 0) << c.name;
        // The size of the expected vector picks the GL call: 1 is a float, 2 to 4 are vectors, 9
        // is a mat3, and anything else is taken as a 16-float mat4.
        switch (c.expected.size()) {
            case 1: glUniform1f(at, 0.5f); break;
            case 2: glUniform2fv(at, 1, half.data()); break;
            case 3: glUniform3fv(at, 1, half.data()); break;
            case 4: glUniform4fv(at, 1, half.data()); break;
            case 9: glUniformMatrix3fv(at, 1, GL_FALSE, half.data()); break;
            default: glUniformMatrix4fv(at, 1, GL_FALSE, half.data()); break;
        }
        MaterialValue value;
        value.name = c.name;
        value.value = m;
        // Going by the cases, counts 1 to 4 send that many floats from the start of the matrix, 16
        // sends all of it, and 0, 5 and 9 send nothing.
        value.count = c.count;
        value.Apply(shader);
        EXPECT_EQ(Floats(c.name, static_cast<int>(c.expected.size())), c.expected)
            << c.name << " count " << c.count;
    }
}

TEST_F(UniformTest, MatrixRowsArriveAsColumns) {
    Mat4 translation;
    // The engine matrix keeps the translation in its fourth row.
    translation.t = Vec4(5, 6, 7, 1);
    EXPECT_TRUE(U("m4")->SetMat4(translation));
    // Column-major storage: the fourth column holds the translation.
    EXPECT_EQ(Floats("m4", 16),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}));
    Mat3 rows(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9));
    EXPECT_TRUE(U("m3")->SetMat3(rows));
    // Mat3 rows arrive as columns too: the first row, 1, 2, 3, reads back as the first column.
    EXPECT_EQ(Floats("m3", 9), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Counts calls through the single-float entry point.
int uniform1fcalls = 0;
// Holds GLEW's own entry point so the counter can forward every call to it.
PFNGLUNIFORM1FPROC realuniform1f = nullptr;
// Replaces glUniform1f: it counts each call, then forwards it to the saved entry point.
void GLAPIENTRY CountUniform1f(GLint location, GLfloat value) {
    ++uniform1fcalls;
    realuniform1f(location, value);
}

TEST_F(UniformTest, TheSingleFloatCacheSkipsRepeatsAndFollowsEveryWrite) {
    realuniform1f = glUniform1f;
    // glUniform1f is a GLEW function pointer, so this assignment sends every engine call through
    // the counter until it is restored at the end.
    glUniform1f = CountUniform1f;
    uniform1fcalls = 0;
    Uniform* f = U("f");
    EXPECT_TRUE(f->SetFloat(2.5f));
    EXPECT_TRUE(f->SetFloat(2.5f));
    // The repeated 2.5 is answered from the cache without a GL call.
    EXPECT_EQ(uniform1fcalls, 1);
    // A different value goes through to GL and updates the cache.
    EXPECT_TRUE(f->SetFloat(3.0f));
    EXPECT_EQ(uniform1fcalls, 2);

    // The array form writes the same uniform; the single form must not trust a stale cache.
    const float one[1] = {2.5f};
    // The array form sets f to 2.5 while the single-float cache holds 3.0.
    EXPECT_TRUE(f->SetFloat(one, 1));
    EXPECT_EQ(Floats("f", 1), std::vector<float>{2.5f});
    // If the array write had left the cache at 3.0, this call would be skipped and f would stay
    // 2.5.
    EXPECT_TRUE(f->SetFloat(3.0f));
    EXPECT_EQ(Floats("f", 1), std::vector<float>{3.0f});
    // Restoring the real entry point keeps the counter out of later tests.
    glUniform1f = realuniform1f;
}

}  // namespace
}  // namespace engine
