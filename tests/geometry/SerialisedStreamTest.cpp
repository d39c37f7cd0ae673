#include "core/Asset.h"
#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/FileSystem.h"
#include "geometry/Model.h"
#include "geometry/Surface.h"
#include "graphics/VertexArray.h"
#include "scene/Camera.h"
#include "scene/DirectionalLight.h"
#include "scene/Pivot.h"
#include "scene/Sprite.h"
#include "scene/World.h"

#include "GLTest.h"
#include "ModelFileWriter.h"

#include <cstring>
#include <fstream>
#include <functional>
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
