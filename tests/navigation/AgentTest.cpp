#include "navigation/Agent.h"
#include "navigation/NavMesh.h"
#include "navigation/NavPath.h"

#include "NavScene.h"

#include <DetourCrowd.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace engine {
namespace {

using test::Block;
using test::NavScene;
using test::NavWorld;

// Ground in two halves, x from -20 to 0 and from 0 to 20, and an agent sent from -15 to 15.
class NavHalves : public NavWorld {
protected:
    void Send(Agent& agent) {
        EXPECT_TRUE(agent.GoToPoint(15, 0, 0));
        Frame(30);
    }
    void BuildHalves() {
        near = Slab(-20, -5, 0, 5);
        far = Slab(0, -5, 20, 5);
        BuildAll();
    }

    Block* near = nullptr;
    Block* far = nullptr;
};

TEST_F(NavScene, AgentWalksAcrossTwoTilesWithinBoundedSteps) {
    Agent agent(mesh, Vec3(-10, 0, 5));
    EXPECT_EQ(agent.GetIndex(), 0);
    EXPECT_FALSE(agent.IsMoving());
    ASSERT_TRUE(agent.GoToPoint(10, 0, 5));
    EXPECT_TRUE(agent.IsMoving());
    // 20 units at 3.5 units per second is under six seconds: 360 steps.
    int steps = 0;
    while (agent.GetPosition().DistanceToPoint(Vec3(10, 0, 5)) > 0.5f && steps < 600) {
        Frame();
        ++steps;
    }
    EXPECT_LT(steps, 600);
    EXPECT_GT(steps, 300);
    EXPECT_NEAR(agent.GetPosition().z, 5, 0.5f);
}

TEST_F(NavScene, SixtyFifthAgentHasNoSlotAndNeverMoves) {
    std::vector<std::unique_ptr<Agent>> agents;
    for (int n = 0; n < 65; ++n) {
        agents.push_back(std::make_unique<Agent>(mesh, Vec3(-60 + float(n % 30) * 2, 0, -20 + float(n / 30) * 4)));
    }
    for (int n = 0; n < 64; ++n) EXPECT_EQ(agents[std::size_t(n)]->GetIndex(), n);
    Agent& last = *agents.back();
    EXPECT_EQ(last.GetIndex(), -1);
    EXPECT_TRUE(last.GoToPoint(0, 0, 20));
    Frame(30);
    EXPECT_EQ(last.GetPosition(), Vec3(0, 0, 0));
    EXPECT_NE(agents.front()->GetPosition(), Vec3(0, 0, 0));
    EXPECT_EQ(mesh->agents.size(), 65u);
    // A freed slot goes to the next agent made.
    agents[3].reset();
    EXPECT_EQ(mesh->agents.size(), 64u);
    Agent again(mesh, Vec3(0, 0, 0));
    EXPECT_EQ(again.GetIndex(), 3);
}

TEST_F(NavScene, GoToPointNeedsAPolygonNearTheTarget) {
    Agent agent(mesh, Vec3(0, 0, 0));
    ASSERT_TRUE(agent.GoToPoint(20, 0, 0));
    EXPECT_EQ(agent.target, Vec3(20, 0, 0));
    EXPECT_NE(agent.targetpolygon, 0u);
    // The floor ends at x = 64. Across the ground the agent looks 1.01 radii around the target,
    // half as far as a path query.
    EXPECT_FALSE(agent.GoToPoint(64.8f, 0, 0));
    EXPECT_FALSE(agent.IsMoving());
    EXPECT_EQ(agent.target, Vec3(20, 0, 0));
    std::unique_ptr<NavPath> path(mesh->FindPath(Vec3(0, 0, 0), Vec3(64.8f, 0, 0)));
    EXPECT_NE(path, nullptr);
    EXPECT_TRUE(agent.GoToPoint(63.7f, 0, 0));
    EXPECT_TRUE(agent.IsMoving());
    EXPECT_FALSE(agent.GoToPoint(0, 20, 0));
    // Up and down both look 2.01 heights (3.6 units, and the cells the polygons are kept in)
    // from the target.
    for (const auto& [y, found] :
         {std::pair{3.0f, true}, {-3.0f, true}, {5.0f, false}, {-5.0f, false}}) {
        std::unique_ptr<NavPath> above(mesh->FindPath(Vec3(0, 0, 0), Vec3(20, y, 0)));
        EXPECT_EQ(above != nullptr, found) << y;
        EXPECT_EQ(agent.GoToPoint(20, y, 0), found) << y;
    }
}

TEST_F(NavScene, SetPositionReAddsOnlyWhenThePositionChanges) {
    Agent first(mesh, Vec3(0, 0, 0));
    Agent second(mesh, Vec3(2, 0, 0));
    ASSERT_TRUE(second.GoToPoint(20, 0, 0));
    // The stored position starts at the origin: the same position leaves the crowd alone.
    second.SetPosition(0, 0, 0);
    EXPECT_EQ(second.GetIndex(), 1);
    EXPECT_NE(second.targetpolygon, 0u);
    // Moved: re-added in the first free slot, still heading for its target.
    first.SetPosition(-5, 0, 0);
    EXPECT_EQ(first.GetIndex(), 0);
    second.SetPosition(-10, 0, 3);
    EXPECT_EQ(second.GetPosition(), Vec3(-10, 0, 3));
    EXPECT_TRUE(second.IsMoving());
    EXPECT_NE(second.targetpolygon, 0u);
    const dtCrowdAgent* crowdagent = mesh->crowd->getAgent(second.GetIndex());
    EXPECT_EQ(crowdagent->targetRef, second.targetpolygon);
    EXPECT_NEAR(crowdagent->npos[0], -10, 0.01f);
    // With a lower slot free, staying put keeps the agent in its own slot all the same.
    auto* leaving = new Agent(mesh, Vec3(4, 0, 0));
    Agent third(mesh, Vec3(6, 0, 0));
    const int slot = third.GetIndex();
    delete leaving;
    third.SetPosition(0, 0, 0);
    EXPECT_EQ(third.GetIndex(), slot);
}

// The crowd keeps an agent never sent anywhere without a target: that is no order lost with its
// ground, and the agent stays where it was placed.
TEST_F(NavScene, AnAgentNeverSentAnywhereStaysWhereItIsPlaced) {
    Agent agent(mesh, Vec3(-10, 0, 0));
    Frame(60);
    EXPECT_FALSE(agent.IsMoving());
    EXPECT_NEAR(agent.GetPosition().x, -10, 0.01f);
    EXPECT_NEAR(agent.GetPosition().z, 0, 0.01f);
    // So does one whose ground leaves the mesh and comes back: it has no order to give again.
    floor->SetNavigationMode(false);
    BuildAll();
    Frame();
    ASSERT_EQ(mesh->crowd->getAgent(agent.GetIndex())->state, DT_CROWDAGENT_STATE_INVALID);
    floor->SetNavigationMode(true);
    BuildAll();
    Frame(60);
    EXPECT_FALSE(agent.IsMoving());
    EXPECT_NEAR(agent.GetPosition().x, -10, 0.01f);
    EXPECT_NEAR(agent.GetPosition().z, 0, 0.01f);
}

TEST_F(NavScene, StopHoldsTheAgentWhereItStands) {
    Agent agent(mesh, Vec3(-10, 0, 0));
    ASSERT_TRUE(agent.GoToPoint(10, 0, 0));
    Frame(60);
    const float x = agent.GetPosition().x;
    EXPECT_GT(x, -9.5f);
    agent.Stop();
    EXPECT_FALSE(agent.IsMoving());
    Frame(60);
    EXPECT_NEAR(agent.GetPosition().x, x, 0.75f);
    // Off the mesh: nothing to head for, and still not moving.
    Agent lost(mesh, Vec3(0, 0, 0));
    lost.SetPosition(300, 0, 300);
    lost.Stop();
    EXPECT_FALSE(lost.IsMoving());
}

// The crowd gives up for good on an agent whose ground is taken out of the mesh. Once the
// ground is back, the next order sets it walking rather than being accepted by an agent that
// never moves again.
TEST_F(NavScene, AgentWhoseGroundWasGoneWalksOnceItIsBack) {
    Agent agent(mesh, Vec3(-10, 0, 5));
    Frame();
    floor->SetNavigationMode(false);
    BuildAll();
    Frame();
    EXPECT_EQ(mesh->crowd->getAgent(agent.GetIndex())->state, DT_CROWDAGENT_STATE_INVALID);
    floor->SetNavigationMode(true);
    BuildAll();
    ASSERT_TRUE(agent.GoToPoint(10, 0, 5));
    EXPECT_EQ(mesh->crowd->getAgent(agent.GetIndex())->state, DT_CROWDAGENT_STATE_WALKING);
    Frame(120);
    EXPECT_GT(agent.GetPosition().x, -5);
    EXPECT_NEAR(agent.GetPosition().z, 5, 0.5f);
}

// The whole serpentine is a route of more polygons than an agent's corridor holds: the agent
// walks what its corridor holds, plans on and reaches the far end.
TEST_F(NavScene, AgentWalksARouteLongerThanItsCorridor) {
    Agent agent(mesh, LegStart(0));
    agent.SetMovement(30, 200, agent.updateflags);
    const Vec3 end = LegEnd(CorridorLegs - 1);
    ASSERT_TRUE(agent.GoToPoint(end.x, end.y, end.z));
    // 32 legs of 123 units at 30 units per second take about 8000 steps.
    for (int step = 0; step < 12000 && agent.GetPosition().DistanceToPoint(end) > 0.5f; ++step) {
        mesh->UpdateAgents(1.0f / 60);
    }
    Vec3 at = agent.GetPosition();
    EXPECT_LT(at.DistanceToPoint(end), 0.5f) << at.ToString();
}

// The ground at the target leaves the mesh: the crowd lets go of the target, but not of the
// agent's last pace. The agent halts rather than sliding on, and walks to its target once the
// ground there is back, rather than past it. Placed elsewhere meanwhile, it keeps its order too.
TEST_F(NavHalves, AgentWhoseTargetsGroundIsGoneHaltsAndWalksOnceItIsBack) {
    for (const bool placed : {false, true}) {
        SCOPED_TRACE(placed ? "placed elsewhere meanwhile" : "left where it halted");
        BuildHalves();
        Agent agent(mesh, Vec3(-15, 0, 0));
        Send(agent);
        far->SetNavigationMode(false);
        BuildAll();
        Frame(60);
        if (placed) agent.SetPosition(-10, 0, 2);
        const float halted = agent.GetPosition().x;
        Frame(60);
        EXPECT_NEAR(agent.GetPosition().x, halted, 0.1f);
        EXPECT_TRUE(agent.IsMoving());
        far->SetNavigationMode(true);
        BuildAll();
        Frame(600);
        EXPECT_NEAR(agent.GetPosition().x, 15, 0.5f);
        EXPECT_NEAR(agent.GetPosition().z, 0, 0.5f);
        for (Block* ground : {near, far}) ground->Release();
        BuildAll();
    }
}

// The agent's ground comes back before the ground at its target: the order still stands, and
// the agent walks once the target's ground is back too.
TEST_F(NavHalves, AgentWhoseGroundIsBackBeforeItsTargetsWalksOnceBothAre) {
    BuildHalves();
    Agent agent(mesh, Vec3(-15, 0, 0));
    Send(agent);
    for (Block* ground : {near, far}) ground->SetNavigationMode(false);
    BuildAll();
    Frame(30);
    for (Block* ground : {near, far}) {
        ground->SetNavigationMode(true);
        BuildAll();
        Frame(30);
    }
    Frame(600);
    EXPECT_TRUE(agent.IsMoving());
    EXPECT_NEAR(agent.GetPosition().x, 15, 0.5f);
    EXPECT_NEAR(agent.GetPosition().z, 0, 0.5f);
}

// An agent placed where no number says gets no crowd slot: in the crowd it stopped the agents
// walking near the origin, whose neighbour it became.
TEST_F(NavScene, AgentPlacedAtNoNumberLeavesTheOthersWalking) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Vec3 at;
        bool moved;
    } cases[] = {{Vec3(nan, 0, 0), false},
                 {Vec3(nan, nan, nan), false},
                 {Vec3(nan, 0, 0), true},
                 {Vec3(0, nan, 0), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at.x << ", " << c.at.y << ", " << c.at.z
                                        << (c.moved ? ", moved there" : ""));
        Agent stray(mesh, c.moved ? Vec3(20, 0, 20) : c.at);
        if (c.moved) stray.SetPosition(c.at.x, c.at.y, c.at.z);
        EXPECT_EQ(stray.GetIndex(), -1);
        Agent walker(mesh, Vec3(-3, 0, 0));
        ASSERT_TRUE(walker.GoToPoint(10, 0, 0));
        Frame(120);
        // Two seconds at 3.5 units per second.
        EXPECT_GT(walker.GetPosition().x, 2);
        // Placed on the ground again, it walks.
        stray.SetPosition(0, 0, 10);
        EXPECT_NE(stray.GetIndex(), -1);
        ASSERT_TRUE(stray.GoToPoint(5, 0, 10));
        Frame(60);
        EXPECT_GT(stray.GetPosition().x, 1);
    }
}

TEST_F(NavScene, MovementSettingsReachTheCrowd) {
    Agent agent(mesh, Vec3(0, 0, 0));
    const dtCrowdAgentParams& params = mesh->crowd->getAgent(agent.GetIndex())->params;
    EXPECT_EQ(params.radius, 0.5f);
    EXPECT_EQ(params.height, 1.8f);
    EXPECT_EQ(params.maxAcceleration, 8);
    EXPECT_EQ(params.maxSpeed, 3.5f);
    EXPECT_EQ(params.collisionQueryRange, 6);
    EXPECT_EQ(params.pathOptimizationRange, 15);
    EXPECT_EQ(params.separationWeight, 1);
    EXPECT_EQ(params.updateFlags, 0x1D);
    EXPECT_EQ(params.obstacleAvoidanceType, 0);
    agent.SetMovement(2, 4, agent.updateflags | Agent::ObstacleAvoidance);
    EXPECT_EQ(params.maxSpeed, 2);
    EXPECT_EQ(params.maxAcceleration, 4);
    EXPECT_EQ(params.updateFlags, 0x1F);
    // Kept when the agent rejoins.
    agent.SetPosition(1, 0, 1);
    EXPECT_EQ(mesh->crowd->getAgent(agent.GetIndex())->params.maxSpeed, 2);
}

TEST_F(NavScene, AgentsGoOnAcrossTheCrowdsRenewal) {
    // Weeks of steps begin the crowd anew: its agents keep their places, settings and orders,
    // one made since the last update among them, and one without a slot stays without.
    std::vector<std::unique_ptr<Agent>> others;
    for (int n = 0; n < 63; ++n) {
        others.push_back(std::make_unique<Agent>(
            mesh, Vec3(-60 + float(n % 30) * 2, 0, -20 + float(n / 30) * 4)));
    }
    Agent walker(mesh, Vec3(-10, 0, 5));
    walker.SetMovement(2, 4, walker.updateflags);
    ASSERT_TRUE(walker.GoToPoint(10, 0, 5));
    Frame(60);
    others.pop_back();
    Agent late(mesh, Vec3(20, 0, -5));
    Agent outside(mesh, Vec3(30, 0, -5));
    ASSERT_EQ(outside.GetIndex(), -1);
    const Vec3 before = walker.GetPosition();
    mesh->crowdupdates = NavMesh::CrowdRenewal;
    Frame();
    EXPECT_EQ(mesh->crowdupdates, 1);
    EXPECT_LT(walker.GetPosition().DistanceToPoint(before), 0.1f);
    EXPECT_LT(late.GetPosition().DistanceToPoint(Vec3(20, 0, -5)), 0.5f);
    EXPECT_EQ(outside.GetIndex(), -1);
    EXPECT_EQ(mesh->crowd->getAgent(walker.GetIndex())->params.maxSpeed, 2);
    int steps = 0;
    while (walker.GetPosition().DistanceToPoint(Vec3(10, 0, 5)) > 0.5f && steps < 900) {
        Frame();
        ++steps;
    }
    EXPECT_LT(steps, 900);
    EXPECT_LT(late.GetPosition().DistanceToPoint(Vec3(20, 0, -5)), 0.5f);
}

TEST_F(NavWorld, AgentOutlivingItsMeshLetsGo) {
    Slab(10, 10, 22, 22);
    BuildAll();
    auto agent = std::make_unique<Agent>(mesh, Vec3(12, 0, 12));
    ASSERT_TRUE(agent->GoToPoint(20, 0, 20));
    world->Release();
    world = World::Create();
    EXPECT_EQ(agent->mesh, nullptr);
    EXPECT_EQ(agent->GetIndex(), -1);
    EXPECT_FALSE(agent->GoToPoint(20, 0, 20));
    agent->SetPosition(1, 2, 3);
    agent->Stop();
    agent->SetMovement(1, 1, 0);
    agent.reset();
}

}  // namespace
}  // namespace engine
