// Particle emitters on a stepped clock (every Update is one step of 1000/60 ms), their
// particles, and attractors.

#include "core/Hook.h"
#include "geometry/Attractor.h"
#include "geometry/Emitter.h"
#include "geometry/Particle.h"
#include "geometry/Surface.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/Material.h"
#include "graphics/VertexArray.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "scene/Camera.h"
#include "scene/Pivot.h"
#include "scene/World.h"

#include "GLTest.h"
#include "DataDir.h"
#include "../math/MathExpect.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace engine {
namespace {

using test::Near;

class EmitterTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        world = World::Create();
        camera = driver->CreateCamera(nullptr);
        camera->SetPosition(0, 0, -10);
    }
    void TearDown() override { world->Release(); }

    static void Steps(Emitter* emitter, int count) {
        for (int i = 0; i < count; ++i) emitter->Update();
    }

    // Whether the particle's quad is drawn: collapsed quads sit at the origin.
    static bool Shown(Emitter* emitter, const Particle& particle) {
        for (int k = 0; k < 4; ++k) {
            if (emitter->surface->GetVertexPosition(particle.slot * 4 + k) != Vec3(0, 0, 0)) return true;
        }
        return false;
    }

    test::InDataDir indata;
    World* world = nullptr;
    Camera* camera = nullptr;
};

TEST_F(EmitterTest, Defaults) {
    Emitter* emitter = Emitter::Create();
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->GetClass(), 14);
    EXPECT_EQ(emitter->GetClassName(), "Emitter");
    EXPECT_EQ(emitter->GetParticleCount(), 10);
    EXPECT_EQ(emitter->particles.size(), 10u);
    EXPECT_EQ(emitter->GetInterval(), 300);
    EXPECT_EQ(emitter->GetDuration(), 3000);
    EXPECT_EQ(emitter->GetReleaseQuantity(), 1);
    EXPECT_TRUE(emitter->GetLoopMode());
    EXPECT_FALSE(emitter->GetPaused());
    EXPECT_TRUE(Near(emitter->GetVelocity(0), Vec3(0, 0.3f, 0)));
    EXPECT_TRUE(Near(emitter->GetFacingDirection(), Vec3(0, -1, 0)));
    EXPECT_EQ(emitter->surface->CountVertices(), 40);
    EXPECT_EQ(emitter->surface->CountTriangles(), 20);
    EXPECT_TRUE(emitter->surface->positions->dynamic);
    ASSERT_NE(emitter->GetMaterial(), nullptr);
    EXPECT_NE(emitter->GetMaterial()->path.find("Materials/Effects/default.mat"), std::string::npos);
    EXPECT_EQ(emitter->surface->GetMaterial(), emitter->GetMaterial());
    EXPECT_TRUE(emitter->GetMaterial()->GetSortMode());
    EXPECT_EQ(world->emitters.front(), emitter);

    // Groups wait an interval apart; every quad slot is taken once.
    std::vector<int> slots(10, 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(emitter->particles[i].age, -300.f * i);
        ++slots[emitter->particles[i].slot];
    }
    EXPECT_EQ(slots, std::vector<int>(10, 1));
    emitter->Release();
    EXPECT_TRUE(world->emitters.empty());
}

TEST_F(EmitterTest, ControlPointCurves) {
    Emitter* emitter = Emitter::Create();
    ASSERT_EQ(emitter->CountAlphaControlPoints(), 4);
    EXPECT_FLOAT_EQ(emitter->GetAlphaControlPointTime(1), 0.16666667f);
    EXPECT_FLOAT_EQ(emitter->GetAlphaControlPointValue(2), 1);
    const float cases[][2] = {{0, 0}, {1.f / 12, 0.5f}, {0.5f, 1}, {5.f / 6, 0.5f}, {1, 0}, {2, 0}};
    for (const auto& c : cases) EXPECT_NEAR(emitter->GetAlphaAtTime(c[0]), c[1], 1e-5f) << c[0];
    for (float t : {-1.f, 0.f, 0.5f, 3.f}) EXPECT_EQ(emitter->GetScaleAtTime(t), 1);
    // Points are walked in the order they were added, not sorted.
    emitter->AddScaleControlPoint(0.5f, 1);
    emitter->AddScaleControlPoint(0.25f, 0);
    EXPECT_EQ(emitter->GetScaleAtTime(0.3f), 1);
    EXPECT_EQ(emitter->CountScaleControlPoints(), 2);
    EXPECT_EQ(std::vector<float>(
                  {emitter->GetScaleControlPointTime(0), emitter->GetScaleControlPointValue(0),
                   emitter->GetScaleControlPointTime(1), emitter->GetScaleControlPointValue(1)}),
              std::vector<float>({0.5f, 1, 0.25f, 0}));
    emitter->ClearScaleControlPoints();
    emitter->ClearAlphaControlPoints();
    EXPECT_EQ(emitter->GetAlphaAtTime(0.5f), 1);
    EXPECT_ENGINE_ERROR(emitter->GetScaleControlPointTime(0), "Control point index out of range.");
    emitter->Release();
}

TEST_F(EmitterTest, CurvesOutOfOrderAndLongAreEvaluatedAsWalkedInOrder) {
    Emitter* emitter = Emitter::Create();
    emitter->ClearAlphaControlPoints();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vec2& point : {Vec2(0.5f, 1), Vec2(0.25f, 0), Vec2(0.75f, 3), Vec2(nan, 7), Vec2(0.5f, 9),
                              Vec2(2, 5)}) {
        emitter->AddAlphaControlPoint(point.x, point.y);
    }
    // {time, alpha}: the first point later than the time, and the one listed before it.
    const float cases[][2] = {{0.1f, 1}, {0.5f, 1.5f}, {0.6f, 2.1f}, {1, 23.f / 3}, {2, 5}, {nan, 5}, {-1e30f, 1}};
    for (const auto& c : cases) EXPECT_NEAR(emitter->GetAlphaAtTime(c[0]), c[1], 1e-5f) << c[0];
    emitter->Release();

    // A scene file's curve may hold a million points, and every particle of a large pool
    // evaluates both curves at its start and at each step: that walked every point each time.
    Emitter* large = Emitter::Create(1 << 14);
    large->ClearAlphaControlPoints();
    for (int n = 0; n < (1 << 20); ++n) {
        large->AddAlphaControlPoint(-1, 0.5f);
        large->AddScaleControlPoint(-1, 2);
    }
    large->Reset();
    Steps(large, 2);
    EXPECT_EQ(large->GetAlphaAtTime(0.5f), 0.5f);
    EXPECT_EQ(large->particles[0].color.w, 0.5f);
    EXPECT_EQ(large->particles[0].size, 0.2f);
    large->Release();
}

// An interval without end lets the first group go at once, and never another.
TEST_F(EmitterTest, EndlessIntervalReleasesTheFirstGroupOnce) {
    for (float interval :
         {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        Emitter* emitter = Emitter::Create(4);
        emitter->SetReleaseQuantity(2);
        emitter->SetInterval(interval);
        Steps(emitter, 1);
        EXPECT_EQ(emitter->livecount, interval > 0 ? 2 : 4) << interval;
        for (const Particle& particle : emitter->particles) EXPECT_FALSE(std::isnan(particle.age));
        emitter->Release();
    }
}

TEST_F(EmitterTest, CountsQuantitiesAndIntervals) {
    Emitter* emitter = Emitter::Create();
    emitter->SetReleaseQuantity(2);
    EXPECT_EQ(emitter->GetInterval(), 600);
    emitter->SetParticleCount(20);
    EXPECT_EQ(emitter->GetInterval(), 300);
    EXPECT_EQ(emitter->particles.size(), 20u);
    EXPECT_EQ(emitter->surface->CountVertices(), 80);
    const float ages[] = {0, 0, -300, -300, -600};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(emitter->particles[i].age, ages[i]) << i;
    emitter->SetDuration(6000);
    EXPECT_EQ(emitter->GetInterval(), 600);
    emitter->SetInterval(50);
    EXPECT_EQ(emitter->GetInterval(), 50);

    // Values that would divide by zero are raised to the least that works, with a line.
    test::PrintCapture lines;
    emitter->SetReleaseQuantity(0);
    emitter->SetDuration(0);
    EXPECT_EQ(emitter->GetReleaseQuantity(), 1);
    EXPECT_EQ(emitter->GetDuration(), 1);
    EXPECT_TRUE(lines.Contains("Error: Release quantity must be at least 1."));
    Steps(emitter, 3);
    for (const Particle& particle : emitter->particles) EXPECT_FALSE(std::isnan(particle.age));
    emitter->Release();

    Emitter* none = Emitter::Create(0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->surface->CountVertices(), 0);
    Steps(none, 2);
    none->Pause();
    Steps(none, 2);
    none->Release();
}

// A pool too large to allocate loses nothing: the emitter keeps the pool it had, and a new one is
// not left half made in the world.
TEST_F(EmitterTest, APoolTooLargeToAllocateLeavesEverythingAsItWas) {
    if (!test::HugeAllocationsFail()) GTEST_SKIP();
    Emitter* emitter = Emitter::Create(20);
    Steps(emitter, 3);
    const float interval = emitter->GetInterval();
    const int entities = world->CountEntities();
    EXPECT_THROW(emitter->SetParticleCount(std::numeric_limits<int>::max()), std::bad_alloc);
    EXPECT_EQ(emitter->GetParticleCount(), 20);
    EXPECT_EQ(emitter->GetInterval(), interval);
    EXPECT_EQ(emitter->particles.size(), 20u);
    EXPECT_EQ(emitter->alive.size(), 20u);
    EXPECT_EQ(emitter->surface->CountVertices(), 80);
    EXPECT_THROW(Emitter::Create(std::numeric_limits<int>::max()), std::bad_alloc);
    EXPECT_EQ(world->CountEntities(), entities);
    Steps(emitter, 3);
    emitter->Release();
}

// A pool small enough to allocate but with more quads than a surface holds is refused at once,
// before any particle is made, and the emitter keeps the pool it had.
TEST_F(EmitterTest, APoolPastTheSurfacesCapacityIsRefusedUntouched) {
    Emitter* emitter = Emitter::Create(20);
    Steps(emitter, 3);
    const float interval = emitter->GetInterval();
    const int entities = world->CountEntities();
    // The first count whose quads pass 2^31 bytes of positions, one far past it, and one whose
    // vertex numbers pass the range of an int.
    for (int count : {44739243, 100000000, 536870912}) {
        SCOPED_TRACE(count);
        EXPECT_THROW(emitter->SetParticleCount(count), std::bad_alloc);
        EXPECT_EQ(emitter->GetParticleCount(), 20);
        EXPECT_EQ(emitter->GetInterval(), interval);
        EXPECT_EQ(emitter->particles.size(), 20u);
        EXPECT_EQ(emitter->alive.size(), 20u);
        EXPECT_EQ(emitter->surface->CountVertices(), 80);
        EXPECT_EQ(emitter->surface->CountTriangles(), 40);
        EXPECT_THROW(Emitter::Create(count), std::bad_alloc);
        EXPECT_EQ(world->CountEntities(), entities);
    }
    Steps(emitter, 3);
    EXPECT_EQ(emitter->surface->CountVertices(), 80);
    emitter->Release();
}

TEST_F(EmitterTest, AgeZeroIsHiddenAndOneStepLaterDrawn) {
    Emitter* emitter = Emitter::Create(1);
    Particle& particle = emitter->particles[0];
    EXPECT_EQ(particle.age, 0);
    particle.Draw(camera);
    EXPECT_FALSE(Shown(emitter, particle));
    emitter->Update();
    EXPECT_NEAR(particle.age, 16.6666667, 1e-4);
    particle.Draw(camera);
    EXPECT_TRUE(Shown(emitter, particle));
    EXPECT_EQ(emitter->livecount, 1);
    // The quad is centred on the particle, a default tenth wide at full scale.
    Vec3 centre;
    for (int k = 0; k < 4; ++k) centre += emitter->surface->GetVertexPosition(k) * 0.25f;
    EXPECT_TRUE(Near(centre, particle.position, 1e-5f));
    EXPECT_NEAR(emitter->surface->GetVertexPosition(0).DistanceToPoint(emitter->surface->GetVertexPosition(2)),
                0.2f * std::sqrt(2.f), 1e-5f);
    // The box holds the live particle.
    EXPECT_TRUE(emitter->GetAABB(Entity::GlobalAABB).IntersectsPoint(particle.position));
    // Its quad carries the alpha of the curve: a half at a twelfth of its life.
    particle.age = 250;
    emitter->Update();
    particle.Draw(camera);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(emitter->surface->GetVertexColor(k).w, 0.5f, 1.f / 255) << k;
    // A step landing exactly on the end of the life changes nothing: it still counts as out.
    particle.age = float(3000 - Emitter::StepTime);
    emitter->Update();
    ASSERT_EQ(particle.age, 3000);
    EXPECT_EQ(emitter->livecount, 1);
    emitter->Release();
}

TEST_F(EmitterTest, SpriteSheetFrames) {
    Emitter* emitter = Emitter::Create(1);
    emitter->SetAnimationRows(2);
    emitter->SetAnimationColumns(2);
    Particle& particle = emitter->particles[0];
    particle.age = 0.3f * 3000;
    particle.Draw(camera);
    Surface* s = emitter->surface;
    // Set 0 shows column 1, row 0 (frame 1 of 0 to 3); set 1 the next frame, column 0, row 1.
    const float set0[4][2] = {{1, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}};
    const float set1[4][2] = {{0.5f, 0.5f}, {0.5f, 1}, {0, 1}, {0, 0.5f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(Near(Vec3(s->GetVertexTexCoords(k, 0).x, s->GetVertexTexCoords(k, 0).y, 0),
                         Vec3(set0[k][0], set0[k][1], 0))) << k;
        EXPECT_TRUE(Near(Vec3(s->GetVertexTexCoords(k, 1).x, s->GetVertexTexCoords(k, 1).y, 0),
                         Vec3(set1[k][0], set1[k][1], 0))) << k;
        // 900 ms into frames of 750 ms: a fifth of the way through the current frame.
        EXPECT_NEAR(s->GetVertexNormal(k).x, 0.2f, 1e-5f);
    }
    // The last frame of a single play stays in set 1 too.
    particle.age = 0.9f * 3000;
    particle.Draw(camera);
    EXPECT_NEAR(s->GetVertexTexCoords(2, 1).x, 0.5f, 1e-6f);
    EXPECT_NEAR(s->GetVertexTexCoords(2, 1).y, 1, 1e-6f);
    // One row of four: at 0.3 of the life, the second column.
    emitter->SetAnimationRows(1);
    emitter->SetAnimationColumns(4);
    particle.age = 0.3f * 3000;
    particle.Draw(camera);
    EXPECT_NEAR(s->GetVertexTexCoords(0, 0).x, 0.5f, 1e-6f);
    EXPECT_NEAR(s->GetVertexTexCoords(2, 0).x, 0.25f, 1e-6f);
    EXPECT_NEAR(s->GetVertexTexCoords(1, 0).y, 1, 1e-6f);
    emitter->Release();
}

// Sheets whose frame count does not fit an int still show a frame of the sheet: a column
// inside it, rows from its top, and a blend between two frames.
TEST_F(EmitterTest, HugeSpriteSheetsStayOnTheSheet) {
    const int sheets[][3] = {{65536, 65536, 1}, {2, 1 << 30, 1}, {1, 2, 1 << 30}, {46341, 46341, 1}};
    Emitter* emitter = Emitter::Create(1);
    Surface* s = emitter->surface;
    ASSERT_NE(s->GetMaterial(), nullptr);
    ASSERT_NE(s->GetMaterial()->GetShader(), nullptr);
    Particle& particle = emitter->particles[0];
    for (const auto& sheet : sheets) {
        emitter->SetAnimationRows(sheet[0]);
        emitter->SetAnimationColumns(sheet[1]);
        emitter->SetAnimationCycles(sheet[2]);
        particle.age = 0.3f * 3000;
        particle.Draw(camera);
        for (int k = 0; k < 4; ++k) {
            for (int set = 0; set < 2; ++set) {
                const Vec2 uv = s->GetVertexTexCoords(k, set);
                EXPECT_TRUE(uv.x >= 0 && uv.x <= 1) << sheet[0] << " " << sheet[1] << " set " << set << " u " << uv.x;
                EXPECT_TRUE(std::isfinite(uv.y) && uv.y >= 0) << sheet[0] << " " << sheet[1] << " set " << set << " v " << uv.y;
            }
            const float blend = s->GetVertexNormal(k).x;
            EXPECT_TRUE(blend >= 0 && blend <= 1) << sheet[0] << " " << sheet[1] << " blend " << blend;
        }
    }
    emitter->Release();
}

TEST_F(EmitterTest, PauseLetsReleasedParticlesFinish) {
    Emitter* emitter = Emitter::Create(10);
    Steps(emitter, 60);  // one second: four particles out
    EXPECT_EQ(emitter->livecount, 4);
    emitter->Pause();
    std::vector<float> waiting;
    for (const Particle& particle : emitter->particles) {
        if (particle.age <= 0) waiting.push_back(particle.age);
    }
    Steps(emitter, 100);
    // Those out still live; those waiting have not moved.
    EXPECT_GT(emitter->livecount, 0);
    size_t w = 0;
    for (const Particle& particle : emitter->particles) {
        if (particle.age <= 0) {
            ASSERT_LT(w, waiting.size());
            EXPECT_EQ(particle.age, waiting[w++]);
        }
    }
    // The youngest, released 100 ms before the pause, lives on alone to the end of its life.
    Steps(emitter, 70);
    EXPECT_EQ(emitter->livecount, 1);
    // Once the last one ends, every step stages the pool again and nothing is shown.
    Steps(emitter, 100);
    EXPECT_EQ(emitter->livecount, 0);
    Steps(emitter, 5);
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(emitter->particles[i].age, -300.f * i);
    emitter->Play();
    Steps(emitter, 10);
    EXPECT_EQ(emitter->livecount, 1);
    emitter->Release();
}

TEST_F(EmitterTest, ARestagedPoolKeepsNoTimeSpentPaused) {
    // Each way of restaging the pool while particles are out and paused.
    const std::vector<void (*)(Emitter*)> restages = {
        [](Emitter* e) { e->SetVelocity(0, 1, 0); },
        [](Emitter* e) { e->SetParticleCount(10); },
        [](Emitter* e) { e->Reset(); },
    };
    for (size_t c = 0; c < restages.size(); ++c) {
        SCOPED_TRACE(c);
        Emitter* emitter = Emitter::Create(10);
        Steps(emitter, 60);
        ASSERT_GT(emitter->livecount, 0);
        emitter->Pause();
        Steps(emitter, 30);  // half a second paused with particles out
        restages[c](emitter);
        emitter->Play();
        // The first particle's first life ends after three seconds; its next starts at once.
        Steps(emitter, 181);
        EXPECT_GT(emitter->particles[0].age, 0);
        EXPECT_EQ(emitter->livecount, 10);
        emitter->Release();
    }
}

// A particle's next life starts later by the time it spent out while its emitter was paused.
TEST_F(EmitterTest, TimeSpentPausedDelaysTheNextLife) {
    Emitter* emitter = Emitter::Create(10);
    Particle& particle = emitter->particles[0];
    Steps(emitter, 60);
    emitter->Pause();
    Steps(emitter, 30);  // half a second
    emitter->Play();
    float before = particle.age;
    for (int i = 0; i < 200 && particle.age >= before; ++i) {
        before = particle.age;
        emitter->Update();
    }
    EXPECT_NEAR(particle.age, -500 + Emitter::StepTime, 0.01);
    emitter->Release();
}

TEST_F(EmitterTest, LoopModeRestartsParticlesAtOnce) {
    Emitter* emitter = Emitter::Create(10);
    Steps(emitter, 181);  // three seconds and a step: the first is into its second life
    EXPECT_LT(emitter->particles[0].age, 3000);
    EXPECT_GT(emitter->particles[0].age, 0);
    EXPECT_EQ(emitter->livecount, 10);
    // Turning the loop off lets the particles out live on where they are.
    std::vector<float> ages;
    for (const Particle& particle : emitter->particles) ages.push_back(particle.age);
    emitter->SetLoopMode(false);
    for (size_t i = 0; i < ages.size(); ++i) EXPECT_EQ(emitter->particles[i].age, ages[i]) << i;
    Steps(emitter, 181);
    EXPECT_GT(emitter->particles[0].age, 3000);
    EXPECT_LT(emitter->livecount, 10);
    Steps(emitter, 180);
    EXPECT_EQ(emitter->livecount, 0);
    emitter->Release();
}

TEST_F(EmitterTest, ColoursTurnTheShortWayRound) {
    EXPECT_TRUE(Near(Particle::RGBToHSV(255, 255, 255), Vec3(0, 0, 255)));
    EXPECT_TRUE(Near(Particle::HSVToRGB(0, 0, 255), Vec3(1, 1, 1)));
    EXPECT_TRUE(Near(Particle::RGBToHSV(0, 0, 0), Vec3(0, 0, 0)));
    EXPECT_TRUE(Near(Particle::RGBToHSV(255, 0, 0), Vec3(0, 1, 255)));
    EXPECT_TRUE(Near(Particle::RGBToHSV(0, 0, 255), Vec3(240, 1, 255)));
    EXPECT_TRUE(Near(Particle::HSVToRGB(300, 1, 255), Vec3(1, 0, 1)));
    // A hue the turn lands on exactly is red, as 0 is.
    EXPECT_TRUE(Near(Particle::HSVToRGB(360, 1, 255), Vec3(1, 0, 0)));
    EXPECT_TRUE(Near(Particle::HSVToRGB(360, 0.5f, 255), Particle::HSVToRGB(0, 0.5f, 255)));
    // One colour in the middle of each sixth of the wheel, both ways.
    const struct {
        float hue;
        Vec3 rgb;
    } sixths[] = {{30, Vec3(1, 0.5f, 0)},  {90, Vec3(0.5f, 1, 0)},  {150, Vec3(0, 1, 0.5f)},
                  {210, Vec3(0, 0.5f, 1)}, {270, Vec3(0.5f, 0, 1)}, {330, Vec3(1, 0, 0.5f)}};
    for (const auto& c : sixths) {
        EXPECT_TRUE(Near(Particle::HSVToRGB(c.hue, 1, 255), c.rgb)) << c.hue;
        EXPECT_TRUE(Near(Particle::RGBToHSV(255 * c.rgb.x, 255 * c.rgb.y, 255 * c.rgb.z),
                         Vec3(c.hue, 1, 255), 1e-3f))
            << c.hue;
    }

    Emitter* emitter = Emitter::Create(1);
    emitter->SetParticleColor(1, 0, 0, 1, 0);
    emitter->SetParticleColor(0, 0, 1, 0.5f, 1);
    EXPECT_EQ(emitter->GetParticleColor(1), Vec4(0, 0, 1, 0.5f));
    EXPECT_TRUE(Near(emitter->huecolors[1], Vec4(240, 1, 255, 0.5f)));
    Particle& particle = emitter->particles[0];
    particle.age = 1500 - float(Emitter::StepTime) + 0.001f;
    emitter->Update();  // steps at f just under one half ...
    particle.age = 1500;
    emitter->Update();  // ... and now at one half: from 360 down to 240 through magenta
    EXPECT_NEAR(particle.color.x, 300, 1e-3f);
    EXPECT_NEAR(particle.color.y, 1, 1e-6f);

    // Hues exactly half a turn apart go the long way up; a hue past 360 comes round again.
    const struct {
        Vec3 from, to;
        float age, hue;
    } paths[] = {{Vec3(1, 0, 0), Vec3(0, 1, 1), 1500, 270},
                 {Vec3(1, 0, 1.f / 6), Vec3(1, 1.f / 6, 0), 2250, 5}};
    for (const auto& c : paths) {
        emitter->SetParticleColor(c.from.x, c.from.y, c.from.z, 1, 0);
        emitter->SetParticleColor(c.to.x, c.to.y, c.to.z, 1, 1);
        particle.age = c.age;
        emitter->Update();
        EXPECT_NEAR(particle.color.x, c.hue, 1e-3f) << c.hue;
    }
    emitter->Release();
}

TEST_F(EmitterTest, SpawnPointsFollowTheVolumeAndTheSeed) {
    Emitter* emitter = Emitter::Create(1);
    emitter->SetPosition(1, 2, 3);
    // A volume of nothing starts every particle at the emitter, whatever the shape.
    for (int shape = 0; shape <= 6; ++shape) {
        emitter->SetEmissionVolume(0, 0, 0);
        emitter->SetEmissionShape(shape);
        EXPECT_TRUE(Near(emitter->particles[0].position, Vec3(1, 2, 3))) << shape;
    }
    // A box draws z, then y, then x, after the three velocity draws.
    emitter->SetEmissionShape(Emitter::BoxShape);
    std::srand(9);
    emitter->SetEmissionVolume(1, 2, 3);
    std::srand(9);
    for (int i = 0; i < 3; ++i) Math::Rnd();
    const float z = Math::Rnd(-3, 3), y = Math::Rnd(-2, 2), x = Math::Rnd(-1, 1);
    EXPECT_EQ(emitter->particles[0].localspawnposition, Vec3(x, y, z));
    EXPECT_TRUE(Near(emitter->particles[0].spawnposition, Vec3(x + 1, y + 2, z + 3)));
    // The other shapes, from the draws each takes in its order.
    using Place = Vec3 (*)();
    const struct {
        int shape;
        Place place;
    } shapes[] = {
        {Emitter::EllipsoidShape,
         [] {
             const float a = Math::Rnd(0, 360), b = Math::Rnd(0, 360);
             return Vec3(Math::Cos(a) * Math::Cos(b), 2 * Math::Cos(a) * Math::Sin(b),
                         3 * Math::Sin(a));
         }},
        {Emitter::CylinderShape,
         [] {
             const float a = Math::Rnd(0, 360), b = Math::Rnd(0, 360), y = Math::Rnd(-2, 2);
             return Vec3(Math::Cos(a) * Math::Cos(b), y, 3 * Math::Cos(a) * Math::Sin(b));
         }},
        {Emitter::TubeShape,
         [] {
             Math::Rnd(0, 360);
             const float b = Math::Rnd(0, 360), y = Math::Rnd(-2, 2);
             return Vec3(Math::Sin(b), y, 3 * Math::Cos(b));
         }},
        {Emitter::TorusShape,
         [] {
             const float a = Math::Rnd(0, 360), b = Math::Rnd(0, 360);
             const float ring = 3 * Math::Cos(b) + 1;
             return Vec3(Math::Cos(a) * ring, 2 * Math::Sin(b), Math::Sin(a) * ring);
         }},
        {Emitter::ConeShape,
         [] {
             const float f = Math::Rnd(-1, 0), b = Math::Rnd(0, 360);
             return Vec3(f * Math::Sin(b), 2 * f, 3 * f * Math::Cos(b));
         }},
    };
    for (const auto& c : shapes) {
        emitter->SetEmissionShape(c.shape);
        std::srand(9);
        emitter->SetEmissionVolume(1, 2, 3);
        std::srand(9);
        for (int i = 0; i < 3; ++i) Math::Rnd();
        EXPECT_TRUE(Near(emitter->particles[0].localspawnposition, c.place(), 1e-5f)) << c.shape;
    }

    // Waiting particles move with the emitter; released ones do not. One at age 0 is waiting.
    Emitter* pair = Emitter::Create(2);
    pair->SetEmissionVolume(0, 0, 0);
    pair->SetPosition(-1, 0, 0);
    EXPECT_TRUE(Near(pair->particles[0].position, Vec3(-1, 0, 0)));
    pair->SetPosition(0, 0, 0);
    pair->Update();
    pair->SetPosition(5, 0, 0);
    EXPECT_TRUE(Near(pair->particles[1].position, Vec3(5, 0, 0)));
    EXPECT_TRUE(Near(pair->particles[0].position, Vec3(0, 0, 0)));
    // So they do when the emitter is placed by its matrix, as physics places it.
    Mat4 m;
    m.t = Vec4(0, 3, 0, 1);
    for (bool global : {true, false}) {
        m.t.x += 1;
        pair->SetMatrix(m, global);
        EXPECT_TRUE(Near(pair->particles[1].position, Vec3(m.t.x, 3, 0))) << global;
        EXPECT_TRUE(Near(pair->particles[0].position, Vec3(0, 0, 0))) << global;
    }
    // And when a parent it is given carries it off.
    Pivot* carrier = Pivot::Create();
    carrier->SetPosition(0, 0, 4);
    pair->SetParent(carrier, false);
    EXPECT_TRUE(Near(pair->particles[1].position, Vec3(2, 3, 4)));
    EXPECT_TRUE(Near(pair->particles[0].position, Vec3(0, 0, 0)));
    // Turned, the emitter turns their velocity too; those released fly on as they were.
    pair->SetVelocity(0, 1, 0);
    pair->Update();
    pair->Turn(0, 0, 90);
    EXPECT_TRUE(Near(pair->particles[1].velocity, Vec3(-1, 0, 0), 1e-5f));
    EXPECT_TRUE(Near(pair->particles[0].velocity, Vec3(0, 1, 0), 1e-5f));

    // A seeded run repeats.
    std::srand(4);
    Emitter* first = Emitter::Create(5);
    first->SetVelocity(1, 1, 1, 1);
    std::srand(4);
    Emitter* second = Emitter::Create(5);
    second->SetVelocity(1, 1, 1, 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(first->particles[i].velocity, second->particles[i].velocity);
        EXPECT_EQ(first->particles[i].slot, second->particles[i].slot);
    }
    for (Emitter* e : {emitter, pair, first, second}) e->Release();
    carrier->Release();
}

TEST_F(EmitterTest, ViewModesAndSpin) {
    Emitter* emitter = Emitter::Create(1);
    emitter->SetPosition(0, 5, 0);
    Surface* s = emitter->surface;
    Particle& particle = emitter->particles[0];
    emitter->Update();
    // Upright quads keep their sides vertical however high the camera stands.
    emitter->SetViewMode(Emitter::FaceCameraUpright);
    particle.Draw(camera);
    Vec3 side = s->GetVertexPosition(0) - s->GetVertexPosition(1);
    EXPECT_NEAR(side.x, 0, 1e-5f);
    EXPECT_NEAR(side.z, 0, 1e-5f);
    EXPECT_NEAR(Math::Abs(side.y), 0.2f, 1e-5f);
    // Facing straight down, the quad lies flat.
    emitter->SetViewMode(Emitter::FaceDirection);
    particle.Draw(camera);
    for (int k = 1; k < 4; ++k) EXPECT_NEAR(s->GetVertexPosition(k).y, s->GetVertexPosition(0).y, 1e-5f);
    // Facing the camera, the quad lies in the plane of the billboard matrix that turns its z
    // axis from the camera to the particle, wherever the camera stands.
    emitter->SetViewMode(Emitter::FaceCamera);
    for (const Vec3& eye : {Vec3(0, 0, -10), Vec3(3, 9, 2), Vec3(-4, 5, 0), Vec3(0, 12, 0), Vec3(1, -2, 7)}) {
        camera->SetPosition(eye);
        particle.Draw(camera);
        Mat4 m;
        m.AlignToVector((particle.position - eye).Normalize(), 2);
        m.t = Vec4(particle.position.x, particle.position.y, particle.position.z, 1);
        const float corners[4][2] = {{0.1f, 0.1f}, {0.1f, -0.1f}, {-0.1f, -0.1f}, {-0.1f, 0.1f}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(Near(s->GetVertexPosition(k), m * Vec3(corners[k][0], corners[k][1], 0), 1e-5f))
                << eye.x << ", " << eye.y << ", " << eye.z << " corner " << k;
        }
    }
    // Turned along its motion, as seen in the quad's plane.
    emitter->SetViewMode(Emitter::FaceDirection);
    emitter->SetFacingDirection(0, 0, 1);
    emitter->SetRotationByVelocityMode(true);
    emitter->SetEmissionVolume(0, 0, 0);
    for (const auto& [velocity, angle] :
         {std::pair(Vec3(1, 0, 0), 0.f), std::pair(Vec3(0, 1, 0), 90.f)}) {
        emitter->SetVelocity(velocity.x, velocity.y, velocity.z);
        Steps(emitter, 2);
        particle.Draw(camera);
        EXPECT_NEAR(particle.rotation, angle, 1e-3f) << angle;
    }
    emitter->SetRotationByVelocityMode(false);
    // Spin: 90 degrees per second turns the quad with its age.
    emitter->SetViewMode(Emitter::FaceCamera);
    emitter->SetRotationSpeed(90);
    particle.age = 1000;
    emitter->Update();
    EXPECT_NEAR(particle.rotation, 90, 1e-3f);
    emitter->Release();
}

// One step of a live particle: the acceleration and the velocity a sixtieth each, the colour
// from the start towards the end, and a new life taking the start colour and the emitter's turn.
TEST_F(EmitterTest, StepsMoveAndColourFromTheSettings) {
    Emitter* emitter = Emitter::Create(1);
    emitter->SetEmissionVolume(0, 0, 0);
    emitter->SetVelocity(0, 0, 0);
    emitter->SetAcceleration(6, 12, 18);
    Particle& particle = emitter->particles[0];
    particle.age = 100;
    emitter->Update();
    EXPECT_TRUE(Near(particle.velocity, Vec3(0.1f, 0.2f, 0.3f), 1e-6f));
    EXPECT_TRUE(Near(particle.position, Vec3(0.1f, 0.2f, 0.3f) / 60, 1e-6f));

    // Dark red to white: a quarter of the way, saturation and value a quarter along.
    emitter->SetParticleColor(0.5f, 0, 0, 1, 0);
    emitter->SetParticleColor(1, 1, 1, 1, 1);
    particle.age = 750;
    emitter->Update();
    EXPECT_NEAR(particle.color.y, 0.75f, 1e-5f);
    EXPECT_NEAR(particle.color.z, 127.5f + 127.5f / 4, 1e-3f);
    // A new pool starts in the start colour, and its first quad shows it.
    emitter->SetParticleColor(1, 0, 0, 1, 0);
    emitter->SetParticleColor(0, 0, 1, 1, 1);
    emitter->SetEmissionShape(Emitter::BoxShape);
    EXPECT_TRUE(Near(particle.color, Vec4(0, 1, 255, 0), 1e-5f));
    emitter->Update();
    particle.Draw(camera);
    const Vec4 drawn = emitter->surface->GetVertexColor(particle.slot * 4);
    EXPECT_TRUE(Near(Vec3(drawn.x, drawn.y, drawn.z), Vec3(1, 0, 0), 1.f / 255));

    // Velocities start in the emitter's space, spread by half the range either way.
    emitter->Turn(0, 0, 90);
    emitter->SetAcceleration(0, 0, 0);
    emitter->SetVelocity(0, 1, 0);
    const Vec3 turned = Transform::Vector(Vec3(0, 1, 0), emitter, nullptr);
    EXPECT_FALSE(Near(turned, Vec3(0, 1, 0), 0.5f));
    EXPECT_TRUE(Near(particle.velocity, turned, 1e-5f));
    emitter->Turn(0, 0, -90);
    emitter->SetParticleCount(200);
    emitter->SetVelocity(0, 0, 0);
    emitter->SetVelocity(4, 0, 0, 1);
    float widest = 0;
    for (const Particle& each : emitter->particles)
        widest = Math::Max(widest, Math::Abs(each.velocity.x));
    EXPECT_LE(widest, 2);
    EXPECT_GT(widest, 1.5f);
    emitter->Release();
}

// Quads take their width from the emitter's x scale and their height from its y scale, face
// the facing direction as stored normalised, and spin the way the angle turns.
TEST_F(EmitterTest, QuadsFollowScaleFacingAndSpin) {
    Emitter* emitter = Emitter::Create(1);
    emitter->SetEmissionVolume(0, 0, 0);
    emitter->SetVelocity(0, 0, 0);
    Surface* s = emitter->surface;
    Particle& particle = emitter->particles[0];
    emitter->Update();
    emitter->SetScale(2, 0.5f, 1);
    emitter->SetViewMode(Emitter::FaceDirection);
    emitter->SetFacingDirection(5, 0, 0);
    EXPECT_TRUE(Near(emitter->GetFacingDirection(), Vec3(1, 0, 0)));
    particle.Draw(camera);
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(s->GetVertexPosition(k).x, s->GetVertexPosition(0).x, 1e-6f) << k;
    EXPECT_NEAR(s->GetVertexPosition(0).DistanceToPoint(s->GetVertexPosition(1)), 0.1f, 1e-6f);
    EXPECT_NEAR(s->GetVertexPosition(1).DistanceToPoint(s->GetVertexPosition(2)), 0.4f, 1e-6f);

    emitter->SetScale(1, 1, 1);
    emitter->SetViewMode(Emitter::FaceCamera);
    emitter->SetRotationSpeed(90);
    particle.age = 1000;
    emitter->Update();
    particle.Draw(camera);
    Mat4 m;
    m.AlignToVector((particle.position - camera->GetPosition(true)).Normalize(), 2);
    m.t = Vec4(particle.position.x, particle.position.y, particle.position.z, 1);
    // A quarter turn takes corner (x, y) to (-y, x).
    const float turned[4][2] = {{-0.1f, 0.1f}, {0.1f, 0.1f}, {0.1f, -0.1f}, {-0.1f, -0.1f}};
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(Near(s->GetVertexPosition(k), m * Vec3(turned[k][0], turned[k][1], 0), 1e-5f))
            << k;
    emitter->Release();
}

int drawhooks = 0;
void CountDrawHook(Entity*, Camera*) { ++drawhooks; }

TEST_F(EmitterTest, DrawsStepOncePerDraw) {
    Emitter* emitter = Emitter::Create(1);
    Particle& particle = emitter->particles[0];
    // The entity's own draw (hooks, scripts, children) runs in the normal pass only.
    drawhooks = 0;
    emitter->AddHook(Hook::DrawEach, reinterpret_cast<void*>(&CountDrawHook));
    // The default material sorts: the normal pass queues the emitter and steps, the sorted pass
    // steps again and draws.
    emitter->Draw(camera, false, false);
    ASSERT_EQ(camera->sortedobjects.size(), 1u);
    EXPECT_EQ(camera->sortedobjects[0].surface, emitter->surface);
    EXPECT_NEAR(camera->sortedobjects[0].distance, 10, 1e-5f);
    EXPECT_EQ(drawhooks, 1);
    camera->sortedobjects.clear();
    emitter->Draw(camera, false, true);
    EXPECT_NEAR(particle.age, 2 * Emitter::StepTime, 1e-3);
    EXPECT_TRUE(Shown(emitter, particle));
    EXPECT_EQ(drawhooks, 1);
    // Without sorting, each draw steps once and draws at once.
    emitter->SetMaterial(nullptr);
    emitter->Draw(camera, false, false);
    EXPECT_TRUE(camera->sortedobjects.empty());
    EXPECT_NEAR(particle.age, 3 * Emitter::StepTime, 1e-3);
    EXPECT_EQ(drawhooks, 2);
    emitter->Release();
    // The sorting distance is from where the emitter stands in the world.
    Pivot* carrier = Pivot::Create();
    carrier->SetPosition(0, 0, 5);
    emitter = Emitter::Create(1, carrier);
    emitter->SetPosition(0, 0, 0);
    camera->sortedobjects.clear();
    emitter->Draw(camera, false, false);
    ASSERT_EQ(camera->sortedobjects.size(), 1u);
    EXPECT_NEAR(camera->sortedobjects[0].distance, 15, 1e-5f);
    camera->sortedobjects.clear();
    emitter->Release();
    carrier->Release();
}

// The box culls the emitter, so it holds every corner of the quads as drawn: grown by the
// emitter's scale and maximum scale, and turned by the spin.
TEST_F(EmitterTest, TheBoxHoldsTheQuadsAsDrawn) {
    struct Case {
        float maxscale;
        Vec3 scale;
        float spin;
    };
    const Case cases[] = {{1, Vec3(1, 1, 1), 0}, {30, Vec3(1, 1, 1), 0}, {1, Vec3(3, 0.5f, 1), 0},
                          {-4, Vec3(1, 1, 1), 0}, {1, Vec3(1, 1, 1), 2700}};
    for (const Case& c : cases) {
        Emitter* emitter = Emitter::Create(4);
        emitter->SetMaxScale(c.maxscale);
        emitter->SetScale(c.scale);
        emitter->SetRotationSpeed(c.spin);
        emitter->SetReleaseQuantity(4);
        emitter->SetVelocity(0, 0, 0);
        for (int step = 0; step < 2; ++step) {
            emitter->Update();
            for (Particle& particle : emitter->particles) particle.Draw(camera);
        }
        // Drawn with the sizes of the last step, then the box taken from them.
        emitter->Update();
        for (Particle& particle : emitter->particles) particle.Draw(camera);
        const AABB box = emitter->GetAABB(Entity::GlobalAABB);
        for (int v = 0; v < emitter->surface->CountVertices(); ++v) {
            EXPECT_TRUE(box.IntersectsPoint(emitter->surface->GetVertexPosition(v), 1e-5f))
                << c.maxscale << " " << c.scale.x << " " << c.spin << " vertex " << v;
        }
        emitter->Release();
    }
}

// An emitter steps only when drawn, so it must stay drawable where it stands: carried by a
// parent away from the origin between two lives of its particle, played again there after a
// pause, moved away from the particles it let go, or given a sound velocity after one that was
// not a number, it starts new ones in front of the camera.
TEST_F(EmitterTest, EmittersKeepSteppingWhereTheyAreSeen) {
    enum Case { BetweenLives, PlayedAfterPause, MovedAway, AfterNaNVelocity };
    for (Case c : {BetweenLives, PlayedAfterPause, MovedAway, AfterNaNVelocity}) {
        camera->SetPosition(0, 0, -10);
        Pivot* carrier = Pivot::Create();
        carrier->SetPosition(0, 0, 100);
        Emitter* emitter = Emitter::Create(4, c == MovedAway ? nullptr : carrier);
        if (c == BetweenLives) {
            emitter->SetParticleCount(1);
            emitter->SetDuration(500);
            emitter->SetInterval(1000);
        }
        if (c == AfterNaNVelocity) {
            emitter->SetVelocity(std::numeric_limits<float>::quiet_NaN(), 0, 0);
        } else if (c != MovedAway) {
            emitter->SetPosition(0, 0, 0);
            camera->SetPosition(0, 0, 90);
        }
        for (int i = 0; i < 30; ++i) world->Render();
        if (c == PlayedAfterPause) {
            emitter->Pause();
            for (int i = 0; i < 200; ++i) world->Render();
            EXPECT_EQ(emitter->livecount, 0);
            emitter->Play();
        } else if (c == MovedAway) {
            emitter->SetPosition(0, 0, 100);
            camera->SetPosition(0, 0, 90);
        } else if (c == AfterNaNVelocity) {
            emitter->SetVelocity(0, 0.3f, 0);
        }
        int shown = 0;
        for (int i = 0; i < 100; ++i) {
            world->Render();
            for (const Particle& particle : emitter->particles) {
                shown += particle.age > 0 && particle.age < emitter->GetDuration() &&
                         particle.position.DistanceToPoint(emitter->GetPosition(true)) < 5;
            }
        }
        EXPECT_GT(shown, 0) << c;
        emitter->Release();
        carrier->Release();
    }
}

TEST_F(EmitterTest, CopiesKeepSettingsButNotTheSheetOrFacing) {
    Emitter* emitter = Emitter::Create(6);
    emitter->SetDuration(1200);
    emitter->SetParticleColor(1, 0.5f, 0, 1);
    emitter->AddScaleControlPoint(0, 2);
    emitter->SetFacingDirection(1, 0, 0);
    emitter->SetAnimationRows(4);
    emitter->SetAnimationColumns(4);
    emitter->SetViewMode(Emitter::FaceDirection);
    emitter->SetAcceleration(0, -2, 0);
    emitter->SetVelocity(1, 2, 3, 1);
    emitter->SetEmissionShape(Emitter::TorusShape);
    emitter->SetRotationSpeed(45);
    emitter->SetRotationByVelocityMode(true);
    emitter->SetMaxScale(3);
    emitter->SetLoopMode(false);
    emitter->Pause();
    Pivot* child = Pivot::Create(emitter);
    Attractor::Create(5, 2, emitter);
    Emitter* copy = static_cast<Emitter*>(emitter->Copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParticleCount(), 6);
    EXPECT_EQ(copy->GetDuration(), 1200);
    EXPECT_EQ(copy->GetInterval(), 200);
    EXPECT_EQ(copy->GetParticleColor(0), Vec4(1, 0.5f, 0, 1));
    EXPECT_EQ(copy->CountScaleControlPoints(), 1);
    EXPECT_EQ(copy->CountAlphaControlPoints(), 4);
    EXPECT_NEAR(copy->GetAlphaAtTime(1.f / 12), 0.5f, 1e-5f);
    EXPECT_EQ(copy->GetAlphaAtTime(0.5f), 1);
    EXPECT_EQ(copy->GetMaterial(), emitter->GetMaterial());
    EXPECT_EQ(copy->GetViewMode(), Emitter::FaceDirection);
    EXPECT_EQ(copy->GetAcceleration(), Vec3(0, -2, 0));
    EXPECT_EQ(copy->GetVelocity(1), Vec3(1, 2, 3));
    EXPECT_EQ(copy->GetEmissionShape(), Emitter::TorusShape);
    EXPECT_EQ(copy->GetRotationSpeed(), 45);
    EXPECT_TRUE(copy->GetRotationByVelocityMode());
    EXPECT_EQ(copy->GetMaxScale(), 3);
    EXPECT_FALSE(copy->GetLoopMode());
    EXPECT_TRUE(copy->GetPaused());
    EXPECT_NE(copy->surface, emitter->surface);
    EXPECT_EQ(copy->surface->CountVertices(), 24);
    EXPECT_TRUE(Near(copy->GetFacingDirection(), Vec3(0, -1, 0)));
    EXPECT_EQ(copy->GetAnimationRows(), 1);
    EXPECT_EQ(copy->GetAnimationColumns(), 1);
    for (const Particle& particle : copy->particles) EXPECT_EQ(particle.emitter, copy);
    // The pivot came along; the attractor did not.
    ASSERT_EQ(copy->CountChildren(), 1);
    EXPECT_EQ(copy->GetChild(0)->GetClassName(), child->GetClassName());
    copy->Release();
    emitter->Release();
}

// Copies and instances stage their particles where they stand, moving as the original's do.
TEST_F(EmitterTest, CopiesReleaseTheirParticlesWhereTheyStand) {
    Emitter* emitter = Emitter::Create(4);
    emitter->SetEmissionVolume(0, 0, 0);
    emitter->SetPosition(5, 0, 0);
    emitter->Turn(0, 0, 90);
    emitter->SetVelocity(0, 1, 0);
    for (bool copy : {true, false}) {
        auto* made = static_cast<Emitter*>(copy ? emitter->Copy() : emitter->Instance());
        ASSERT_NE(made, nullptr);
        for (const Particle& particle : made->particles) {
            EXPECT_TRUE(Near(particle.position, Vec3(5, 0, 0))) << copy;
            EXPECT_TRUE(Near(particle.velocity, emitter->particles[0].velocity)) << copy;
        }
        made->Release();
    }
    emitter->Release();
}

TEST_F(EmitterTest, AttractorsOnlyCarryTheirSettings) {
    Attractor* attractor = Attractor::Create();
    EXPECT_EQ(attractor->GetClass(), 15);
    EXPECT_EQ(attractor->GetClassName(), "Attractor");
    EXPECT_EQ(attractor->GetRange(), 10);
    EXPECT_EQ(attractor->GetForce(), 1);
    EXPECT_TRUE(attractor->GetAlphaMode());
    EXPECT_FALSE(attractor->renderable);
    EXPECT_EQ(attractor->Copy(), nullptr);
    EXPECT_EQ(attractor->Instance(), nullptr);
    EXPECT_EQ(world->attractors.front(), attractor);
    attractor->SetRange(3);
    attractor->SetForce(-2);
    attractor->SetAlphaMode(false);
    EXPECT_EQ(attractor->range, 3);
    EXPECT_EQ(attractor->force, -2);
    EXPECT_FALSE(attractor->fadeOut);

    // Particles move the same with or without one.
    std::srand(11);
    Emitter* with = Emitter::Create(3);
    std::srand(11);
    Emitter* without = Emitter::Create(3);
    attractor->SetPosition(0, 0.5f, 0);
    Steps(with, 90);
    attractor->Release();
    EXPECT_TRUE(world->attractors.empty());
    Steps(without, 90);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(with->particles[i].position, without->particles[i].position);
    with->Release();
    without->Release();
}

}  // namespace
}  // namespace engine
