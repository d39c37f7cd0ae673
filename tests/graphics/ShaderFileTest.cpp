// The shader file's sections, read without a device.

#include "TestSupport.h"

#include "core/Bank.h"
#include "core/BankStream.h"
#include "graphics/opengl2/OpenGL2Shader.h"

#include <string>

namespace engine {
namespace {

using test::PrintCapture;

// Reads the text as a shader file into a fresh shader; the shader is returned to the caller.
OpenGL2Shader* Read(const std::string& text) {
    // The bank is sized to the text, and Poke is skipped for the empty case, so an empty file
    // reaches ReadSections as an empty stream.
    Bank* bank = Bank::Create(static_cast<int>(text.size()));
    if (!text.empty()) bank->Poke(0, text.data(), static_cast<int>(text.size()));
    BankStream* stream = BankStream::Create(bank, true);
    auto* shader = new OpenGL2Shader();
    // Only the stream is released here; the shader goes back to the caller, who must release it.
    shader->ReadSections(stream);
    stream->Release();
    return shader;
}

// Headers are matched with exact case and backend; text before the first matching header and text
// under any other header is dropped. Each section is trimmed of its first blank line and its final
// line break.
TEST(ShaderFileTest, SectionsFillTheirStages) {
    const struct {
        const char* name;
        std::string text;
        std::string vertex;
        std::string pixel;
    } cases[] = {
        {"plain", "@OpenGL2.Vertex\nvoid main(){}\n@OpenGL2.Fragment\nuniform float f;\n",
         "void main(){}", "uniform float f;"},
        {"blanks around the header", "  @OpenGL2.Vertex\t\nv\n", "v", ""},
        {"lower-case header is skipped", "@opengl2.vertex\nskipped\n@OpenGL2.Fragment\nf\n", "",
         "f"},
        {"lines before the first header", "before\n\n@OpenGL2.Fragment\nf\n", "", "f"},
        {"first blank line dropped, inner ones kept",
         "@OpenGL2.Vertex\n\n#version 120\n\n  indented  \n", "#version 120\n\n  indented  ", ""},
        {"other back ends and stages are skipped",
         "@OpenGL4.Vertex\nno\n@OpenGL2.Vertex\nyes\n@OpenGL2.Geometry\nno\n", "yes", ""},
        {"carriage returns and NULs end lines",
         std::string("@OpenGL2.Vertex\r\na\rb\0c\n@OpenGL2.Fragment\r\nd", 43), "a\nb\nc", "d"},
        {"no trailing newline", "@OpenGL2.Fragment\nlast", "", "last"},
        {"empty file", "", "", ""},
    };
    for (const auto& c : cases) {
        PrintCapture capture;
        OpenGL2Shader* shader = Read(c.text);
        EXPECT_EQ(shader->GetSource(Shader::Vertex), c.vertex) << c.name;
        EXPECT_EQ(shader->GetSource(Shader::Pixel), c.pixel) << c.name;
        // None of these inputs, including skipped headers and stray text, may print anything.
        EXPECT_TRUE(capture.Lines().empty()) << c.name;
        shader->Release();
    }
}

TEST(ShaderFileTest, ARepeatedSectionAsksOnceAndKeepsTheLaterText) {
    PrintCapture capture;
    OpenGL2Shader* shader =
        Read("@OpenGL2.Fragment\nfirst\n@OpenGL2.Vertex\nv\n@OpenGL2.Fragment\nsecond\n");
    EXPECT_EQ(shader->GetSource(Shader::Pixel), "second");
    EXPECT_EQ(shader->GetSource(Shader::Vertex), "v");
    // The second Fragment section replaces the first and prints a single "?" line.
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"?"});
    shader->Release();
}

TEST(ShaderFileTest, TranslateSourceSplitsStatementsAndDropsDirectives) {
    auto* shader = new OpenGL2Shader();
    std::string source =
        "\n#version 120\n// comment only\nattribute vec3 p; // trailing\n"
        "void main() {\n  VertexPosition = vec4(p, 1.0); x = 1;\n}";
    EXPECT_EQ(shader->TranslateSource(source),
              "attribute vec3 p;//line:4\n"
              ";//line:4\n"
              "void main() {\n"
              "gl_Position = vec4(p, 1.0);//line:6\n"
              "x = 1;//line:6\n"
              "}");
    shader->Release();
}

}  // namespace
}  // namespace engine
