#include "core/Asset.h"
#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/FileSystem.h"
#include "geometry/Model.h"
#include "geometry/Surface.h"
#include "graphics/IndiceArray.h"
#include "graphics/VertexArray.h"
#include "scene/Camera.h"
#include "scene/DirectionalLight.h"
#include "scene/Pivot.h"
#include "scene/Sprite.h"
#include "scene/World.h"

#include "GLTest.h"
#include "ModelFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

using namespace engine;
using W = engine::test::ModelFileWriter;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

int IntAt(const std::string& bytes, size_t offset) {
    int value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

std::string BankBytes(VertexArray* array) {
    return std::string(reinterpret_cast<const char*>(array->data->GetData()), array->data->GetSize());
}

// A pivot or camera object: class id, identity matrix and a unit box.
W::Data Leaf(int classid) {
    W::Data data;
    data.Int(classid).Floats(W::Identity.data(), 16);
    for (float v : {-1.f, -1.f, -1.f, 1.f, 1.f, 1.f}) data.Float(v);
    return data;
}

class SerialisedStreamTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        world = World::Create();
    }
    void TearDown() override { world->Release(); }

    // A model with a triangle surface (with or without colours) and a child pivot.
    Model* MakeModel(bool colours) {
        Model* model = Model::Create();
        model->SetPosition(1, 2, 3);
        for (int n = 0; n < 2; ++n) {
            Surface* s = model->AddSurface();
            s->AddVertex(Vec3(0, 0, 0), Vec3(0, 0, -1), Vec2(0, 0));
            s->AddVertex(Vec3(n + 1.0f, 0, 0), Vec3(0, 0, -1), Vec2(1, 0));
            s->AddVertex(Vec3(0, 1, 0), Vec3(0, 0, -1), Vec2(0, 1));
            if (colours) s->SetVertexColor(1, 1, 0, 0, 0.5f);
            s->AddTriangle(0, 1, 2);
        }
        Pivot* pivot = Pivot::Create(model);
        pivot->SetPosition(0, 4, 0);
        pivot->SetRotation(0, 45, 0);
        pivot->SetScale(2, 2, 2);
        model->UpdateAABB(Entity::LocalAABB | Entity::GlobalAABB);
        return model;
    }

    Model* LoadBytes(const std::string& bytes) {
        path = dir.File("object.ser");
        EXPECT_TRUE(W::Save(path, bytes));
        return Model::Load(path, Asset::Unmanaged);
    }

    test::TempDir dir;
    std::string path;
    World* world = nullptr;
};

}  // namespace

TEST_F(SerialisedStreamTest, RoundTripOfTwoSurfacesAndAChildPivot) {
    Model* model = MakeModel(true);
    const std::string file = dir.File("model.ser");
    ASSERT_TRUE(model->Save(file));
    const std::string bytes = ReadAll(file);
    const unsigned char start[12] = {0x4D, 0x44, 0x4C, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::memcmp(bytes.data(), start, 12), 0);

    Model* loaded = Model::Load(file);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetPosition(), Vec3(1, 2, 3));
    ASSERT_EQ(loaded->CountSurfaces(), 2);
    for (int n = 0; n < 2; ++n) {
        Surface* a = model->GetSurface(n);
        Surface* b = loaded->GetSurface(n);
        EXPECT_EQ(BankBytes(b->positions), BankBytes(a->positions)) << n;
        EXPECT_EQ(BankBytes(b->normals), BankBytes(a->normals)) << n;
        EXPECT_EQ(BankBytes(b->colors), BankBytes(a->colors)) << n;
        EXPECT_EQ(BankBytes(b->texcoords[0]), BankBytes(a->texcoords[0])) << n;
        // The triangles come back too.
        EXPECT_EQ(b->CountTriangles(), 1) << n;
        EXPECT_EQ(b->GetIndice(1), 1) << n;
    }
    EXPECT_EQ(loaded->GetAABB(Entity::LocalAABB).max, model->GetAABB(Entity::LocalAABB).max);
    ASSERT_EQ(loaded->CountChildren(), 1);
    Entity* pivot = loaded->GetChild(0);
    EXPECT_EQ(pivot->GetClass(), Object::PivotClass);
    Entity* original = model->GetChild(0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(pivot->GetPosition()[c], original->GetPosition()[c], 1e-5);
        EXPECT_NEAR(pivot->GetRotation()[c], original->GetRotation()[c], 1e-3);
        EXPECT_NEAR(pivot->GetScale()[c], original->GetScale()[c], 1e-5);
    }
    loaded->Release();
    model->Release();
}

// Under a parent scaled differently along each axis a turned child's local values cannot be
// read back out of its global matrix: the loaded child must keep the ones saved, or it changes
// shape when its model first moves.
TEST_F(SerialisedStreamTest, ChildrenOfAnUnevenlyScaledModelKeepTheirLocalPose) {
    Model* model = MakeModel(false);
    model->SetScale(1, 3, 0.5f);
    model->SetRotation(10, 20, 30);
    const std::string file = dir.File("uneven.ser");
    ASSERT_TRUE(model->Save(file));
    Model* loaded = Model::Load(file, Asset::Unmanaged);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->CountChildren(), 1);
    Entity* original = model->GetChild(0);
    Entity* child = loaded->GetChild(0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(child->GetPosition()[c], original->GetPosition()[c], 1e-4) << c;
        EXPECT_NEAR(child->GetRotation()[c], original->GetRotation()[c], 1e-3) << c;
        EXPECT_NEAR(child->GetScale()[c], original->GetScale()[c], 1e-4) << c;
    }
    for (Model* m : {model, loaded}) m->SetPosition(5, 0, 0);
    const Mat4 want = original->GetMatrix(true);
    const Mat4 got = child->GetMatrix(true);
    for (int n = 0; n < 16; ++n) EXPECT_NEAR(got[n / 4][n % 4], want[n / 4][n % 4], 1e-4) << n;
    loaded->Release();
    model->Release();
}

// A mirrored child (an odd number of negative scales) must come back mirrored, not turned.
TEST_F(SerialisedStreamTest, AMirroredChildComesBackMirrored) {
    const Vec3 scales[] = {{-1, 1, 1}, {1, -2, 1}, {1, 1, -3}, {-1, -1, -1}, {-1, -1, 1}};
    int index = 0;
    for (const Vec3& s : scales) {
        Model* model = MakeModel(false);
        Entity* original = model->GetChild(0);
        original->SetScale(s.x, s.y, s.z);
        const std::string file = dir.File("mirror" + std::to_string(index++) + ".ser");
        ASSERT_TRUE(model->Save(file));
        Model* loaded = Model::Load(file, Asset::Unmanaged);
        ASSERT_NE(loaded, nullptr);
        Entity* child = loaded->GetChild(0);
        const Mat4 want = original->GetMatrix(true);
        const Mat4 got = child->GetMatrix(true);
        for (int n = 0; n < 16; ++n) {
            EXPECT_NEAR(got[n / 4][n % 4], want[n / 4][n % 4], 1e-4) << s.x << s.y << s.z << " " << n;
        }
        const Vec3 back = child->GetScale();
        EXPECT_EQ(back.x * back.y * back.z < 0, s.x * s.y * s.z < 0) << s.x << s.y << s.z;
        loaded->Release();
        model->Release();
    }
}

// An axis scaled to nothing leaves its row without a direction; the rotation must still come
// back, or the model's first move rebuilds its matrix, and its children's, from NaN.
TEST_F(SerialisedStreamTest, AZeroScaleKeepsTheRotation) {
    const Vec3 scales[] = {{0, 1, 1}, {1, 0, 2}, {2, 1, 0}, {0, 0, 3}, {0, -1, 1}, {0, 0, 0}};
    int index = 0;
    for (const Vec3& s : scales) {
        Model* model = MakeModel(false);
        model->SetRotation(30, 45, 60);
        model->SetScale(s.x, s.y, s.z);
        const std::string file = dir.File("flat" + std::to_string(index++) + ".ser");
        ASSERT_TRUE(model->Save(file));
        Model* loaded = Model::Load(file, Asset::Unmanaged);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->CountChildren(), 1);
        for (Model* m : {model, loaded}) m->SetPosition(5, 0, 0);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(loaded->GetScale()[c] == 0, s[c] == 0) << s.x << s.y << s.z;
        Entity* originals[] = {model, model->GetChild(0)};
        Entity* copies[] = {loaded, loaded->GetChild(0)};
        for (int e = 0; e < 2; ++e) {
            const Mat4 want = originals[e]->GetMatrix(true);
            const Mat4 got = copies[e]->GetMatrix(true);
            for (int n = 0; n < 16; ++n) {
                EXPECT_NEAR(got[n / 4][n % 4], want[n / 4][n % 4], 1e-4)
                    << s.x << s.y << s.z << " " << e << " " << n;
            }
        }
        loaded->Release();
        model->Release();
    }
}

TEST_F(SerialisedStreamTest, ArrayCountsFollowTheArraysPresent) {
    // After the header, class id, matrix, box and surface count: the first surface's array count.
    const size_t arraycount = 8 + 4 + 64 + 24 + 4;
    for (bool colours : {false, true}) {
        Model* model = MakeModel(colours);
        ASSERT_TRUE(model->Save(dir.File("arrays.ser")));
        EXPECT_EQ(IntAt(ReadAll(dir.File("arrays.ser")), arraycount), colours ? 4 : 3);
        model->Release();
    }
}

// A surface with every array writes them in one order: position, normal, colour, binormal,
// tangent, then the two sets of texture coordinates.
TEST_F(SerialisedStreamTest, ArraysAreWrittenInTheirFixedOrder) {
    Model* model = Model::Create();
    Surface* s = model->AddSurface();
    s->AddVertex(Vec3(0, 0, 0), Vec3(0, 0, -1), Vec2(1, 0), Vec2(0, 1));
    s->SetVertexTexCoords(0, 0.5f, 0.5f, 1);
    s->SetVertexColor(0, 1, 0, 0, 1);
    s->SetVertexBinormal(0, 0, 1, 0);
    s->SetVertexTangent(0, 1, 0, 0);
    ASSERT_TRUE(model->Save(dir.File("order.ser")));
    model->Release();
    const std::string bytes = ReadAll(dir.File("order.ser"));
    size_t at = 8 + 4 + 64 + 24 + 4;
    const int count = IntAt(bytes, at);
    at += 4;
    std::vector<int> attributes;
    for (int n = 0; n < count; ++n) {
        attributes.push_back(IntAt(bytes, at));
        // Attribute, components, type, bank size, bank bytes.
        at += 16 + size_t(IntAt(bytes, at + 12));
    }
    EXPECT_EQ(attributes, (std::vector<int>{Surface::PositionAttribute, Surface::NormalAttribute,
                                            Surface::ColorAttribute, Surface::BinormalAttribute,
                                            Surface::TangentAttribute, Surface::TexCoords0Attribute,
                                            Surface::TexCoords1Attribute}));
}

// A child the reader cannot make is refused, whatever its class id; a sprite has none (0).
TEST_F(SerialisedStreamTest, ChildrenTheReaderCannotMakeAreRefusedWithTheirLine) {
    const struct {
        std::function<Entity*(Entity*)> make;
        std::string line;
    } children[] = {
        {[](Entity* parent) { return DirectionalLight::Create(parent); },
         "Error: Invalid class id 4"},
        {[](Entity* parent) { return Sprite::Create(parent); }, "Error: Invalid class id 0"},
    };
    for (const auto& child : children) {
        Model* model = MakeModel(false);
        ASSERT_NE(child.make(model), nullptr);
        test::PrintCapture print;
        EXPECT_FALSE(model->Save(dir.File("light.ser"))) << child.line;
        EXPECT_TRUE(print.Contains(child.line)) << child.line;
        EXPECT_EQ(FileSystem::GetFileType(dir.File("light.ser")), 0) << child.line;
        model->Release();
    }
    // Only models carry their children: one under the pivot is not stored, and stops nothing.
    Model* model = MakeModel(false);
    ASSERT_NE(DirectionalLight::Create(model->GetChild(0)), nullptr);
    EXPECT_TRUE(model->Save(dir.File("pivot.ser")));
    model->Release();
    Model* back = Model::Load(dir.File("pivot.ser"), Asset::Unmanaged);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->CountChildren(), 1);
    EXPECT_EQ(back->GetChild(0)->CountChildren(), 0);
    back->Release();
    test::PrintCapture print;

    // A file that holds one anyway fails to load with the same line, and nothing is made.
    W::Data data;
    data.Raw("MDL", 4).Int(0).Int(2).Floats(W::Identity.data(), 16);
    for (int n = 0; n < 6; ++n) data.Float(0);
    data.Int(0).Int(1);
    data.bytes += Leaf(4).bytes;
    const size_t entities = world->entities.size();
    EXPECT_EQ(LoadBytes(data.bytes), nullptr);
    EXPECT_TRUE(print.Contains("Error: Invalid class id 4"));
    EXPECT_EQ(print.Lines().back(), "Error: Failed to load model \"" + path + "\".");
    EXPECT_EQ(world->entities.size(), entities);
}

// The reader follows a chain of models only so deep; a deeper one is not written at all, and
// a file already at the path keeps its bytes.
TEST_F(SerialisedStreamTest, AHierarchyTooDeepToReadBackIsNotWritten) {
    for (int generations : {Entity::MaxSavedDepth, Entity::MaxSavedDepth + 1, 3000}) {
        const std::string file = dir.Write("chain.ser", "kept");
        Model* root = Model::Create();
        Entity* last = root;
        for (int n = 0; n < generations; ++n) last = Model::Create(last);
        test::PrintCapture print;
        if (generations <= Entity::MaxSavedDepth) {
            EXPECT_TRUE(root->Save(file)) << generations;
            Model* loaded = Model::Load(file, Asset::Unmanaged);
            EXPECT_NE(loaded, nullptr) << generations;
            if (loaded) loaded->Release();
        } else {
            EXPECT_FALSE(root->Save(file)) << generations;
            EXPECT_TRUE(print.Contains("Error: Entities are nested too deeply to be saved."))
                << generations;
            EXPECT_TRUE(ReadAll(file) == "kept") << generations;
        }
        root->Release();
    }
}

TEST_F(SerialisedStreamTest, AFileThatCannotBeWrittenFailsTheSaveWithItsLine) {
    // Writes to /dev/full are buffered fine and lost at the close, as on a full disk; a missing
    // folder or a folder itself cannot be opened at all.
    Model* model = MakeModel(false);
    for (const std::string& file :
         {std::string("/dev/full"), dir.File("missing/model.ser"), dir.Path()}) {
        test::PrintCapture print;
        EXPECT_FALSE(model->Save(file)) << file;
        ASSERT_FALSE(print.Lines().empty()) << file;
        EXPECT_EQ(print.Lines().back(), "Error: Failed to write file \"" + file + "\".");
    }
    model->Release();
}

TEST_F(SerialisedStreamTest, ACameraKeepsOnlyItsPose) {
    Camera* camera = Camera::Create();
    camera->SetPosition(1, 2, 3);
    camera->SetZoom(3);
    const std::string file = dir.File("camera.ser");
    ASSERT_TRUE(camera->Save(file));
    // A file without a model at its root holds nothing to instance.
    test::PrintCapture print;
    EXPECT_EQ(Model::Load(file), nullptr);
    EXPECT_EQ(print.Lines().back(), "Error: Failed to load model \"" + file + "\".");

    Bank* bank = Bank::Load(file);
    BankStream* stream = BankStream::Create(bank, true);
    stream->Seek(8);
    auto* read = dynamic_cast<Camera*>(Object::ReadObject(stream));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetPosition(), Vec3(1, 2, 3));
    EXPECT_EQ(read->GetZoom(), 1);
    read->Release();
    delete stream;
    camera->Release();
}

TEST_F(SerialisedStreamTest, DamagedFilesFailAndLeaveTheWorldAsItWas) {
    Model* model = MakeModel(true);
    ASSERT_TRUE(model->Save(dir.File("good.ser")));
    model->Release();
    const std::string good = ReadAll(dir.File("good.ser"));
    // Offsets: the model's surface count, then its first surface's array count and first
    // array (attribute, components, type, size).
    const size_t surfaces = 8 + 4 + 64 + 24;
    const size_t arrays = surfaces + 4;
    auto patched = [&](size_t offset, int value) {
        std::string b = good;
        std::memcpy(&b[offset], &value, 4);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 3)},
        {"empty", ""},
        {"unknown class", patched(8, 77)},
        {"huge surface count", patched(surfaces, 0x7fffffff)},
        {"negative array count", patched(arrays, -1)},
        {"array type 3", patched(arrays + 12, 3)},
        {"position with 2 components", patched(arrays + 8, 2)},
        {"negative bank size", patched(arrays + 16, -12)},
        {"huge bank size", patched(arrays + 16, 0x7ffffff0)},
        {"fewer positions than normals", patched(arrays + 16, 24)},
    };
    for (const Case& c : cases) {
        const size_t entities = world->entities.size();
        test::PrintCapture print;
        Model* loaded = LoadBytes(c.bytes);
        EXPECT_EQ(loaded, nullptr) << c.name;
        if (loaded) loaded->Release();
        EXPECT_EQ(print.Lines().back(), "Error: Failed to load model \"" + path + "\".") << c.name;
        EXPECT_EQ(world->entities.size(), entities) << c.name;
    }
}

// A model record whose second child record breaks off raises its error, and neither the model,
// its first child nor the broken one outlives it.
TEST_F(SerialisedStreamTest, ADamagedChildRecordLeavesNoEntityBehind) {
    auto model = [](W::Data& data) -> W::Data& {
        data.Int(Object::ModelClass).Floats(W::Identity.data(), 16);
        for (int n = 0; n < 6; ++n) data.Float(0);
        return data;
    };
    W::Data data;
    model(data).Int(0).Int(2);
    data.bytes += Leaf(Object::PivotClass).bytes;
    model(data).Int(0x7fffffff);  // a surface count the stream cannot hold
    BankStream* stream = BankStream::Create(Bank::Create(0), true);
    stream->Write(data.bytes.data(), static_cast<int>(data.bytes.size()));
    stream->Seek(0);
    const size_t entities = world->entities.size();
    EXPECT_ENGINE_ERROR(Object::ReadObject(stream), "Stream read error.");
    EXPECT_EQ(world->entities.size(), entities);
    delete stream;
}

// A surface whose vertex block claims more bytes than the stream holds raises its error; the
// array made for that block is freed with the model (the leak checker sees it otherwise), for
// an attribute the surface keeps and for one it drops.
TEST_F(SerialisedStreamTest, AVertexBlockThatBreaksOffLeavesNoArrayBehind) {
    for (int attribute : {Surface::PositionAttribute, 4}) {
        W::Data data;
        data.Int(Object::ModelClass).Floats(W::Identity.data(), 16);
        for (int n = 0; n < 6; ++n) data.Float(0);
        data.Int(1).Int(1).Int(attribute).Int(3).Int(VertexArray::Float).Int(1000).Float(0);
        BankStream* stream = BankStream::Create(Bank::Create(0), true);
        stream->Write(data.bytes.data(), static_cast<int>(data.bytes.size()));
        stream->Seek(0);
        EXPECT_ENGINE_ERROR(Object::ReadObject(stream), "Stream read error.");
        delete stream;
    }
}

namespace {

// Values a float holds that arithmetic tends to lose: signed zero, denormals, large and odd.
float AnyFloat(std::mt19937& rng) {
    static const float edges[] = {0.0f, -0.0f, 1e-40f, -1e-42f, 1e5f, -3e6f, 1.5f, -7.25f};
    const int pick = std::uniform_int_distribution<int>(0, 10)(rng);
    return pick < 8 ? edges[pick] : std::uniform_real_distribution<float>(-100, 100)(rng);
}

// A surface with a random choice of arrays and triangles, then a few edits that add, drop or
// reshape arrays.
void FillSurface(Surface* s, std::mt19937& rng) {
    auto coin = [&rng] { return std::uniform_int_distribution<int>(0, 1)(rng) == 1; };
    const bool normals = coin(), first = coin(), second = coin(), colours = coin();
    const int vertices = std::uniform_int_distribution<int>(0, 20)(rng);
    for (int v = 0; v < vertices; ++v) {
        s->AddVertex(AnyFloat(rng), AnyFloat(rng), AnyFloat(rng), normals ? AnyFloat(rng) : 0,
                     normals, 0, first ? AnyFloat(rng) : 0, first, second ? AnyFloat(rng) : 0,
                     second, colours ? 0.3f : 1, 1, 1, 1);
    }
    std::uniform_int_distribution<int> vertex(0, std::max(vertices - 1, 0));
    for (int t = vertices ? std::uniform_int_distribution<int>(0, 5)(rng) : 0; t > 0; --t) {
        s->AddTriangle(vertex(rng), vertex(rng), vertex(rng));
    }
    for (int edits = std::uniform_int_distribution<int>(0, 4)(rng);
         edits > 0 && s->CountVertices() > 0; --edits) {
        const int v = std::uniform_int_distribution<int>(0, s->CountVertices() - 1)(rng);
        switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
            case 0: s->UpdateTangentsAndBinormals(); break;
            case 1: s->UnweldVertices(); break;
            case 2: s->WeldVertices(0.5f); break;
            case 3: s->UpdateNormals(coin(), 0.01f, 60); break;
            case 4: s->SetVertexColor(v, 0.1f, 0.2f, 0.3f, 0.4f); break;
            case 5: s->SetVertexTexCoords(v, 0.5f, 0.25f, coin()); break;
            case 6: s->SetVertexBinormal(v, 1, 2, 3); break;
            default: s->AddVertex(Vec3(1, 2, 3)); break;
        }
    }
}

// A hierarchy below a model of the three classes the stream holds, with mirrors and flat axes.
Entity* RandomEntity(std::mt19937& rng, Entity* parent, int depth) {
    const int kind =
        depth == 0 ? Object::ModelClass : std::uniform_int_distribution<int>(1, 3)(rng);
    Entity* e = kind == Object::PivotClass   ? static_cast<Entity*>(Pivot::Create(parent))
                : kind == Object::ModelClass ? static_cast<Entity*>(Model::Create(parent))
                                             : static_cast<Entity*>(Camera::Create(parent));
    // Within a small range of each other: a load works a child's pose out again through its
    // parent's inverse, which loses digits in step with the parent's spread of scales.
    static const float scales[] = {0.0f, -2.0f, 2.0f, -0.5f, 1.0f, 3.0f};
    auto scale = [&rng] { return scales[std::uniform_int_distribution<int>(0, 5)(rng)]; };
    std::uniform_real_distribution<float> angle(-180, 180);
    e->SetPosition(AnyFloat(rng), AnyFloat(rng), AnyFloat(rng));
    e->SetRotation(angle(rng), angle(rng), angle(rng));
    e->SetScale(scale(), scale(), scale());
    if (auto* model = dynamic_cast<Model*>(e)) {
        for (int n = std::uniform_int_distribution<int>(0, 3)(rng); n > 0; --n)
            FillSurface(model->AddSurface(), rng);
        for (int n = depth < 3 ? std::uniform_int_distribution<int>(0, 3)(rng) : 0; n > 0; --n) {
            RandomEntity(rng, e, depth + 1);
        }
    }
    e->UpdateAABB(Entity::LocalAABB | Entity::GlobalAABB);
    return e;
}

std::string IndexBytes(Surface* surface) {
    if (!surface->indices) return "<none>";
    Bank* bank = surface->indices->data;
    return std::string(reinterpret_cast<const char*>(bank->GetData()), bank->GetSize());
}

void ExpectSame(Entity* saved, Entity* loaded, const std::string& where) {
    ASSERT_EQ(loaded->GetClass(), saved->GetClass()) << where;
    // A matrix comes back, not the values it was made from: a mirror on two axes is a half turn.
    const Mat4 a = saved->GetMatrix(false), b = loaded->GetMatrix(false);
    for (int row = 0; row < 4; ++row) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(b[row][c], a[row][c], 1e-4 * std::max(1.0f, std::fabs(a[row][c])))
                << where << " " << row << c;
        }
    }
    EXPECT_EQ(loaded->GetAABB(Entity::LocalAABB).min, saved->GetAABB(Entity::LocalAABB).min)
        << where;
    EXPECT_EQ(loaded->GetAABB(Entity::LocalAABB).max, saved->GetAABB(Entity::LocalAABB).max)
        << where;
    if (saved->GetClass() != Object::ModelClass) return;
    auto* from = static_cast<Model*>(saved);
    auto* to = static_cast<Model*>(loaded);
    ASSERT_EQ(to->CountSurfaces(), from->CountSurfaces()) << where;
    for (int n = 0; n < from->CountSurfaces(); ++n) {
        Surface* s = from->GetSurface(n);
        Surface* t = to->GetSurface(n);
        for (auto array : {&Surface::positions, &Surface::normals, &Surface::colors,
                           &Surface::binormals, &Surface::tangents}) {
            EXPECT_EQ(t->*array ? BankBytes(t->*array) : "<none>",
                      s->*array ? BankBytes(s->*array) : "<none>")
                << where << " surface " << n;
        }
        for (int set = 0; set < 2; ++set) {
            EXPECT_EQ(t->texcoords[set] ? BankBytes(t->texcoords[set]) : "<none>",
                      s->texcoords[set] ? BankBytes(s->texcoords[set]) : "<none>")
                << where << " surface " << n << " set " << set;
        }
        EXPECT_EQ(IndexBytes(t), IndexBytes(s)) << where << " surface " << n;
    }
    ASSERT_EQ(loaded->CountChildren(), saved->CountChildren()) << where;
    for (int n = 0; n < saved->CountChildren(); ++n) {
        ExpectSame(saved->GetChild(n), loaded->GetChild(n), where + "/" + std::to_string(n));
    }
}

}  // namespace

// Whatever a hierarchy of the three classes holds comes back from its file as saved.
TEST_F(SerialisedStreamTest, RandomHierarchiesComeBackAsSaved) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        Entity* saved = RandomEntity(rng, nullptr, 0);
        const std::string file = dir.File("random.ser");
        ASSERT_TRUE(saved->Save(file)) << seed;
        Model* loaded = Model::Load(file, Asset::Unmanaged);
        ASSERT_NE(loaded, nullptr) << seed;
        ExpectSame(saved, loaded, "seed " + std::to_string(seed));
        loaded->Release();
        saved->Release();
        if (HasFatalFailure()) return;
    }
}
