#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "../math/MathExpect.h"

#include "math/Transform.h"
#include "scene/DirectionalLight.h"
#include "scene/Pivot.h"
#include "scene/PointLight.h"
#include "scene/SpotLight.h"

#include <algorithm>

using namespace engine;
using namespace engine::test;

namespace {

// Linear search; the two overloads check one side of a link each, so duplicates are not detected
// here.
bool Has(const std::list<Light*>& lights, Light* light) {
    return std::find(lights.begin(), lights.end(), light) != lights.end();
}

bool Has(const std::list<Entity*>& entities, Entity* entity) {
    return std::find(entities.begin(), entities.end(), entity) != entities.end();
}

// SceneTest supplies the world; this fixture adds a camera for Draw and the helpers used by every
// test below.
class LightTest : public SceneTest {
protected:
    // A lit entity standing in for a model: class id 2, renderable, with a box of half-size 1.
    TestEntity* Lit(const Vec3& position, const std::string& name = "model") {
        // Heap-allocated; the tests end its life with Release where they need it gone.
        auto* entity = new TestEntity(name);
        entity->classid = Object::ModelClass;
        // Controls whether the entity side ever rebuilds its own list at a draw (see
        // EntitiesThatReceiveNoLightingKeepNoList).
        entity->receiveslighting = true;
        entity->renderable = true;
        entity->AddRenderableCount(1);
        // The sphere pick of radius 1 is what UpdateAABB turns into the local box of half-size 1
        // that every distance below is measured against. The box is built before SetPosition so
        // that the move carries it into world space.
        entity->pickmode = Entity::SpherePick;
        entity->pickradius = 1;
        entity->UpdateAABB(Entity::LocalAABB);
        entity->SetPosition(position);
        return entity;
    }

    // Both sides of the link agree.
    void ExpectLinked(Entity* entity, Light* light, bool linked) {
        // A link counts only when it appears on both sides; a half-made link fails one of these
        // two checks.
        EXPECT_EQ(Has(entity->lights, light), linked);
        EXPECT_EQ(Has(light->litentities, entity), linked);
    }

    // The draw a camera pass makes, without a camera's own work.
    void Draw(Entity* entity) {
        // Moves and range changes queue octree work; without this flush the draw could search
        // stale boxes and miss or keep a light.
        world->FlushOctreeUpdates();
        entity->Draw(camera, false, false);
    }

    void SetUp() override {
        SceneTest::SetUp();
        // A fresh camera per test; Draw passes it to the entity.
        camera = new TestCamera("cam");
    }

    TestCamera* camera = nullptr;
};

TEST_F(LightTest, NewLights) {
    PointLight* point = PointLight::Create();
    EXPECT_EQ(point->GetClass(), Object::PointLightClass);
    EXPECT_EQ(point->GetClassName(), "PointLight");
    // With range 5, the local box spans -5 to 5 on every axis, as the two corners checked here
    // show.
    EXPECT_FLOAT_EQ(point->GetRange(), 5);
    EXPECT_FLOAT_EQ(point->GetAABB(Entity::LocalAABB).min.x, -5);
    EXPECT_FLOAT_EQ(point->GetAABB(Entity::LocalAABB).max.z, 5);
    // The global box is the local box carried through the light's own transform, compared through
    // its string form.
    EXPECT_EQ(point->GetAABB(Entity::GlobalAABB).ToString(),
              Transform::AABB(point->GetAABB(Entity::LocalAABB), point, nullptr).ToString());
    // lightcount is 1 on a point light and 0 on a directional one; the holder checks further down
    // show that it also counts lights beneath an entity.
    EXPECT_EQ(point->lightcount, 1);
    SpotLight* spot = SpotLight::Create();
    EXPECT_EQ(spot->GetClass(), Object::SpotLightClass);
    EXPECT_EQ(spot->GetClassName(), "SpotLight");
    EXPECT_FLOAT_EQ(spot->GetRange(), 10);
    EXPECT_FLOAT_EQ(spot->GetConeAngles().x, 45);
    EXPECT_FLOAT_EQ(spot->GetConeAngles().y, 35);
    EXPECT_EQ(spot->GetAABB(Entity::GlobalAABB).ToString(),
              Transform::AABB(spot->GetAABB(Entity::LocalAABB), spot, nullptr).ToString());
    spot->SetConeAngles(20, 10);
    EXPECT_FLOAT_EQ(spot->GetConeAngles().x, 20);
    DirectionalLight* sun = DirectionalLight::Create();
    EXPECT_EQ(sun->GetClass(), Object::DirectionalLightClass);
    EXPECT_EQ(sun->GetClassName(), "DirectionalLight");
    EXPECT_EQ(sun->lightcount, 0);
    // A directional light goes into both world lists. It was made last and is at the front of
    // lights, with the three lights now in that list.
    EXPECT_EQ(world->directionallights.front(), sun);
    EXPECT_EQ(world->lights.front(), sun);
    EXPECT_EQ(world->lights.size(), 3u);
    for (Light* light : {static_cast<Light*>(point), static_cast<Light*>(spot),
                         static_cast<Light*>(sun)}) {
        EXPECT_TRUE(light->lightflag);
    }
    sun->Release();
    spot->Release();
    // Releasing the sun and the spot removes both from lights, and the sun from directionallights,
    // leaving only the point light.
    EXPECT_EQ(world->lights.size(), 1u);
    EXPECT_TRUE(world->directionallights.empty());
    point->Release();
}

// The x column is the expected world x: 0 for the point light, because it keeps its world place;
// 100 for the others, because their local origin sits on the holder at 100.
TEST_F(LightTest, CreatorsUnderAParentKeepTheirOwnPoses) {
    // A point light keeps its place in the world; the others keep their local place, at the
    // parent's.
    Pivot* holder = Pivot::Create();
    holder->SetPosition(100, 0, 0);
    const struct {
        const char* kind;
        Light* light;
        float x;
    } cases[] = {
        {"point", PointLight::Create(holder), 0},
        {"spot", SpotLight::Create(holder), 100},
        {"directional", DirectionalLight::Create(holder), 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.light->GetParent(), holder) << c.kind;
        EXPECT_FLOAT_EQ(c.light->GetPosition(true).x, c.x) << c.kind;
    }
    holder->Release();
}

TEST_F(LightTest, SetRangeResizesTheBoxesAtOnce) {
    PointLight* light = PointLight::Create();
    light->SetPosition(10, 0, 0);
    world->FlushOctreeUpdates();
    // The light sits at x 10 and was filed with range 5; shrinking to 2 must change both boxes
    // without waiting for a flush.
    light->SetRange(2);
    EXPECT_FLOAT_EQ(light->GetAABB(Entity::LocalAABB).max.x, 2);
    // The global box is the local one carried to world space, at once.
    AABB global = light->GetAABB(Entity::GlobalAABB);
    EXPECT_EQ(global.ToString(),
              Transform::AABB(light->GetAABB(Entity::LocalAABB), light, nullptr).ToString());
    EXPECT_FLOAT_EQ(global.center.x, 10);
    // The old range would put the global max at 15; with range 2 it sits near 12.
    EXPECT_LT(global.max.x, 15);
    // Only the octree refile is deferred; it stays queued until the next flush.
    EXPECT_TRUE(light->pendingoctree.member);
    // The scene reader's full box update keeps the range box.
    SpotLight* spot = SpotLight::Create();
    // After this general box update, the spot light's local box still spans its range of 10 on
    // each axis.
    spot->UpdateAABB(7);
    EXPECT_FLOAT_EQ(spot->GetAABB(Entity::LocalAABB).max.y, 10);
    EXPECT_FLOAT_EQ(spot->GetAABB(Entity::LocalAABB).min.z, -10);
    // ... and passes the recursive bit on with the rest.
    spot->range = 20;
    spot->UpdateAABB(7);
    EXPECT_GE(spot->recursiveaabb.max.x, 20);
    EXPECT_LE(spot->recursiveaabb.min.y, -20);
}

TEST_F(LightTest, MovingALightLinksAndUnlinksBothSides) {
    // Each pass runs the same sequence once with a point light and once with a spot light.
    for (bool spot : {false, true}) {
        SCOPED_TRACE(spot);
        TestEntity* model = Lit(Vec3(0, 0, 0));
        Light* light = spot ? static_cast<Light*>(SpotLight::Create()) : PointLight::Create();
        // At x 50 the light's box, range 5 or 10, cannot reach the model's box, which spans -1 to
        // 1.
        light->SetPosition(50, 0, 0);
        ExpectLinked(model, light, false);
        // At x 3 a range-5 box reaches down to -2, overlapping the model; a new link also flags
        // the model's list for sorting.
        light->SetPosition(3, 0, 0);
        ExpectLinked(model, light, true);
        EXPECT_TRUE(model->lightsneedsort);
        light->SetPosition(50, 0, 0);
        ExpectLinked(model, light, false);
        light->SetPosition(2, 0, 0);
        // Hiding the light drops the link on both sides, and Show restores it while the light is
        // still in reach.
        light->Hide();
        ExpectLinked(model, light, false);
        light->Show();
        ExpectLinked(model, light, true);
        // Changing the range alone does not relink.
        light->SetRange(0.5f);
        ExpectLinked(model, light, true);
        light->Release();
        // Releasing the light removes it from the model's list as well.
        EXPECT_TRUE(model->lights.empty());
        model->Release();
    }
}

TEST_F(LightTest, ALightLinksOnlyTheEntitiesItsBoxTouches) {
    // A lit child far from its lit parent: the light beside the child reaches into the
    // parent's subtree, but not the parent itself.
    TestEntity* model = Lit(Vec3(0, 0, 0));
    TestEntity* limb = Lit(Vec3(10, 0, 0), "limb");
    limb->SetParent(model, true);
    PointLight* light = PointLight::Create();
    light->SetRange(1);
    // The box spans y 0.5 to 2.5 and x 9 to 11. That overlaps the limb's box (x 9 to 11, y -1 to
    // 1) but not the model's (x -1 to 1), even though the limb is in the model's subtree.
    light->SetPosition(10, 1.5f, 0);
    ExpectLinked(limb, light, true);
    ExpectLinked(model, light, false);
}

TEST_F(LightTest, ReparentingASubtreeWithALightLinksEachPairOnce) {
    // Counts entries so that a duplicated link shows up, which Has would hide.
    auto count = [](const auto& list, const auto* item) {
        return std::count(list.begin(), list.end(), item);
    };
    // What moves, under what, with a lit model and a point light somewhere beneath it.
    enum Shape { LightUnderModel, ModelAndLightUnderPivot, LightUnderModelUnderPivot };
    const struct {
        Shape shape;
        bool toroot;
        bool global;
    } cases[] = {
        {LightUnderModel, false, true},
        {LightUnderModel, false, false},
        {ModelAndLightUnderPivot, false, true},
        {ModelAndLightUnderPivot, false, false},
        {LightUnderModelUnderPivot, true, true},
    };
    for (const auto& c : cases) {
        // Folds the three fields into one number so a failing case can be told apart.
        SCOPED_TRACE(int(c.shape) * 4 + int(c.toroot) * 2 + int(c.global));
        TestEntity* model = Lit(Vec3(0, 0, 0));
        Pivot* holder = Pivot::Create();
        Pivot* other = Pivot::Create();
        Entity* mover = model;
        PointLight* light = nullptr;
        switch (c.shape) {
            case LightUnderModel: light = PointLight::Create(model); break;
            case ModelAndLightUnderPivot:
                model->SetParent(holder, true);
                light = PointLight::Create(holder);
                mover = holder;
                break;
            case LightUnderModelUnderPivot:
                light = PointLight::Create(model);
                model->SetParent(holder, true);
                break;
        }
        // The first draw makes the link, so the reparent below starts from a linked pair.
        Draw(model);
        ExpectLinked(model, light, true);
        // Reparenting moves both members of the pair, so both sides may try to relink; no error is
        // expected from it.
        EXPECT_EQ(ErrorOf([&] { mover->SetParent(c.toroot ? nullptr : other, c.global); }), "");
        world->FlushOctreeUpdates();
        // The pair must appear exactly once on each side after the flush, not once per side that
        // relinked.
        EXPECT_EQ(count(model->lights, light), 1);
        EXPECT_EQ(count(light->litentities, model), 1);
        // Unlinking from either side meets each pair exactly once.
        EXPECT_EQ(ErrorOf([&] { light->SetPosition(0.5f, 0, 0); }), "");
        ExpectLinked(model, light, true);
        EXPECT_EQ(ErrorOf([&] { light->Release(); }), "");
        EXPECT_TRUE(model->lights.empty());
        model->Release();
        holder->Release();
        other->Release();
    }
}

TEST_F(LightTest, ReparentingThatKeepsTheLocalPoseRelinksWhatItMoves) {
    // The one that moves (the model or the light) has the local position (0, 0, 0); a parent
    // 20 units away carries it beside the other one, or leaving that parent takes it back.
    const struct {
        bool movelight;
        bool leave;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    // Example: with movelight false and leave false, the model at 0 is put under the holder at 20
    // with its local pose kept, so it lands at 20 beside the light and becomes linked.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.movelight) * 2 + int(c.leave));
        const Vec3 here(0, 0, 0), there(20, 0, 0);
        TestEntity* model = Lit(c.movelight ? there : here);
        PointLight* light = PointLight::Create();
        light->SetPosition(c.movelight ? here : there);
        Entity* mover = c.movelight ? static_cast<Entity*>(light) : model;
        Pivot* holder = Pivot::Create();
        holder->SetPosition(there);
        // For the leave cases the mover starts under the holder at world 20, beside the other one,
        // so the first check expects a link.
        if (c.leave) mover->SetParent(holder, false);
        Draw(model);
        ExpectLinked(model, light, c.leave);
        // Keeping the local origin, leaving the holder carries the mover back to 0, and joining
        // the holder carries it to 20; the link flips either way.
        mover->SetParent(c.leave ? nullptr : holder, false);
        Draw(model);
        ExpectLinked(model, light, !c.leave);
        mover->SetParent(nullptr);
        light->Release();
        model->Release();
        holder->Release();
    }
}

TEST_F(LightTest, ShowingAParentRelinksWhatCameToMeetBeneathItWhileHidden) {
    // One of the two stands under a pivot that is hidden while the other comes up to it.
    for (bool lightbeneath : {true, false}) {
        SCOPED_TRACE(lightbeneath);
        Pivot* holder = Pivot::Create();
        // The two start 30 apart, well outside range 5, and one of them is put under the holder.
        TestEntity* model = Lit(Vec3(lightbeneath ? 30 : 0, 0, 0));
        PointLight* light = PointLight::Create();
        light->SetPosition(lightbeneath ? 0 : 30, 0, 0);
        (lightbeneath ? static_cast<Entity*>(light) : model)->SetParent(holder, true);
        Draw(model);
        ExpectLinked(model, light, false);
        // While the holder is hidden, the one outside it moves to x 1, within reach, and a draw
        // runs.
        holder->Hide();
        (lightbeneath ? static_cast<Entity*>(model) : light)->SetPosition(1, 0, 0);
        Draw(model);
        // Showing the holder and drawing again must leave the pair linked.
        holder->Show();
        Draw(model);
        ExpectLinked(model, light, true);
        light->SetParent(nullptr);
        model->SetParent(nullptr);
        light->Release();
        model->Release();
        holder->Release();
    }
}

// Show relinks only what was hidden: a shown light stays as linked as it was, and a light
// hidden on its own under a parent that is shown stays out of sight, unlinked.
TEST_F(LightTest, ShowRelinksOnlyWhatWasHidden) {
    PointLight* light = PointLight::Create();
    TestEntity* model = Lit(Vec3(30, 0, 0));
    // After this move the model sits within reach of the light at the origin, yet neither side has
    // looked yet: the model waits for a draw.
    model->SetPosition(1, 0, 0);
    world->FlushOctreeUpdates();
    // Show on a light that was never hidden does nothing, so the pair stays unlinked.
    light->Show();
    ExpectLinked(model, light, false);
    light->Hide();
    // A real hide and show runs the light's search, which finds the model.
    light->Show();
    ExpectLinked(model, light, true);

    Pivot* holder = Pivot::Create();
    light->SetParent(holder, true);
    holder->Hide();
    light->Hide();
    // Clears the light's links so that the checks below can tell whether showing the holder
    // relinked anything.
    light->UnlinkLights();
    holder->Show();
    // The light is still hidden on its own, so showing its parent must not link it.
    ExpectLinked(model, light, false);
    light->Show();
    ExpectLinked(model, light, true);
    light->SetParent(nullptr);
    light->Release();
    holder->Release();
}

TEST_F(LightTest, OnlyModelsAndBrushesAreLinked) {
    TestEntity* model = Lit(Vec3(0, 0, 0));
    TestEntity* other = Lit(Vec3(0, 0, 0), "other");
    // Same box and place as the model, but a pivot class, so the light passes it over.
    other->classid = Object::PivotClass;
    TestEntity* brush = Lit(Vec3(1, 0, 0), "brush");
    brush->classid = Object::BrushClass;
    PointLight* light = PointLight::Create();
    // The box of range 5 around (1, 1, 1) overlaps all three entities; only the class decides.
    light->SetPosition(1, 1, 1);
    ExpectLinked(model, light, true);
    ExpectLinked(brush, light, true);
    ExpectLinked(other, light, false);
}

TEST_F(LightTest, DirectionalLightsAreNeverLinked) {
    TestEntity* model = Lit(Vec3(0, 0, 0));
    DirectionalLight* sun = DirectionalLight::Create();
    // The sun is moved, hidden and shown, and a draw runs, giving every path a chance to link it;
    // none does.
    sun->SetPosition(0, 0, 1);
    sun->Hide();
    sun->Show();
    Draw(model);
    EXPECT_TRUE(model->lights.empty());
    EXPECT_TRUE(sun->litentities.empty());
}

TEST_F(LightTest, EntitiesRebuildTheirListAtTheirNextDraw) {
    PointLight* light = PointLight::Create();
    // The light's box spans x 25 to 35, far from the model's box at -1 to 1.
    light->SetPosition(30, 0, 0);
    TestEntity* model = Lit(Vec3(0, 0, 0));
    Draw(model);
    EXPECT_TRUE(model->lights.empty());
    EXPECT_FALSE(model->lightingdirty);
    // Moving to 27 gives a box of 26 to 28, inside the light's reach, but the move only marks the
    // model dirty.
    model->SetPosition(27, 0, 0);
    EXPECT_TRUE(model->lightingdirty);
    // Not before the draw.
    EXPECT_TRUE(model->lights.empty());
    Draw(model);
    ExpectLinked(model, light, true);
    EXPECT_TRUE(model->lightsneedsort);
    model->SetPosition(0, 0, 0);
    // Back at the origin, the next draw drops the light again.
    Draw(model);
    ExpectLinked(model, light, false);
}

TEST_F(LightTest, EntitiesThatReceiveNoLightingKeepNoList) {
    PointLight* light = PointLight::Create();
    TestEntity* model = Lit(Vec3(0, 0, 0));
    // The light side links models whatever they receive; the entity side never runs.
    model->UnlinkLights();
    model->receiveslighting = false;
    model->SetPosition(0.5f, 0, 0);
    Draw(model);
    EXPECT_TRUE(model->lights.empty());
    EXPECT_TRUE(light->litentities.empty());
    // The flag stays set because the draw skipped the rebuild for an entity that receives no
    // lighting.
    EXPECT_TRUE(model->lightingdirty);
    // Nor when a parent it stands under is shown again.
    Pivot* holder = Pivot::Create();
    model->SetParent(holder, true);
    // Hiding and showing the parent does not build a list for it either.
    holder->Hide();
    holder->Show();
    EXPECT_TRUE(model->lights.empty());
    EXPECT_TRUE(light->litentities.empty());
    model->SetParent(nullptr);
    holder->Release();
}

TEST_F(LightTest, ALightUnderAPivotIsFoundThroughThePivot) {
    Pivot* holder = Pivot::Create();
    holder->SetPosition(100, 0, 0);
    PointLight* light = PointLight::Create(holder);
    light->SetPosition(0, 0, 0);
    // The holder counts the light beneath it, which is how a search can find the light through the
    // pivot.
    EXPECT_EQ(holder->lightcount, 1);
    TestEntity* model = Lit(Vec3(0, 0, 0));
    holder->SetPosition(2, 0, 0);
    // Only the entity side links from here.
    model->UnlinkLights();
    model->lightingdirty = true;
    Draw(model);
    ExpectLinked(model, light, true);
    light->SetParent(nullptr);
    // Moving the light out from under the holder takes it off the holder's count.
    EXPECT_EQ(holder->lightcount, 0);
}

TEST_F(LightTest, ALongerRangeUnderAPivotWidensThePivotsReach) {
    Pivot* holder = Pivot::Create();
    PointLight* light = PointLight::Create(holder);
    light->SetRange(1);
    // The model's box spans x 7 to 9, beyond a reach of 1 from the holder's origin.
    TestEntity* model = Lit(Vec3(8, 0, 0));
    Draw(model);
    ExpectLinked(model, light, false);
    // The range alone relinks nothing, but the next rebuild must find the light through its
    // pivot, whose box now has to cover the longer reach.
    light->SetRange(10);
    model->lightingdirty = true;
    Draw(model);
    ExpectLinked(model, light, true);
    light->SetRange(1);
    // Shrinking back to 1 must also shrink what the search sees, so the next rebuild drops the
    // light.
    model->lightingdirty = true;
    Draw(model);
    ExpectLinked(model, light, false);
}

TEST_F(LightTest, ALightUnderAScaledParentReachesItsRangeInWorldUnits) {
    // The shaders light to the range in world units whatever the parent's scale.
    const struct {
        const char* name;
        Vec3 scale;
    } cases[] = {
        {"unscaled", {1, 1, 1}},
        {"scaled down", {0.25f, 0.25f, 0.25f}},
        {"scaled down unevenly", {0.1f, 0.3f, 0.2f}},
        {"scaled down and mirrored", {-0.25f, 0.25f, 0.25f}},
        {"scaled up", {3, 3, 3}},
    };
    for (const auto& c : cases) {
        Pivot* holder = Pivot::Create();
        holder->SetScale(c.scale);
        Light* lights[] = {PointLight::Create(), SpotLight::Create()};
        // One model whose near side lies within the range of 5, one well beyond it.
        TestEntity* near = Lit(Vec3(4, 0, 0), "near");
        TestEntity* far = Lit(Vec3(0, 0, -12), "far");
        for (Light* light : lights) {
            SCOPED_TRACE(std::string(c.name) + ", " + light->GetClassName());
            // The light keeps its local origin under the scaled holder, and the range is set after
            // parenting, in world units.
            light->SetParent(holder, false);
            light->SetRange(5);
            for (TestEntity* model : {near, far}) {
                // Each model is forced to rebuild at its draw, so the check reflects the
                // entity-side search.
                model->lightingdirty = true;
                Draw(model);
            }
            ExpectLinked(near, light, true);
            // Only for scales up to 1 is the far model required to stay unlinked; the scaled-up
            // case asserts only the near link.
            if (c.scale.y <= 1) ExpectLinked(far, light, false);
            light->Release();
        }
        near->Release();
        far->Release();
        holder->Release();
    }
}

TEST_F(LightTest, AReleasedModelLeavesNoLinkBehindWhenItsChildrenLetGo) {
    // Letting its children go moves a light under them, which looks around again while the
    // model is still its parent's child.
    Pivot* root = Pivot::Create();
    TestEntity* model = Lit(Vec3(0, 0, 0));
    model->SetParent(root, true);
    Pivot* holder = Pivot::Create(model);
    PointLight* light = PointLight::Create(holder);
    // The extra reference keeps the light alive after the model's release takes its subtree down.
    light->AddRef();
    Draw(model);
    ExpectLinked(model, light, true);
    // During this release the light, moved as the children let go, may search again while the
    // model is still under root; no link to the dying model may remain.
    model->Release();
    EXPECT_TRUE(light->litentities.empty());
    // The light's final release must find no dangling entry to unlink.
    EXPECT_EQ(ErrorOf([&] { light->Release(); }), "");
    root->Release();
}

TEST_F(LightTest, AReleasedLightWhoseChildrenCarryLightsLeavesTheOctreeForGood) {
    // Letting the holder go moves the lamp, whose look around files what waits to be filed:
    // the dying spot light among it, once its children have marked its bounds.
    SpotLight* spot = SpotLight::Create();
    Pivot* holder = Pivot::Create(spot);
    PointLight* lamp = PointLight::Create(holder);
    // The extra reference keeps the lamp alive past the spot light's release.
    lamp->AddRef();
    world->FlushOctreeUpdates();
    spot->Release();
    world->FlushOctreeUpdates();
    // After the second flush, the counter read here is expected to hold 1, with the lamp still
    // alive.
    EXPECT_EQ(world->octree->counts[4], 1);
    EXPECT_EQ(ErrorOf([&] { lamp->Release(); }), "");
}

TEST_F(LightTest, SortingPutsTheNearestFirstAndTiesByAddress) {
    TestEntity* model = Lit(Vec3(0, 0, 0));
    PointLight* far = PointLight::Create();
    // Distances from the model's centre: far 3, the two ties 2 each, near 1.
    far->SetPosition(3, 0, 0);
    PointLight* tie0 = PointLight::Create();
    tie0->SetPosition(0, 2, 0);
    PointLight* tie1 = PointLight::Create();
    tie1->SetPosition(0, -2, 0);
    PointLight* near = PointLight::Create();
    near->SetPosition(0, 0, 1);
    model->lightingdirty = true;
    Draw(model);
    ASSERT_EQ(model->lights.size(), 4u);
    model->SortLights();
    EXPECT_FALSE(model->lightsneedsort);
    std::vector<Light*> order(model->lights.begin(), model->lights.end());
    EXPECT_EQ(order[0], near);
    EXPECT_EQ(order[3], far);
    // Equal distances put the higher address first.
    EXPECT_EQ(order[1], std::max<Light*>(tie0, tie1));
    EXPECT_EQ(order[2], std::min<Light*>(tie0, tie1));
    // The sort stores each light's distance from the model's centre; for the far light it is 3.
    EXPECT_FLOAT_EQ(far->sortdistance, 3);

    // Distances are between places in the world: kept where they are under a pivot, the model
    // and the near light get local positions that would make the far light the nearest.
    Pivot* mount = Pivot::Create();
    mount->SetPosition(-3, 0, 0);
    // The mount is at -3 and both entities keep their world places, so the model and the near
    // light get local x values of 3. Compared by local place, the far light at (3, 0, 0) would
    // coincide with the model; the sort must still use world places.
    model->SetParent(mount, true);
    near->SetParent(mount, true);
    ASSERT_EQ(model->lights.size(), 4u);
    model->SortLights();
    order.assign(model->lights.begin(), model->lights.end());
    EXPECT_EQ(order[0], near);
    EXPECT_EQ(order[3], far);
}

TEST_F(LightTest, CopiesHaveTheirClassDefaults) {
    PointLight* light = PointLight::Create();
    light->SetPosition(4, 5, 6);
    light->SetRange(20);
    // The copy takes the class default range of 5, not the 20 set on the original, but keeps the
    // entity's pose.
    auto* copy = static_cast<Light*>(light->Copy(false));
    EXPECT_EQ(copy->GetClass(), Object::PointLightClass);
    EXPECT_FLOAT_EQ(copy->GetRange(), 5);
    // The entity's own settings come along.
    EXPECT_TRUE(Near(copy->GetPosition(true), light->GetPosition(true)));
    SpotLight* spot = SpotLight::Create();
    auto* instance = static_cast<SpotLight*>(spot->Instance(false));
    EXPECT_FLOAT_EQ(instance->GetConeAngles().y, 35);
    DirectionalLight* sun = DirectionalLight::Create();
    Entity* suncopy = sun->Copy(false);
    EXPECT_EQ(suncopy->GetClass(), Object::DirectionalLightClass);
    // A copied directional light registers itself, giving two in the world list.
    EXPECT_EQ(world->directionallights.size(), 2u);
}

TEST_F(LightTest, CopiesAndInstancesKeepTheClassAndTakeTheChildrenWhenAsked) {
    const struct {
        int mode;  // 1 copy, 0 instance
        bool recursive;
    } cases[] = {{1, false}, {1, true}, {0, false}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SCOPED_TRACE(c.recursive);
        std::vector<Light*> lights = {PointLight::Create(), SpotLight::Create(),
                                      DirectionalLight::Create()};
        for (Light* light : lights) {
            SCOPED_TRACE(light->GetClassName());
            light->SetPosition(4, 5, 6);
            light->SetRotation(10, 20, 0);
            light->SetRange(30);
            // Key values are entity settings and are expected to survive both copy and instance.
            light->SetKeyValue("name", "lamp");
            Pivot* kid = Pivot::Create(light);
            auto* made = static_cast<Light*>(c.mode ? light->Copy(c.recursive)
                                                    : light->Instance(c.recursive));
            ASSERT_NE(made, nullptr);
            EXPECT_NE(made, light);
            EXPECT_EQ(made->GetClass(), light->GetClass());
            EXPECT_EQ(made->GetClassName(), light->GetClassName());
            // Each new light starts with one reference, belongs to the same world, and matches the
            // original's pose within tolerance.
            EXPECT_EQ(made->GetRefCount(), 1);
            EXPECT_EQ(made->world, world);
            EXPECT_TRUE(Near(made->GetPosition(true), light->GetPosition(true)));
            EXPECT_TRUE(Near(made->GetRotation(true), light->GetRotation(true), 1e-3f));
            EXPECT_EQ(made->GetKeyValue("name"), "lamp");
            // A child is taken only when recursive is asked for, and it is a new pivot, not the
            // original kid.
            EXPECT_EQ(made->CountChildren(), c.recursive ? 1 : 0);
            if (c.recursive) {
                EXPECT_NE(made->GetChild(0), kid);
            }
            if (light->GetClass() == Object::SpotLightClass) {
                // Cone angles return to the class defaults of 45 and 35 rather than being carried
                // over.
                EXPECT_FLOAT_EQ(static_cast<SpotLight*>(made)->GetConeAngles().x, 45);
                EXPECT_FLOAT_EQ(static_cast<SpotLight*>(made)->GetConeAngles().y, 35);
            }
            made->Release();
            kid->Release();
        }
        // With each made light released, only the original directional light remains registered.
        EXPECT_EQ(world->directionallights.size(), 1u);
        for (Light* light : lights) light->Release();
        EXPECT_TRUE(world->directionallights.empty());
    }
}

// A wide light over many entities that relink in turn, by their own draws and the lights'
// moves, hides and releases: each pair stays linked once, on both sides.
TEST_F(LightTest, ManyEntitiesUnderWideLightsKeepEachPairOnceOnBothSides) {
    PointLight* wide = PointLight::Create();
    // A reach of 100 from the origin covers every model, so each visible model must hold the wide
    // light.
    wide->SetRange(100);
    PointLight* near = PointLight::Create();
    near->SetPosition(0.5f, 0, 0.5f);
    near->SetRange(10);
    std::vector<TestEntity*> models;
    // A grid of 8 by 5 models, 3 units apart, spanning x 0 to 21 and z 0 to 12.
    for (int i = 0; i < 40; ++i) models.push_back(Lit(Vec3(float(i % 8) * 3, 0, float(i / 8) * 3)));
    // Checks that no pair is listed twice and that every entity entry has its back-link. The near
    // light must be held exactly when its box overlaps a visible model, and the wide light by
    // every visible model.
    auto check = [&](const std::string& step) {
        for (Light* light : {static_cast<Light*>(wide), static_cast<Light*>(near)}) {
            for (Entity* entity : light->litentities) {
                EXPECT_EQ(std::count(light->litentities.begin(), light->litentities.end(), entity),
                          1)
                    << step;
                EXPECT_EQ(std::count(entity->lights.begin(), entity->lights.end(), light), 1)
                    << step;
            }
        }
        for (TestEntity* model : models) {
            for (Light* light : model->lights) EXPECT_TRUE(Has(light->litentities, model)) << step;
            const bool reached =
                !model->Hidden() && near->GetAABB(Entity::GlobalAABB)
                                        .IntersectsAABB(model->GetAABB(Entity::GlobalAABB), 0);
            EXPECT_EQ(Has(model->lights, near), reached) << step;
            EXPECT_EQ(Has(model->lights, wide), !model->Hidden()) << step;
        }
    };
    for (int i = 0; i < 40; ++i) Draw(models[i]);
    check("first draws");
    // Every third one moves and relinks from the middle of the lights' lists.
    for (int i = 1; i < 40; i += 3) {
        // Each move and redraw removes the model's entries and adds them again, from the middle of
        // both lights' lists.
        models[i]->Move(Vec3(0, 1, 0));
        Draw(models[i]);
    }
    check("relinks");
    wide->Move(Vec3(0, 0.5f, 0));
    // Only every other model redraws after the wide light moves; the light's own move must keep
    // the rest linked.
    for (int i = 39; i >= 0; i -= 2) Draw(models[i]);
    check("light moved");
    for (int i = 0; i < 40; i += 5) models[i]->Hide();
    // The near light moves while a fifth of the models are hidden; hidden ones must end up linked
    // to neither light.
    near->SetPosition(1.5f, 0, 0.5f);
    check("hidden");
    for (int i = 0; i < 40; i += 5) {
        models[i]->Show();
        Draw(models[i]);
    }
    check("shown");
    for (int i = 0; i < 40; i += 4) models[i]->Release();
    // Entries are nulled and then erased so the list keeps only living models.
    for (int i = 0; i < 40; i += 4) models[i] = nullptr;
    std::erase(models, nullptr);
    check("released");
    near->Release();
    // Releasing the near light leaves no entry for it, and later draws must not bring one back.
    for (TestEntity* model : models) {
        EXPECT_FALSE(Has(model->lights, near));
        Draw(model);
    }
    // The wide light ends linked to every surviving model, once each.
    EXPECT_EQ(wide->litentities.size(), models.size());
    wide->Release();
    for (TestEntity* model : models) EXPECT_TRUE(model->lights.empty());
}

TEST_F(LightTest, DestroyingALitEntityUnlinksIt) {
    TestEntity* model = Lit(Vec3(0, 0, 0));
    PointLight* light = PointLight::Create();
    light->SetPosition(1, 0, 0);
    ExpectLinked(model, light, true);
    // Releasing a linked model removes it from the light's list.
    model->Release();
    EXPECT_TRUE(light->litentities.empty());
}

}  // namespace
