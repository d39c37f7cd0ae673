#include "geometry/Bone.h"
#include "geometry/Model.h"
#include "geometry/Surface.h"
#include "graphics/VertexArray.h"
#include "math/Transform.h"
#include "scene/Pivot.h"

#include "GLTest.h"
#include "core/Bank.h"
#include "ModelFileWriter.h"

using namespace engine;
using W = engine::test::ModelFileWriter;

namespace {

using BoneTest = test::GLTest;

Vec3 SkinnedPosition(Surface* s, int i) {
    Bank* bank = s->skinnedpositions->data;
    return Vec3(bank->PeekFloat(i * 12), bank->PeekFloat(i * 12 + 4), bank->PeekFloat(i * 12 + 8));
}

void ExpectNear(const Vec3& a, const Vec3& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-5) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5) << what;
}

}  // namespace

TEST_F(BoneTest, RegisteringFillsTheRootsTable) {
    Pivot* root = Pivot::Create();
    Bone* five = Bone::Create(root);
    Bone* two = Bone::Create(root);
    Bone* none = Bone::Create(root);
    five->index = 5;
    two->index = 2;
    root->skeletonroot = true;
    root->RegisterBones(root);
    // A skeleton root does not register into itself: its children do.
    EXPECT_TRUE(root->bones.empty());
    for (Entity* child : root->kids) child->RegisterBones(root);
    ASSERT_EQ(root->bones.size(), 6u);
    for (int n : {0, 1, 3, 4}) EXPECT_EQ(root->GetBone(n), nullptr) << n;
    EXPECT_EQ(root->GetBone(5), five);
    EXPECT_EQ(root->GetBone(2), two);
    EXPECT_EQ(root->GetBone(-1), nullptr);
    EXPECT_EQ(root->GetBone(6), nullptr);

    // The bone registered last owns a shared index.
    Bone* other = Bone::Create(root);
    other->index = 2;
    other->RegisterBones(root);
    EXPECT_EQ(root->GetBone(2), other);

    // Destroying a bone clears its entry and keeps the table's length; the one that lost
    // its entry leaves the new owner's alone.
    for (Bone* bone : {five, two, none, other}) bone->limb = true;
    two->Destroy();
    EXPECT_EQ(root->GetBone(2), other);
    other->Destroy();
    EXPECT_EQ(root->GetBone(2), nullptr);
    five->Destroy();
    EXPECT_EQ(root->GetBone(5), nullptr);
    EXPECT_EQ(root->bones.size(), 6u);
    none->Destroy();
    root->Release();
}

TEST_F(BoneTest, CopiesKeepIndexAndBindButNotTheSkin) {
    Bone* bone = Bone::Create();
    bone->index = 3;
    bone->inversebind.MakeTranslation(1, 2, 3);
    bone->skin.MakeTranslation(4, 5, 6);
    for (bool instance : {false, true}) {
        auto* copy = static_cast<Bone*>(instance ? bone->Instance(true) : bone->Copy(true));
        EXPECT_EQ(copy->GetClass(), Bone::BoneClass);
        EXPECT_EQ(copy->GetClassName(), "Bone");
        EXPECT_EQ(copy->index, 3);
        EXPECT_EQ(copy->inversebind, bone->inversebind);
        EXPECT_EQ(copy->skin, Mat4());
        copy->Release();
    }
    bone->Release();
}

TEST_F(BoneTest, SkinningWeighsTheBonesOfEachVertex) {
    Model* root = Model::Create();
    root->skeletonroot = true;
    Bone* a = Bone::Create(root);
    Bone* b = Bone::Create(root);
    a->index = 0;
    b->index = 1;
    a->limb = b->limb = true;
    a->RegisterBones(root);
    b->RegisterBones(root);
    // Entry 2 stays empty below bone 3.
    Bone* c = Bone::Create(root);
    c->index = 3;
    c->limb = true;
    c->RegisterBones(root);
    ASSERT_EQ(root->GetBone(2), nullptr);
    a->SetPosition(2, 0, 0);
    b->SetPosition(0, 4, 0);

    Surface* s = root->AddSurface();
    for (int n = 0; n < 4; ++n) s->AddVertex(Vec3(n, 0, 0), Vec3(0, 0, -1));
    // Vertex 0: bone a alone. Vertex 1: a and b equally. Vertex 2: no weight. Vertex 3: a bone
    // number beyond the table, an empty entry and one of a.
    s->SetVertexBoneIndex(0, 0, 0);
    s->SetVertexBoneWeight(0, 0, 1);
    s->SetVertexBoneIndex(1, 0, 0);
    s->SetVertexBoneWeight(1, 0, 1);
    s->SetVertexBoneIndex(1, 1, 1);
    s->SetVertexBoneWeight(1, 1, 1);
    s->SetVertexBoneIndex(3, 0, 9);
    s->SetVertexBoneWeight(3, 0, 1);
    s->SetVertexBoneIndex(3, 1, 0);
    s->SetVertexBoneWeight(3, 1, 0.5f);
    s->SetVertexBoneIndex(3, 2, 2);
    s->SetVertexBoneWeight(3, 2, 1);

    s->Skin(root);
    ASSERT_NE(s->skinnedpositions, nullptr);
    ASSERT_NE(s->skinnednormals, nullptr);
    EXPECT_TRUE(s->skinnedpositions->dynamic);
    ExpectNear(SkinnedPosition(s, 0), Vec3(2, 0, 0), "bone a");
    ExpectNear(SkinnedPosition(s, 1), Vec3(2, 2, 0), "mean of a and b");
    ExpectNear(SkinnedPosition(s, 2), Vec3(2, 0, 0), "no weight: bind pose");
    ExpectNear(SkinnedPosition(s, 3), Vec3(5, 0, 0), "missing bones skipped");
    EXPECT_EQ(a->skin.t.x, 2);

    // A vertex without weight keeps what the last skinning gave it; the result is in the
    // root's space.
    s->SetVertexPosition(2, 7, 0, 0);
    root->SetPosition(10, 0, 0);
    a->SetPosition(3, 0, 0, false);
    s->Skin(root);
    ExpectNear(SkinnedPosition(s, 2), Vec3(2, 0, 0), "kept");
    ExpectNear(SkinnedPosition(s, 0), Vec3(3, 0, 0), "root space");
    root->Release();
}

TEST_F(BoneTest, LoadedSkeletonsRegisterInEachInstance) {
    test::TempDir dir;
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    W::Chunk file = W::Header({W::Node(W::Translation(0, 0, 5), {
        W::Surface({W::Floats(1, 3, positions), W::Indices16({0, 1, 2}), W::Bytes(7, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}),
                    W::Bytes(8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0})}),
        W::BoneNode(W::Translation(0, 0, 1), 0, {W::BoneNode(W::Translation(1, 0, 0), 1)})})});
    ASSERT_TRUE(W::Save(dir.File("skin.mdl"), W::Write(file)));
    Model* model = Model::Load(dir.File("skin.mdl"));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->bones.size(), 2u);
    Bone* shoulder = model->GetBone(0);
    Bone* elbow = model->GetBone(1);
    ASSERT_NE(shoulder, nullptr);
    ASSERT_NE(elbow, nullptr);
    EXPECT_EQ(elbow->GetParent(), shoulder);
    EXPECT_EQ(elbow->FindSkeletonRoot(), model);
    // The inverse bind pose carries model space to the bone's space at bind time.
    ExpectNear(elbow->inversebind.GetTranslation(), Vec3(-1, 0, -1), "inverse bind");

    // In the bind pose the skin is the identity; turning the shoulder swings the elbow's
    // vertices about it.
    Surface* s = model->GetSurface(0);
    s->Skin(model);
    ExpectNear(SkinnedPosition(s, 1), Vec3(1, 0, 0), "bind pose");
    shoulder->SetRotation(0, 90, 0);
    s->Skin(model);
    const Vec3 turned = Transform::Point(Vec3(0, 0, -1), shoulder, model);
    EXPECT_GT(std::abs(turned.x), 0.99f);
    ExpectNear(SkinnedPosition(s, 0), turned, "about the shoulder");
    ExpectNear(SkinnedPosition(s, 1), Transform::Point(Vec3(0, 0, -1), elbow, model), "with the elbow");
    ExpectNear(SkinnedPosition(s, 2), Transform::Point(Vec3(0, 1, -1), shoulder, model), "upper");

    // A second instance has a table of its own.
    Model* other = Model::Load(dir.File("skin.mdl"));
    ASSERT_NE(other->GetBone(1), nullptr);
    EXPECT_NE(other->GetBone(1), elbow);
    EXPECT_EQ(other->GetBone(1)->FindSkeletonRoot(), other);
    other->Release();
    model->Release();
}

TEST_F(BoneTest, BonesMovedOutOfTheSkeletonLeaveItsTableWhenDestroyed) {
    // Each case moves the shoulder (bone 0, holding the elbow, bone 1) somewhere, then lets
    // both bones go; the root's table must not keep them.
    struct Case {
        const char* what;
        bool anotherskeleton;
        bool elbowonly;
    };
    for (const Case& c : {Case{"detached", false, false}, Case{"under another skeleton", true, false},
                          Case{"elbow detached alone", false, true}}) {
        Pivot* root = Pivot::Create();
        Pivot* other = Pivot::Create();
        root->skeletonroot = other->skeletonroot = true;
        Bone* shoulder = Bone::Create(root);
        Bone* elbow = Bone::Create(shoulder);
        shoulder->index = 0;
        elbow->index = 1;
        shoulder->limb = elbow->limb = true;
        shoulder->RegisterBones(root);
        ASSERT_EQ(root->GetBone(1), elbow) << c.what;

        Bone* moved = c.elbowonly ? elbow : shoulder;
        moved->SetParent(c.anotherskeleton ? other : nullptr, true);
        moved->Release();
        if (c.elbowonly) shoulder->Release();
        EXPECT_EQ(root->GetBone(0), nullptr) << c.what;
        EXPECT_EQ(root->GetBone(1), nullptr) << c.what;
        EXPECT_EQ(root->bones.size(), 2u) << c.what;
        other->Release();
        root->Release();
    }

    // A bone that outlives its root does not reach back into it.
    Pivot* root = Pivot::Create();
    root->skeletonroot = true;
    Bone* kept = Bone::Create(root);
    kept->index = 0;
    kept->RegisterBones(root);
    kept->AddRef();
    root->Release();
    EXPECT_EQ(kept->GetParent(), nullptr);
    kept->Release();
}

TEST_F(BoneTest, VerticesAddedAfterSkinningAreDrawnInTheirBindPose) {
    Model* root = Model::Create();
    root->skeletonroot = true;
    Bone* bone = Bone::Create(root);
    bone->index = 0;
    bone->limb = true;
    bone->RegisterBones(root);
    bone->SetPosition(2, 0, 0);
    Surface* s = root->AddSurface();
    for (int n = 0; n < 3; ++n) {
        s->AddVertex(Vec3(n, 0, 0), Vec3(0, 0, -1));
        s->SetVertexBoneIndex(n, 0, 0);
        s->SetVertexBoneWeight(n, 0, 1);
    }
    s->Skin(root);
    ASSERT_NE(s->skinnednormals, nullptr);

    // Drawing reads the skinned arrays for every vertex the indices name.
    const int added = s->AddVertex(Vec3(7, 8, 9), Vec3(0, 1, 0));
    s->AddTriangle(0, 1, added);
    ASSERT_EQ(s->skinnedpositions->data->GetSize(), s->CountVertices() * 12);
    ASSERT_EQ(s->skinnednormals->data->GetSize(), s->CountVertices() * 12);
    ExpectNear(SkinnedPosition(s, added), Vec3(7, 8, 9), "bind pose");
    Bank* normals = s->skinnednormals->data;
    ExpectNear(Vec3(normals->PeekFloat(added * 12), normals->PeekFloat(added * 12 + 4), normals->PeekFloat(added * 12 + 8)),
               Vec3(0, 1, 0), "bind normal");
    ExpectNear(SkinnedPosition(s, 1), Vec3(3, 0, 0), "skinned before");
    root->Release();
}

TEST_F(BoneTest, CopyingOntoASkeletonRootKeepsOrCutsOffItsBones) {
    // A source with no table cuts the target's bone off; one with a longer table keeps it.
    for (size_t sourcebones : {0u, 2u}) {
        Pivot* root = Pivot::Create();
        root->skeletonroot = true;
        Bone* bone = Bone::Create(root);
        bone->index = 0;
        bone->RegisterBones(root);
        Pivot* source = Pivot::Create();
        source->bones.resize(sourcebones, nullptr);
        source->CopyTo(root, 1);
        ASSERT_EQ(root->bones.size(), sourcebones);
        if (sourcebones > 0) {
            EXPECT_EQ(root->GetBone(0), bone);
        }
        // The bone outlives the root it was registered in.
        bone->SetParent(nullptr);
        root->Release();
        bone->Release();
        source->Release();
    }
}
