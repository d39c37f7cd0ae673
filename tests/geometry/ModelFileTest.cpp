/*
 * Checks the model file reader from end to end. Each test builds a chunk tree with
 * ModelFileWriter, writes its bytes into a temporary folder or a memory bank stream, loads them
 * through Model::Load, and then inspects the resulting models, bones, surfaces, animations,
 * materials, printed lines and the world's entity count. The fixture creates a World before each
 * test and releases it after, so every test can check that a load joined that world or left it
 * unchanged. Load and LoadBytes keep the last written path so tests can match error lines that
 * quote it. The closing random test builds a NodeModel description and a chunk tree side by side
 * in RandomNode, and ExpectNode then walks the loaded entity tree against that description.
 */
#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/FileSystem.h"
#include "geometry/Bone.h"
#include "geometry/Model.h"
#include "geometry/ModelFactory.h"
#include "geometry/Surface.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/VertexArray.h"
#include "scene/World.h"

#include "GLTest.h"
#include "ModelFileWriter.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

using namespace engine;
using engine::test::ModelFileWriter;
using W = engine::test::ModelFileWriter;

namespace {

// A triangle's positions, normals and indices.
const std::vector<float> TrianglePositions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
// Every vertex gets the same normal, (0, 0, -1), so a test reading any vertex's normal expects
// that vector.
const std::vector<float> TriangleNormals = {0, 0, -1, 0, 0, -1, 0, 0, -1};

// Builds a surface chunk from positions (kind 1, three floats a vertex), normals (kind 2) and
// 16-bit indices 0, 1, 2, then appends the extra chunks after them in file order; with no extras
// it is the plain triangle.
W::Chunk Triangle(std::vector<W::Chunk> extra = {}) {
    std::vector<W::Chunk> children = {W::Floats(1, 3, TrianglePositions), W::Floats(2, 3, TriangleNormals),
                                      W::Indices16({0, 1, 2})};
    for (auto& chunk : extra) children.push_back(std::move(chunk));
    return W::Surface(std::move(children));
}

// The fixture gives every test a fresh world and a temporary folder; the per-file state is the
// path of the last file written.
class ModelFileTest : public test::GLTest {
protected:
    void SetUp() override {
        // The base set-up runs first, then a world is created that later checks compare against
        // model->world and World::GetCurrent().
        GLTest::SetUp();
        world = World::Create();
    }

    // Releases the world made in SetUp, which ends each test's entities with it.
    void TearDown() override { world->Release(); }

    // Writes the file and loads it unmanaged, so that every test reads its own bytes.
    Model* Load(const W::Chunk& root, const std::string& name = "test.mdl") {
        return LoadBytes(W::Write(root), name);
    }

    Model* LoadBytes(const std::string& bytes, const std::string& name = "test.mdl") {
        // The path is kept in a member because tests compare printed lines that quote it.
        path = dir.File(name);
        // EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a function
        // that returns a value; a failed save is reported and the load still runs.
        EXPECT_TRUE(W::Save(path, bytes));
        // Unmanaged loads are not shared through the cache (LoadsAreCachedPerPath shows they get
        // their own surfaces), so a rewrite of the same path is read afresh.
        return Model::Load(path, Asset::Unmanaged);
    }

    // A temporary folder that holds each written file.
    test::TempDir dir;
    std::string path;
    // Null until SetUp creates the world.
    World* world = nullptr;
};

}  // namespace

// One node holding two surfaces, key values, a colour in its matrix's fourth column and a child
// node moved by (0, 5, 0).
TEST_F(ModelFileTest, TwoSurfacesAndAChildLimb) {
    // The matrix is stored row by row, four floats each, with the translation at entries 12 to 14;
    // entries 3, 7, 11 and 15 are the fourth entry of each row and carry the colour.
    W::Matrix top = W::Translation(1, 2, 3);
    // Colour column (0.25, 0.5, 1, 0.5): diffuse (0.75, 0.5, 0, 0.5).
    top[3] = 0.25f;
    top[7] = 0.5f;
    top[11] = 1;
    top[15] = 0.5f;
    // The second triangle adds a kind 4 array of four bytes a vertex: (0, 0, 0, 255), (255, 0, 0,
    // 255) and (0, 255, 0, 128).
    W::Chunk file = W::Header({W::Node(top, {Triangle(), Triangle({W::Bytes(4, {0, 0, 0, 255, 255, 0, 0, 255,
                                                                                0, 255, 0, 128})}),
                                             W::Properties({{"name", "top"}}),
                                             W::Node(W::Translation(0, 5, 0), {Triangle()})})});
    // Collects the lines printed while it is in scope.
    test::PrintCapture print;
    Model* model = Load(file);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(print.Contains("Loading model \"" + path + "\""));
    // Two surfaces, not three: the nested node's triangle belongs to the child and not to the
    // base.
    EXPECT_EQ(model->CountSurfaces(), 2);
    EXPECT_EQ(model->GetKeyValue("name"), "top");
    EXPECT_EQ(model->GetSurface(0)->CountVertices(), 3);
    EXPECT_EQ(model->GetSurface(0)->CountTriangles(), 1);
    EXPECT_EQ(model->GetSurface(0)->GetVertexPosition(1), Vec3(1, 0, 0));
    EXPECT_EQ(model->GetSurface(0)->GetVertexNormal(2), Vec3(0, 0, -1));
    // Colour bytes hold inverted red, green and blue.
    EXPECT_EQ(model->GetSurface(1)->GetVertexColor(0), Vec4(1, 1, 1, 1));
    EXPECT_EQ(model->GetSurface(1)->GetVertexColor(1), Vec4(0, 1, 1, 1));
    EXPECT_NEAR(model->GetSurface(1)->GetVertexColor(2).w, 128 / 255.0f, 1e-6);
    EXPECT_EQ(model->GetColor(), Vec4(0.75f, 0.5f, 0, 0.5f));
    // The file's fourth column held colour, yet the loaded matrix's fourth column is the plain (0,
    // 0, 0, 1).
    const Mat4 m = model->GetMatrix(true);
    EXPECT_EQ(m.i.w, 0);
    EXPECT_EQ(m.j.w, 0);
    EXPECT_EQ(m.k.w, 0);
    EXPECT_EQ(m.t.w, 1);
    EXPECT_EQ(model->GetPosition(), Vec3(1, 2, 3));
    // The loaded base is the skeleton root and not a limb, and it joined the fixture's world.
    EXPECT_TRUE(model->skeletonroot);
    EXPECT_FALSE(model->limb);
    EXPECT_EQ(model->world, world);

    ASSERT_EQ(model->CountChildren(), 1);
    // The nested node becomes a child model flagged as a limb, whose skeleton root is the base.
    Entity* limb = model->GetChild(0);
    EXPECT_EQ(limb->GetClass(), Model::ModelClass);
    EXPECT_TRUE(limb->limb);
    EXPECT_EQ(limb->FindSkeletonRoot(), model);
    // A stored (0, 0, 0, 1) colour column is opaque white.
    EXPECT_EQ(limb->GetColor(), Vec4(1, 1, 1, 1));
    // Global position adds the parent's (1, 2, 3) to the child's (0, 5, 0): (1, 7, 3).
    EXPECT_EQ(limb->GetPosition(true), Vec3(1, 7, 3));
    EXPECT_EQ(static_cast<Model*>(limb)->CountSurfaces(), 1);
    model->Release();
}

// Property lines end as stream lines do, and a chunk's end ends its last line: a lone CR there
// must not take the next chunk's first byte (an LF when that chunk is a surface) for its LF.
TEST_F(ModelFileTest, PropertyLinesEndAtTheirTerminatorOrTheChunkEnd) {
    // Each case stores one key/value pair with a different line ending.
    struct Case {
        const char* name;
        std::string lines;
    } cases[] = {
        {"LF", std::string("name\nbase\n")},          {"CR LF", std::string("name\r\nbase\r\n")},
        {"NUL", std::string("name\0base\0", 10)},     {"lone CR", std::string("name\rbase\r")},
        {"no terminator", std::string("name\nbase")},
    };
    for (const Case& c : cases) {
        const W::Chunk properties =
            W::Make(7, W::Data().Int(1).Raw(c.lines.data(), c.lines.size()).bytes);
        // The properties sit between two triangles, so the byte after the last line is the second
        // surface chunk's first byte.
        Model* model =
            Load(W::Header({W::Node(W::Identity, {Triangle(), properties, Triangle()})}));
        EXPECT_NE(model, nullptr) << c.name;
        // Skips the remaining checks for a failed case and goes on to the next one.
        if (!model) continue;
        EXPECT_EQ(model->GetKeyValue("name"), "base") << c.name;
        // Two surfaces show that reading the lines did not eat into the chunk that follows them.
        EXPECT_EQ(model->CountSurfaces(), 2) << c.name;
        model->Release();
    }
}

// A node mirrored along one axis (or three) keeps its mirror; two mirrors are a turn.
TEST_F(ModelFileTest, MirroredNodesKeepTheirMirror) {
    // One negative axis, one negative axis scaled by 2, all three negative, and two negative.
    const Vec3 scales[] = {{-1, 1, 1}, {1, 1, -2}, {-1, -1, -1}, {-1, -1, 1}};
    int index = 0;
    for (const Vec3& s : scales) {
        W::Matrix m = W::Translation(2, 3, 4);
        // Puts the scales on the diagonal and keeps the translation (2, 3, 4).
        m[0] = s.x, m[5] = s.y, m[10] = s.z;
        // Each case writes its own file name.
        Model* model = Load(W::Header({W::Node(W::Identity, {W::Node(m)})}),
                            "mirror" + std::to_string(index++) + ".mdl");
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->CountChildren(), 1);
        const Mat4 got = model->GetChild(0)->GetMatrix(true);
        // Entry n of the written matrix is row n / 4, column n % 4 of the loaded global matrix;
        // for (-1, -1, 1) a turn must rebuild the same diagonal.
        for (int n = 0; n < 16; ++n) EXPECT_NEAR(got[n / 4][n % 4], m[n], 1e-5) << s.x << s.y << s.z << " " << n;
        model->Release();
    }
}

// An axis scaled to nothing leaves its row without a direction; the node's rotation, and the
// poses of everything under it, must still come out of the file.
TEST_F(ModelFileTest, ZeroScaledNodesKeepTheirRotation) {
    // One axis zero, one zero with another scaled by 2, two zero, and all three zero.
    const Vec3 scales[] = {{0, 1, 1}, {1, 0, 2}, {2, 1, 0}, {0, 0, 3}, {0, 0, 0}};
    int index = 0;
    for (const Vec3& s : scales) {
        // Turned a quarter about y, then scaled: rows i = s.x * -z, j = s.y * y, k = s.z * x.
        W::Matrix m = W::Translation(2, 3, 4);
        // Rows become i = (0, 0, -s.x), j = (0, s.y, 0) and k = (s.z, 0, 0), with translation (2,
        // 3, 4).
        m[0] = 0, m[2] = -s.x, m[5] = s.y, m[8] = s.z, m[10] = 0;
        // A grandchild moved by (1, 2, 3) sits under the flattened node, so its pose depends on
        // the node's full matrix.
        Model* model = Load(W::Header({W::Node(W::Identity, {W::Node(m, {W::Node(W::Translation(1, 2, 3))})})}),
                            "flat" + std::to_string(index++) + ".mdl");
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->CountChildren(), 1);
        Entity* node = model->GetChild(0);
        ASSERT_EQ(node->CountChildren(), 1);
        // Pins the root at the origin so the node's global matrix can be compared directly with
        // its file matrix.
        model->SetPosition(0, 0, 0);
        const Mat4 got = node->GetMatrix(true);
        for (int n = 0; n < 16; ++n) EXPECT_NEAR(got[n / 4][n % 4], m[n], 1e-5) << s.x << s.y << s.z << " " << n;
        // The grandchild's (1, 2, 3) maps to 1·i + 2·j + 3·k plus (2, 3, 4); for s = (0, 1, 1)
        // that is (5, 5, 4).
        const Vec3 want(2 + 3 * s.z, 3 + 2 * s.y, 4 - s.x);
        const Vec3 position = node->GetChild(0)->GetPosition(true);
        // Compares each coordinate of the grandchild's global position within 1e-5.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(position[c], want[c], 1e-5) << s.x << s.y << s.z << " " << c;
        model->Release();
    }
}

// Each case pairs a data type with the block size that 10 vertices of three components need: 240
// for 8 bytes a component, 120 for 4, 60 for 2, 30 for 1.
TEST_F(ModelFileTest, BlockSizesFollowTheDataType) {
    // 10 vertices of 3 components: type 9 takes 8 bytes a component, type 5 one byte.
    struct Case {
        int type;
        int blockbytes;
    } cases[] = {{9, 240}, {5, 30}, {2, 30}, {4, 60}, {7, 120}, {8, 120}};
    for (const Case& c : cases) {
        // A zero-filled block exactly as long as the type needs.
        std::vector<unsigned char> block(c.blockbytes, 0);
        // Kind 20 has no surface slot: its block is read and dropped. A block one byte
        // short of what the type needs fails the load.
        W::Chunk exact = W::Header({W::Node(W::Identity, {Triangle({W::Vertices(20, c.type, 3, 10, block.data(),
                                                                                 block.size())})})});
        // The exact size loads.
        Model* model = Load(exact);
        EXPECT_NE(model, nullptr) << "type " << c.type;
        if (model) model->Release();
        W::Chunk shortened = W::Header({W::Node(
            W::Identity, {Triangle({W::Vertices(20, c.type, 3, 10, block.data(), block.size() - 1)})})});
        // One byte short must make the load return null.
        EXPECT_EQ(Load(shortened), nullptr) << "type " << c.type;
    }
    // 240 bytes of positions are 20 vertices, whatever count the file gave.
    std::vector<float> positions(60, 0.5f);
    // 60 floats are 240 bytes, which passes the type 9 check (10 × 3 × 8 = 240), yet the surface
    // ends with 240 / (3 × 4) = 20 vertices.
    W::Chunk wide = W::Header({W::Node(W::Identity, {W::Surface({W::Vertices(1, 9, 3, 10, positions.data(), 240)})})});
    Model* model = Load(wide);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetSurface(0)->CountVertices(), 20);
    // Every component reads back as 0.5, so the box's maximum is (0.5, 0.5, 0.5).
    EXPECT_EQ(model->GetSurface(0)->GetAABB().max, Vec3(0.5f, 0.5f, 0.5f));
    model->Release();
}

// Each index case builds a kind 6 chunk of count, 0, type and raw data, and gives the index width
// and first index the surface should end with.
TEST_F(ModelFileTest, IndexTypes) {
    const unsigned char bytes[3] = {2, 1, 0};
    const unsigned short shorts[3] = {1, 2, 0};
    const int ints[3] = {2, 0, 1};
    struct Case {
        const char* name;
        W::Chunk indices;
        int width;
        int first;
    } cases[] = {
        {"type 7: 4 bytes", W::Make(6, W::Data().Int(3).Int(0).Int(7).Raw(ints, 12).bytes), 4, 2},
        {"type 4: 2 bytes", W::Make(6, W::Data().Int(3).Int(0).Int(4).Raw(shorts, 6).bytes), 2, 1},
        {"type 3 keeps 2 bytes", W::Make(6, W::Data().Int(3).Int(0).Int(3).Raw(shorts, 6).bytes), 2, 1},
        // Bytes are widened to two: neither the surface nor the drawing reads one-byte indices.
        {"type 2 widened", W::Make(6, W::Data().Int(3).Int(0).Int(2).Raw(bytes, 3).bytes), 2, 2},
    };
    for (const Case& c : cases) {
        // A surface of positions and indices only.
        W::Chunk file = W::Header({W::Node(W::Identity, {W::Surface({W::Floats(1, 3, TrianglePositions), c.indices})})});
        Model* model = Load(file);
        ASSERT_NE(model, nullptr) << c.name;
        Surface* s = model->GetSurface(0);
        // Type 7 keeps four bytes an index; types 4 and 3 end as two bytes; type 2 is widened to
        // two.
        EXPECT_EQ(s->bytesperindex, c.width) << c.name;
        EXPECT_EQ(s->CountTriangles(), 1) << c.name;
        // The first index survives the widening: bytes {2, 1, 0} give 2.
        EXPECT_EQ(s->GetIndice(0), c.first) << c.name;
        model->Release();
    }
}

// Several kind 3 arrays in one surface fill texture coordinate sets in file order.
TEST_F(ModelFileTest, TextureCoordinateSets) {
    const std::vector<float> a = {0, 0, 1, 0, 0, 1};
    const std::vector<float> b = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const std::vector<float> c = {0.25f, 0, 0.25f, 0, 0.25f, 0};
    // Two arrays become set 0 (from a) and set 1 (from b).
    W::Chunk two = W::Header({W::Node(W::Identity, {Triangle({W::Floats(3, 2, a), W::Floats(3, 2, b)})})});
    Model* model = Load(two);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetSurface(0)->GetVertexTexCoords(1, 0), Vec2(1, 0));
    EXPECT_EQ(model->GetSurface(0)->GetVertexTexCoords(1, 1), Vec2(0.5f, 0.5f));
    // Set 1 is bound to the second texture coordinate attribute.
    EXPECT_EQ(model->GetSurface(0)->texcoords[1]->index, Surface::TexCoords1Attribute);
    model->Release();

    // With a third array, set 1 ends with c's values: vertex 1 reads (0.25, 0), so the later array
    // replaces b.
    W::Chunk three = W::Header({W::Node(W::Identity, {Triangle({W::Floats(3, 2, a), W::Floats(3, 2, b), W::Floats(3, 2, c)})})});
    model = Load(three);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetSurface(0)->GetVertexTexCoords(1, 0), Vec2(1, 0));
    EXPECT_EQ(model->GetSurface(0)->GetVertexTexCoords(1, 1), Vec2(0.25f, 0));
    model->Release();
}

// A file whose root is a node and not a header fails, as does a header given version 2, even one
// nested inside a good file.
TEST_F(ModelFileTest, RootIdAndVersionRefused) {
    struct Case {
        const char* name;
        W::Chunk root;
    } cases[] = {
        {"root id 2", W::Node(W::Identity, {Triangle()})},
        {"version 2", W::Header({W::Node(W::Identity, {Triangle()})}, 2)},
        {"nested version 2", W::Header({W::Node(W::Identity, {Triangle()}), W::Header({}, 2)})},
    };
    for (const Case& c : cases) {
        test::PrintCapture print;
        EXPECT_EQ(Load(c.root), nullptr) << c.name;
        // Every refusal ends with the same error line, which quotes the path and ends with a full
        // stop.
        EXPECT_EQ(print.Lines().back(), "Error: Failed to load model \"" + path + "\".") << c.name;
    }
}

// The reader names a file it cannot open without quotes; the factory made for it goes before
// the load's own line, which quotes it.
TEST_F(ModelFileTest, AMissingFilePrintsWhatWasTriedAndWhatWentAway) {
    // The resolved path is used because the printed lines name it in that form.
    const std::string missing = FileSystem::RealPath(dir.File("missing.mdl"));
    // The same lines are expected for a managed load (flags 0) and an unmanaged one.
    for (int flags : {0, Asset::Unmanaged}) {
        test::PrintCapture print;
        EXPECT_EQ(Model::Load(missing, flags), nullptr);
        // The four lines in order: the attempt, the read failure without quotes, the factory being
        // deleted, and the load's error.
        EXPECT_EQ(print.Lines(),
                  (std::vector<std::string>{"Loading model \"" + missing + "\"",
                                            "Failed to read file " + missing,
                                            "Deleting model \"" + missing + "\"",
                                            "Error: Failed to load model \"" + missing + "\"."}));
        // No asset stays registered under the path after the failure.
        EXPECT_EQ(GraphicsDriver::GetCurrent()->FindAsset(missing), nullptr);
    }
}

// Of two top-level nodes only the first is instanced; the second, with its two surfaces, leaves no
// trace.
TEST_F(ModelFileTest, TheFirstNodeIsTheBase) {
    W::Chunk file = W::Header({W::Node(W::Translation(1, 0, 0), {Triangle()}),
                               W::Node(W::Translation(2, 0, 0), {Triangle(), Triangle()})});
    Model* model = Load(file);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetPosition(), Vec3(1, 0, 0));
    EXPECT_EQ(model->CountSurfaces(), 1);
    EXPECT_EQ(model->CountChildren(), 0);
    model->Release();
}

TEST_F(ModelFileTest, UnknownChunksAreSkippedWithTheirChildrenRead) {
    // Chunk 9 under the model: its data is skipped and its node child read without a parent.
    W::Chunk file = W::Header({W::Node(W::Identity, {Triangle(), W::Make(9, "skipped bytes", {W::Node(W::Identity)})})});
    test::PrintCapture print;
    Model* model = Load(file);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(print.Contains("Unknown chunk in model file."));
    EXPECT_EQ(model->CountSurfaces(), 1);
    // The node under the unknown chunk is read but not attached to the model.
    EXPECT_EQ(model->CountChildren(), 0);
    model->Release();
}

// The factory behind a loaded model refuses to copy, and after Reset it instances nothing.
TEST_F(ModelFileTest, AFactoryIsNeverCopiedAndAResetOneHasNothingToInstance) {
    Model* model = Load(W::Header({W::Node(W::Identity, {Triangle(), W::Node(W::Identity)})}));
    ASSERT_NE(model, nullptr);
    // The model's factory is expected to be a ModelFactory; the cast checks that.
    auto* factory = dynamic_cast<ModelFactory*>(model->factory);
    ASSERT_NE(factory, nullptr);
    // Copy gives null rather than a second factory.
    EXPECT_EQ(factory->Copy(), nullptr);
    ASSERT_NE(factory->base, nullptr);
    // Reset drops the base node that Instance copies from.
    factory->Reset();
    EXPECT_EQ(factory->base, nullptr);
    EXPECT_EQ(factory->Instance(), nullptr);
    // The model instanced before keeps what it was given.
    EXPECT_EQ(model->CountSurfaces(), 1);
    EXPECT_EQ(model->CountChildren(), 1);
    model->Release();
}

TEST_F(ModelFileTest, ShortStreamsReadAsNoModel) {
    // Five bytes or less read as a model without nodes; there is nothing to instance.
    ModelFactory* factory = new ModelFactory;
    // Five bytes, the longest input the stream reader takes as a model with no nodes.
    Bank* bank = Bank::Create(5);
    BankStream* stream = BankStream::Create(bank, true);
    // The read reports success even though no base was built.
    EXPECT_TRUE(factory->ReadStream(stream, 0));
    EXPECT_EQ(factory->base, nullptr);
    EXPECT_EQ(factory->Instance(), nullptr);
    delete stream;
    factory->Release();

    test::PrintCapture print;
    // Through a file the same five bytes end in a null model and the usual error, because there is
    // no base to instance.
    EXPECT_EQ(LoadBytes(std::string(5, '\0')), nullptr);
    EXPECT_EQ(print.Lines().back(), "Error: Failed to load model \"" + path + "\".");
    // Six bytes are read as chunks: too short for a header.
    EXPECT_EQ(LoadBytes(std::string(6, '\0')), nullptr);
}

// Bone indices of -1, 0 and Bone::MaxIndex are all kept as written.
TEST_F(ModelFileTest, BoneIndicesFromNoneToTheLargestAVertexNames) {
    // -1 is a bone without a slot in its skeleton's table.
    for (const int index : {-1, 0, Bone::MaxIndex}) {
        Model* model =
            Load(W::Header({W::Node(
                     W::Identity, {Triangle(), W::BoneNode(W::Identity, index,
                                                           {W::Properties({{"name", "hand"}})})})}),
                 "bone" + std::to_string(index + 1) + ".mdl");
        ASSERT_NE(model, nullptr) << index;
        ASSERT_EQ(model->CountChildren(), 1) << index;
        ASSERT_EQ(model->GetChild(0)->GetClass(), Bone::BoneClass) << index;
        // The bone keeps its index as stored in the file.
        EXPECT_EQ(static_cast<Bone*>(model->GetChild(0))->index, index);
        // Bones are found by name, so their keys are kept as a node's are.
        EXPECT_EQ(model->GetChild(0)->GetKeyValue("name"), "hand") << index;
        model->Release();
    }
}

// Every case is a damaged or ill-formed file that must fail to load, print the usual error, and
// leave the world's entity count and the current world as they were.
TEST_F(ModelFileTest, DamagedFilesFailAndLeaveTheWorldAsItWas) {
    const W::Chunk good = W::Header({W::Node(W::Identity, {Triangle()})});
    const std::string bytes = W::Write(good);
    // Copies the good bytes and overwrites four bytes at offset with an int in host byte order.
    auto patched = [&](size_t offset, int value) {
        std::string b = bytes;
        std::memcpy(&b[offset], &value, 4);
        return b;
    };
    // 36 bytes, less than most of the counts below claim.
    std::vector<unsigned char> block(12 * 3);
    // Three normals' worth of bytes and one more.
    std::vector<unsigned char> odd(12 * 3 + 1);
    // Counts include 0x40000000 vertices of three 4-byte components, 2^30 × 12 = 3 · 2^32, which
    // is 0 modulo 2^32; indices of 3 with only three vertices (0 to 2), -1, INT_MIN and
    // -100000000; 37 bytes that are not whole three-float normals; one normal for three positions;
    // half a key matrix; counts of 2^28 or 2^31 − 1 with no data behind them; and chunks in places
    // the reader does not take them.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated", bytes.substr(0, bytes.size() - 1)},
        {"negative child count", patched(4, -1)},
        {"child count past the end", patched(4, 1000000)},
        {"data size past the end", patched(8, 0x7fffffff)},
        {"negative data size", patched(8, -4)},
        {"huge vertex count", W::Write(W::Header({W::Node(W::Identity, {W::Surface({W::Vertices(1, 8, 3, 0x40000000, block.data(), block.size())})})}))},
        {"vertex count times components past 2^62", W::Write(W::Header({W::Node(W::Identity, {W::Surface({W::Vertices(1, 9, 0x7fffffff, 0x7fffffff, block.data(), block.size())})})}))},
        {"negative components", W::Write(W::Header({W::Node(W::Identity, {W::Surface({W::Vertices(1, 8, -3, 3, block.data(), block.size())})})}))},
        {"partial vertex", W::Write(W::Header({W::Node(W::Identity, {W::Surface({W::Vertices(1, 2, 5, 3, block.data(), 15)})})}))},
        {"index past the vertices", W::Write(W::Header({W::Node(W::Identity, {W::Surface({W::Floats(1, 3, TrianglePositions), W::Indices16({0, 1, 3})})})}))},
        {"four-byte index past the vertices", W::Write(W::Header({W::Node(W::Identity, {W::Surface({W::Floats(1, 3, TrianglePositions), W::Indices32({0, 1, 3})})})}))},
        {"four-byte index of -1", W::Write(W::Header({W::Node(W::Identity, {W::Surface({W::Floats(1, 3, TrianglePositions), W::Indices32({0, 1, -1})})})}))},
        {"four-byte index of 2^31", W::Write(W::Header({W::Node(W::Identity, {W::Surface({W::Floats(1, 3, TrianglePositions), W::Indices32({0, 1, INT_MIN})})})}))},
        {"four-byte index far below 0", W::Write(W::Header({W::Node(W::Identity, {W::Surface({W::Floats(1, 3, TrianglePositions), W::Indices32({0, 1, -100000000})})})}))},
        {"normals not in whole vectors", W::Write(W::Header({W::Node(W::Identity, {W::Surface({W::Floats(1, 3, TrianglePositions), W::Vertices(2, 2, int(odd.size()), 1, odd.data(), odd.size())})})}))},
        {"key count beyond the keys", W::Write(W::Header({W::Node(W::Identity, {W::Make(8, W::Data().Int(1).Floats(W::Identity.data(), 8).bytes)})}))},
        {"normals of another length", W::Write(W::Header({W::Node(W::Identity, {W::Surface({W::Floats(1, 3, TrianglePositions), W::Floats(2, 3, {0, 0, 1})})})}))},
        {"huge index count", W::Write(W::Header({W::Node(W::Identity, {W::Surface({W::Make(6, W::Data().Int(0x7fffffff).Int(0).Int(7).bytes)})})}))},
        {"huge key count", W::Write(W::Header({W::Node(W::Identity, {W::Make(8, W::Data().Int(0x10000000).bytes)})}))},
        {"huge pair count", W::Write(W::Header({W::Node(W::Identity, {W::Make(7, W::Data().Int(0x10000000).bytes)})}))},
        {"pair count beyond the lines", W::Write(W::Header({W::Node(W::Identity, {W::Make(7, W::Data().Int(2).Line("name").Line("x").bytes)})}))},
        {"bone index too large", W::Write(W::Header({W::Node(W::Identity, {W::BoneNode(W::Identity, 0x7fffffff)})}))},
        {"bone before any model", W::Write(W::Header({W::BoneNode(W::Identity, 0, {W::Node(W::Identity, {Triangle()})})}))},
        {"surface under a bone", W::Write(W::Header({W::Node(W::Identity, {W::BoneNode(W::Identity, 0, {Triangle()})})}))},
        {"vertices under a node", W::Write(W::Header({W::Node(W::Identity, {W::Floats(1, 3, TrianglePositions)})}))},
        {"properties with no context", W::Write(W::Header({W::Properties({{"name", "x"}}), W::Node(W::Identity)}))},
        {"nested too deeply", [] {
             // The innermost node of the chain.
             W::Chunk deep = W::Node(W::Identity);
             // 300 wrappings on top of the innermost node give 301 nested nodes under the header.
             for (int n = 0; n < 300; ++n) deep = W::Node(W::Identity, {deep});
             return W::Write(W::Header({deep}));
         }()},
    };
    for (const Case& c : cases) {
        // Taken before each load so that a failure can be shown to add no entities.
        const size_t entities = world->entities.size();
        test::PrintCapture print;
        Model* model = LoadBytes(c.bytes);
        EXPECT_EQ(model, nullptr) << c.name;
        if (model) model->Release();
        EXPECT_EQ(print.Lines().back(), "Error: Failed to load model \"" + path + "\".") << c.name;
        EXPECT_EQ(world->entities.size(), entities) << c.name;
        // A failed load must also leave the fixture's world current.
        EXPECT_EQ(World::GetCurrent(), world) << c.name;
    }
}

// Managed loads share one cached model per file, whether the path differs in letter case or is
// given relative to the working folder.
TEST_F(ModelFileTest, LoadsAreCachedPerPath) {
    // The file name is written with a capital letter so the second load can name it in lower case.
    const std::string file = dir.File("Cached.mdl");
    ASSERT_TRUE(W::Save(file, W::Write(W::Header({W::Node(W::Identity, {Triangle()})}))));
    test::PrintCapture print;
    Model* a = Model::Load(file);
    // A name that differs only in case is expected to reach the same cache entry.
    Model* b = Model::Load(dir.File("cached.MDL"));
    // The same file named from the working folder.
    Model* relative = Model::Load(std::filesystem::relative(file).string());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(relative, nullptr);
    // The models share surfaces because each was instanced from the one cached factory.
    EXPECT_EQ(a->GetSurface(0), b->GetSurface(0));
    EXPECT_EQ(a->GetSurface(0), relative->GetSurface(0));
    EXPECT_EQ(a->factory, b->factory);
    // Three models hold the factory: a, b and relative.
    EXPECT_EQ(a->factory->GetRefCount(), 3);
    relative->Release();
    int loading = 0;
    // Counts lines that start with "Loading model"; rfind with position 0 only matches at the
    // start.
    for (const std::string& line : print.Lines()) loading += line.rfind("Loading model", 0) == 0 ? 1 : 0;
    // Only the first of the three loads read the file.
    EXPECT_EQ(loading, 1);
    // An unmanaged load bypasses the cache and gets surfaces of its own.
    Model* c = Model::Load(file, Asset::Unmanaged);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->GetSurface(0), a->GetSurface(0));
    c->Release();
    a->Release();
    b->Release();
    // Releasing the last managed model deletes the factory and prints its name.
    EXPECT_TRUE(print.Contains("Deleting model \"" + file + "\""));
    // The cache no longer holds the path.
    EXPECT_EQ(GraphicsDriver::GetCurrent()->FindAsset(file), nullptr);
}

// Loading from a stream prints nothing, succeeds or fails, and keeps nothing in a cache.
TEST_F(ModelFileTest, StreamsLoadUncachedAndSilently) {
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        {"whole file", W::Write(W::Header({W::Node(W::Identity, {Triangle()})})), true},
        {"too short for a header", std::string(6, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bank is sized to the bytes, and Poke copies them in from offset 0.
        Bank* bank = Bank::Create(int(c.bytes.size()));
        bank->Poke(0, c.bytes.data(), int(c.bytes.size()));
        BankStream* stream = BankStream::Create(bank, true);
        test::PrintCapture print;
        Model* model = Model::Load(stream, 0);
        // Nothing is printed, even for six zero bytes that do not load.
        EXPECT_TRUE(print.Lines().empty());
        EXPECT_EQ(model != nullptr, c.loads);
        if (model) {
            EXPECT_EQ(model->CountSurfaces(), 1);
            // The model holds the only reference to its factory, which no cache keeps.
            ASSERT_NE(model->factory, nullptr);
            EXPECT_EQ(model->factory->GetRefCount(), 1);
            model->Release();
        }
        delete stream;
    }
}

TEST_F(ModelFileTest, AnimationSequencesByChunkOrder) {
    // Key sequences of different lengths: 2 keys moving along x, 5 along y and 3 along z.
    const std::vector<W::Matrix> two = {W::Translation(0, 0, 0), W::Translation(1, 0, 0)};
    const std::vector<W::Matrix> five(5, W::Translation(0, 1, 0));
    const std::vector<W::Matrix> three(3, W::Translation(0, 0, 1));
    // The longer child first: the parent keeps the longest, not the last.
    W::Chunk file = W::Header(
        {W::Node(W::Identity, {Triangle(), W::Node(W::Identity, {W::Animation(five)}),
                               W::Node(W::Identity, {W::Animation(two)}), W::Animation(three)})});
    // The children come first, with the five-key child before the two-key one, then the parent's
    // own three keys.
    Model* model = Load(file);
    ASSERT_NE(model, nullptr);
    // Both children store their keys as sequence 0; the parent's first sequence is empty and
    // its length the longer child's, so its own keys become sequence 1.
    ASSERT_EQ(model->CountAnimations(), 2);
    EXPECT_EQ(model->GetAnimationLength(0), 5);
    // Sequence 0 holds no keys of the parent's own; only with the default argument does its length
    // come out as 5.
    EXPECT_EQ(model->GetAnimationLength(0, false), 0);
    EXPECT_EQ(model->GetAnimationLength(1), 3);
    // Frame 2 of sequence 1 is the parent's last key, which moves along z.
    EXPECT_EQ(model->GetAnimationFrame(2, 1).GetTranslation(), Vec3(0, 0, 1));
    int lengths = 0;
    for (int n = 0; n < model->CountChildren(); ++n) {
        ASSERT_EQ(model->GetChild(n)->CountAnimations(), 1);
        lengths += model->GetChild(n)->GetAnimationLength(0, false);
    }
    // The children's own lengths are 5 and 2.
    EXPECT_EQ(lengths, 7);
    model->Release();
}

// A key that scales an axis to nothing (a part shrunk away) still turns the node as its other
// rows say; a NaN rotation would spread to every node under it once the frame is played.
TEST_F(ModelFileTest, ZeroScaledAnimationKeysKeepTheirRotation) {
    // Turned a quarter about y: rows i = -z, j = y, k = x.
    W::Matrix turned = W::Translation(1, 2, 3);
    // Row i becomes (0, 0, -1) and row k (1, 0, 0), translation (1, 2, 3).
    turned[0] = 0, turned[2] = -1, turned[8] = 1, turned[10] = 0;
    // The expected frame is the pure rotation rebuilt from the turned matrix's quaternion.
    const Mat4 want = [&] {
        Mat4 m;
        m.MakeRotation(Mat4(turned.data()).GetQuaternion());
        return m;
    }();
    for (int row : {0, 1, 2}) {
        W::Matrix key = turned;
        // Zeroes one row of the key, shrinking that axis to nothing.
        for (int c = 0; c < 3; ++c) key[row * 4 + c] = 0;
        Model* model = Load(W::Header({W::Node(W::Identity, {W::Node(W::Identity, {W::Animation({key}),
                                                                                   W::Node(W::Translation(0, 1, 0))})})}),
                            "shrunk" + std::to_string(row) + ".mdl");
        ASSERT_NE(model, nullptr);
        Entity* node = model->GetChild(0);
        // Frame 0 of sequence 0 compares only the first 12 entries, the three rotation rows, with
        // the unscaled turn.
        const Mat4 frame = node->GetAnimationFrame(0, 0);
        for (int n = 0; n < 12; ++n) EXPECT_NEAR(frame[n / 4][n % 4], want[n / 4][n % 4], 1e-5) << row << " " << n;
        // Plays that frame on the whole tree.
        model->SetAnimationFrame(0, 1, 0, true);
        const Vec3 position = node->GetChild(0)->GetPosition(true);
        // The child at (0, 1, 0) lands at (1, 2, 3) + j = (1, 3, 3) for every zeroed row, the j
        // row included, so the played pose carries the turn and not the zero scale.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(position[c], Vec3(1, 3, 3)[c], 1e-5) << row << " " << c;
        model->Release();
    }
}

// A mirrored node whose keys mirror as it does is played in the pose its keys hold: their turn is
// read as the node's own, with the mirror left in its scale.
TEST_F(ModelFileTest, MirroredAnimationKeysTurnAsTheirNode) {
    // A mirror on x, one on y scaled by 2, and an unmirrored case for comparison.
    const Vec3 scales[] = {{-1, 1, 1}, {1, -2, 1}, {1, 1, 1}};
    int index = 0;
    for (const Vec3& s : scales) {
        // Turned a quarter about y, then scaled: rows i = s.x * -z, j = s.y * y, k = s.z * x.
        W::Matrix rest = W::Translation(1, 2, 3);
        // Rows become i = (0, 0, -s.x), j = (0, s.y, 0) and k = (s.z, 0, 0).
        rest[0] = 0, rest[2] = -s.x, rest[5] = s.y, rest[8] = s.z, rest[10] = 0;
        W::Matrix moved = rest;
        // The moved key shifts x to 4 and is otherwise the same as the rest pose.
        moved[12] = 4;
        Model* model =
            Load(W::Header({W::Node(W::Identity, {W::Node(rest, {W::Animation({moved, rest})})})}),
                 "mirrorkeys" + std::to_string(index++) + ".mdl");
        ASSERT_NE(model, nullptr);
        Entity* node = model->GetChild(0);
        // Plays frame 1 (the rest key) first, then frame 0 (the moved key), so both poses are
        // checked after a change.
        for (int frame : {1, 0}) {
            model->SetAnimationFrame(frame, 1, 0, true);
            // Frame 0 holds the moved key, frame 1 the rest key.
            const W::Matrix& want = frame == 0 ? moved : rest;
            const Mat4 got = node->GetMatrix(true);
            for (int n = 0; n < 16; ++n) {
                // The played global matrix must equal the key exactly, mirror and scale included.
                EXPECT_NEAR(got[n / 4][n % 4], want[n], 1e-5)
                    << s.x << s.y << s.z << " frame " << frame << " " << n;
            }
        }
        model->Release();
    }
}

TEST_F(ModelFileTest, ANodeNamedBip01PrintsItsPose) {
    // A child named Bip01, moved by (0, 2, 0).
    W::Chunk file = W::Header({W::Node(W::Identity, {Triangle(), W::Node(W::Translation(0, 2, 0), {W::Properties({{"name", "Bip01"}})})})});
    test::PrintCapture print;
    Model* model = Load(file);
    ASSERT_NE(model, nullptr);
    Mat4 m = model->GetChild(0)->GetMatrix(true);
    // Loading prints that node's global matrix and its rotation as a vector.
    EXPECT_TRUE(print.Contains(m.ToString()));
    EXPECT_TRUE(print.Contains(Vec3(m.GetQuaternion()).ToString()));
    model->Release();
}

TEST_F(ModelFileTest, LoadAnimationAppendsTheFilesSequences) {
    const std::vector<W::Matrix> keys = {W::Translation(0, 0, 0), W::Translation(4, 0, 0)};
    // The animation file's single node has two keys moving along x.
    ASSERT_TRUE(W::Save(dir.File("walk.mdl"), W::Write(W::Header({W::Node(W::Identity, {W::Animation(keys)})}))));
    Model* model = Model::Create();
    // Each load appends the file's sequence and returns its index: 0 first, then 1.
    EXPECT_EQ(model->LoadAnimation(dir.File("walk.mdl")), 0);
    EXPECT_EQ(model->LoadAnimation(dir.File("walk.mdl")), 1);
    // Frame 1 of the second sequence is the key at x = 4.
    EXPECT_EQ(model->GetAnimationFrame(1, 1).GetTranslation(), Vec3(4, 0, 0));
    // A missing file returns -1 and adds no sequence.
    EXPECT_EQ(model->LoadAnimation(dir.File("missing.mdl")), -1);
    EXPECT_EQ(model->CountAnimations(), 2);
    model->Release();
}

TEST_F(ModelFileTest, SurfaceMaterialsAreSearchedBesideTheModel) {
    // The material files hold only a key; their paths tell where the search found them.
    const std::string materials = dir.File("Materials");
    // The Materials folder sits beside the written model files.
    ASSERT_TRUE(FileSystem::CreateDir(materials));
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string value;
        std::string found;
    } cases[] = {
        {"folder below the model's",
         {"Materials/brick.mat", "brick.mat"},
         "Materials\\brick",
         "Materials/brick.mat"},
        {"the model's own folder", {"brick.mat"}, "Materials\\brick", "brick.mat"},
        {"an absolute path's bare name", {"brick.mat"}, "C:\\art\\brick.tga", "brick.mat"},
        {"a file named as it stands",
         {"Materials/stone.mat"},
         dir.File("Materials/stone.mat"),
         "Materials/stone.mat"},
        {"nothing found", {}, "Materials\\brick", ""},
        // An empty value names no material, not a nameless file beside the model.
        {"an empty value", {".mat"}, "", ""},
    };
    // Each case writes its material files, loads a triangle whose material key is the case's
    // value, and checks which file, if any, became the material.
    for (const Case& c : cases) {
        // Each material file holds a single key line.
        for (const std::string& file : c.files) ASSERT_TRUE(W::Save(dir.File(file), "blendmode=0\n"));
        // The properties chunk is appended inside the surface, so the key belongs to the surface
        // and not to the node.
        W::Chunk file = W::Header({W::Node(W::Identity, {Triangle({W::Properties({{"material", c.value}})})})});
        Model* model = Load(file);
        ASSERT_NE(model, nullptr) << c.name;
        Material* material = model->GetSurface(0)->GetMaterial();
        if (c.found.empty()) {
            EXPECT_EQ(material, nullptr) << c.name;
        } else {
            ASSERT_NE(material, nullptr) << c.name;
            // The found material's path is the resolved path of the expected file.
            EXPECT_EQ(material->GetPath(), FileSystem::RealPath(dir.File(c.found))) << c.name;
            // The surface holds the only reference besides the cache's lookups.
            EXPECT_EQ(material->GetRefCount(), 1) << c.name;
        }
        model->Release();
        // Deletes the case's files so the next case cannot find them.
        for (const std::string& name : c.files) FileSystem::DeleteFile(dir.File(name));
    }
}

// A model read from a stream has no folder of its own: its material names are looked for in the
// working directory, as other relative names are, and never at the file system's root.
TEST_F(ModelFileTest, StreamModelsSearchMaterialsInTheWorkingDirectory) {
    // Back to the old working directory however the test ends.
    std::shared_ptr<void> previous(
        nullptr, [old = FileSystem::GetCurrentDir()](void*) { FileSystem::ChangeDir(old); });
    // Makes the temporary folder the working folder so relative names resolve inside it.
    ASSERT_TRUE(FileSystem::ChangeDir(dir.Path()));
    ASSERT_TRUE(FileSystem::CreateDir("Materials"));
    // Each case saves material files relative to the working folder and expects the surface's
    // material to come from the first listed one.
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string found;
    } cases[] = {
        {"folder named by the surface",
         {"Materials/brick.mat", "brick.mat"},
         "Materials/brick.mat"},
        {"bare name", {"brick.mat"}, "brick.mat"},
    };
    // One file's bytes serve every case; its surface names Materials\brick with a backslash.
    const std::string bytes = W::Write(W::Header(
        {W::Node(W::Identity, {Triangle({W::Properties({{"material", "Materials\\brick"}})})})}));
    for (const Case& c : cases) {
        for (const std::string& file : c.files) ASSERT_TRUE(W::Save(file, "blendmode=0\n"));
        Bank* bank = Bank::Create(int(bytes.size()));
        bank->Poke(0, bytes.data(), int(bytes.size()));
        BankStream* stream = BankStream::Create(bank, true);
        Model* model = Model::Load(stream, 0);
        // The stream is deleted before any checks; the model must not need it afterwards.
        delete stream;
        ASSERT_NE(model, nullptr) << c.name;
        Material* material = model->GetSurface(0)->GetMaterial();
        ASSERT_NE(material, nullptr) << c.name;
        // Compared with the resolved path of the file that should have been found.
        EXPECT_EQ(material->GetPath(), FileSystem::RealPath(c.found)) << c.name;
        model->Release();
        // Deletes the case's files so the next case starts without them.
        for (const std::string& file : c.files) FileSystem::DeleteFile(file);
    }
}

namespace {

// What a random node of a model file holds, to be compared with what the reader made of it.
struct NodeModel {
    // True when the node is written as a bone, which holds no surfaces.
    bool bone = false;
    std::string name;
    // Row-major like W::Matrix elsewhere: the diagonal holds scales, entries 3, 7, 11 and 15 the
    // colour, and entries 12 to 14 the position.
    W::Matrix matrix{};
    struct SurfaceModel {
        // Empty normals or second texture coordinates mean the array was not written.
        std::vector<float> positions, normals, texcoords0, texcoords1;
        std::vector<unsigned char> colors, weights;
        std::vector<int> indices;
    };
    std::vector<SurfaceModel> surfaces;
    std::vector<NodeModel> children;
};

// Fills node with random content and returns the matching chunk; counter hands out unique names
// and rises with each node, and depth limits the tree to four levels.
W::Chunk RandomNode(std::mt19937& rng, NodeModel& node, int& counter, int depth, bool bone) {
    auto real = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    node.bone = bone;
    // Names run n0, n1 and so on, unique within a tree, so ExpectNode can find children by name.
    node.name = "n" + std::to_string(counter++);
    node.matrix = W::Translation(real(-9, 9), real(-9, 9), real(-9, 9));
    // Sets entries 0, 5 and 10 to positive scales with no turn, so GetScale can be compared with
    // the diagonal.
    for (int row = 0; row < 3; ++row) node.matrix[row * 5] = real(0.5f, 2);
    // Fills the colour entries 3, 7 and 11 with values in [0, 1].
    for (int row = 0; row < 3; ++row) node.matrix[row * 4 + 3] = real(0, 1);
    node.matrix[15] = real(0, 1);
    std::vector<W::Chunk> children = {
        W::Properties({{"name", node.name}, {"tag", node.name + "x"}})};
    // Bones get no surfaces; the root gets one or two, since pick(depth == 0, 2) starts at 1 only
    // at depth 0; other models get zero to two.
    for (int s = 0, n = bone ? 0 : pick(depth == 0, 2); s < n; ++s) {
        NodeModel::SurfaceModel m;
        const int vertices = pick(3, 12);
        for (int v = 0; v < vertices; ++v) {
            for (int k = 0; k < 3; ++k) {
                m.positions.push_back(real(-5, 5));
                m.normals.push_back(real(-1, 1));
            }
            for (int k = 0; k < 2; ++k) {
                m.texcoords0.push_back(real(0, 1));
                m.texcoords1.push_back(real(0, 1));
            }
            for (int k = 0; k < 4; ++k) {
                m.colors.push_back(static_cast<unsigned char>(pick(0, 255)));
                m.weights.push_back(static_cast<unsigned char>(pick(0, 255)));
            }
        }
        // One to six triangles, every index within the vertex count.
        for (int t = 0, count = pick(1, 6); t < 3 * count; ++t)
            m.indices.push_back(pick(0, vertices - 1));
        // Bit 0 keeps normals and bit 1 the second texture coordinate set, so all four layouts
        // occur.
        const int layout = pick(0, 3);
        if (!(layout & 1)) m.normals.clear();
        if (!(layout & 2)) m.texcoords1.clear();
        // Positions, the first texture set, colours (kind 4) and bone weights (kind 8) are always
        // written.
        std::vector<W::Chunk> arrays = {W::Floats(1, 3, m.positions), W::Floats(3, 2, m.texcoords0),
                                        W::Bytes(4, m.colors), W::Bytes(8, m.weights)};
        if (!m.normals.empty()) arrays.push_back(W::Floats(2, 3, m.normals));
        if (!m.texcoords1.empty()) arrays.push_back(W::Floats(3, 2, m.texcoords1));
        // Indices go out as 32 or 16 bits; every value is below 12, so the 16-bit form holds them.
        if (pick(0, 1)) {
            arrays.push_back(W::Indices32(m.indices));
        } else {
            arrays.push_back(
                W::Indices16(std::vector<unsigned short>(m.indices.begin(), m.indices.end())));
        }
        node.surfaces.push_back(std::move(m));
        children.push_back(W::Surface(std::move(arrays)));
    }
    // The root gets two or three children, deeper nodes zero to three, and nodes at depth 3 none.
    for (int c = 0, n = depth < 3 ? pick(depth == 0 ? 2 : 0, 3) : 0; c < n; ++c) {
        node.children.emplace_back();
        // Everything under a bone stays a bone; a model's child becomes one with a chance of one
        // in four.
        const bool childbone = bone || pick(0, 3) == 0;
        children.push_back(RandomNode(rng, node.children.back(), counter, depth + 1, childbone));
    }
    // The bone index is the counter after every descendant has been named.
    if (bone) return W::BoneNode(node.matrix, counter, std::move(children));
    return W::Node(node.matrix, std::move(children));
}

// Compares a loaded entity, and recursively its children, with the description it was written
// from.
void ExpectNode(Entity* e, const NodeModel& node) {
    SCOPED_TRACE(node.name);
    ASSERT_NE(e, nullptr);
    // The class follows whether the node was written as a bone.
    EXPECT_EQ(e->GetClass(), node.bone ? Object::BoneClass : Object::ModelClass);
    EXPECT_EQ(e->GetKeyValue("tag"), node.name + "x");
    const W::Matrix& m = node.matrix;
    for (int k = 0; k < 3; ++k) {
        // Position comes from entries 12 to 14 and scale from the diagonal.
        EXPECT_NEAR(e->GetPosition()[k], m[12 + k], 1e-4);
        EXPECT_NEAR(e->GetScale()[k], m[k * 5], 1e-4);
    }
    // Stored red, green and blue are inverted and alpha is kept: a stored 0.25 reads back as 0.75.
    const Vec4 color = e->GetColor(0);
    EXPECT_NEAR(color.x, 1 - m[3], 1e-5);
    EXPECT_NEAR(color.y, 1 - m[7], 1e-5);
    EXPECT_NEAR(color.z, 1 - m[11], 1e-5);
    EXPECT_NEAR(color.w, m[15], 1e-5);
    if (!node.bone) {
        auto* model = static_cast<Model*>(e);
        ASSERT_EQ(model->CountSurfaces(), int(node.surfaces.size()));
        for (size_t s = 0; s < node.surfaces.size(); ++s) {
            const NodeModel::SurfaceModel& expected = node.surfaces[s];
            Surface* surface = model->GetSurface(int(s));
            // Three floats a vertex, so the vertex count is positions / 3.
            const int vertices = int(expected.positions.size() / 3);
            ASSERT_EQ(surface->CountVertices(), vertices);
            for (int v = 0; v < vertices; ++v) {
                for (int k = 0; k < 3; ++k) {
                    // Exact equality, since the floats are stored as written.
                    EXPECT_EQ(surface->GetVertexPosition(v)[k], expected.positions[3 * v + k]);
                    if (!expected.normals.empty()) {
                        EXPECT_EQ(surface->GetVertexNormal(v)[k], expected.normals[3 * v + k]);
                    }
                }
                for (int k = 0; k < 2; ++k) {
                    EXPECT_EQ(surface->GetVertexTexCoords(v, 0)[k], expected.texcoords0[2 * v + k]);
                    if (!expected.texcoords1.empty()) {
                        EXPECT_EQ(surface->GetVertexTexCoords(v, 1)[k],
                                  expected.texcoords1[2 * v + k]);
                    }
                }
                for (int k = 0; k < 4; ++k) {
                    // Red, green and blue bytes are stored inverted.
                    const float level = expected.colors[4 * v + k] / 255.0f;
                    EXPECT_NEAR(surface->GetVertexColor(v)[k], k < 3 ? 1 - level : level, 1e-6);
                    EXPECT_NEAR(surface->GetVertexBoneWeight(v, k),
                                expected.weights[4 * v + k] / 255.0f, 1e-6);
                }
            }
            ASSERT_EQ(surface->CountIndices(), int(expected.indices.size()));
            for (size_t i = 0; i < expected.indices.size(); ++i) {
                EXPECT_EQ(surface->GetIndice(int(i)), expected.indices[i]) << i;
            }
        }
    }
    ASSERT_EQ(e->CountChildren(), int(node.children.size()));
    // Children are matched by name, so the order they are attached in does not matter.
    for (const NodeModel& child : node.children) {
        Entity* found = nullptr;
        for (int c = 0; c < e->CountChildren(); ++c) {
            if (e->GetChild(c)->GetKeyValue("name") == child.name) found = e->GetChild(c);
        }
        // A child missing by name passes null, which the ASSERT at the top of ExpectNode reports.
        ExpectNode(found, child);
    }
}

}  // namespace

// Random trees of model and bone nodes with surfaces of every vertex array come back as written;
// random byte flips and cuts of such files either load or fail with the world as it was.
TEST_F(ModelFileTest, RandomNodeTreesComeBackAsWritten) {
    // Five fixed seeds make every tree and every damage repeatable.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        NodeModel root;
        int counter = 0;
        // One random tree under a version header, written to bytes.
        const std::string bytes = W::Write(W::Header({RandomNode(rng, root, counter, 0, false)}));
        {
            test::PrintCapture print;
            Model* model = LoadBytes(bytes);
            ASSERT_NE(model, nullptr);
            // The undamaged file must load back exactly as described.
            ExpectNode(model, root);
            model->Release();
        }
        for (int flip = 0; flip < 300; ++flip) {
            // Variant number flip of the bytes, drawn from the same generator.
            const std::string damaged = test::Damaged(bytes, flip, rng);
            const size_t entities = world->entities.size();
            test::PrintCapture print;
            Model* model = LoadBytes(damaged);
            // A damaged file may still load; only a failed load is held to leaving the entity
            // count unchanged.
            if (model) {
                model->Release();
            } else {
                EXPECT_EQ(world->entities.size(), entities) << flip;
            }
            // Whether it loads or not, the fixture's world stays current.
            EXPECT_EQ(World::GetCurrent(), world) << flip;
        }
    }
}
