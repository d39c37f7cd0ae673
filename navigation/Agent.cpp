#include "navigation/Agent.h"

#include "core/System.h"
#include "navigation/NavMesh.h"

#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include <cstring>

namespace engine {

static_assert(Agent::AnticipateTurns == DT_CROWD_ANTICIPATE_TURNS);
static_assert(Agent::ObstacleAvoidance == DT_CROWD_OBSTACLE_AVOIDANCE);
static_assert(Agent::Separation == DT_CROWD_SEPARATION);
static_assert(Agent::OptimizeVisibility == DT_CROWD_OPTIMIZE_VIS);
static_assert(Agent::OptimizeTopology == DT_CROWD_OPTIMIZE_TOPO);

namespace {

dtCrowdAgentParams Params(const Agent& agent) {
    dtCrowdAgentParams params;
    std::memset(&params, 0, sizeof(params));
    params.radius = agent.radius;
    params.height = agent.height;
    params.maxAcceleration = agent.maxacceleration;
    params.maxSpeed = agent.maxspeed;
    params.collisionQueryRange = agent.collisionqueryrange;
    params.pathOptimizationRange = agent.pathoptimizationrange;
    params.separationWeight = agent.separationweight;
    params.updateFlags = static_cast<unsigned char>(agent.updateflags);
    params.obstacleAvoidanceType = static_cast<unsigned char>(agent.obstacleavoidancetype);
    return params;
}

}  // namespace

Agent::Agent(NavMesh* navmesh, const Vec3& at) : mesh(navmesh) {
    radius = mesh->agentradius;
    height = mesh->agentheight;
    collisionqueryrange = radius * 12;
    pathoptimizationrange = radius * 30;
    index = Join(at);
    mesh->agents.push_back(this);
    listposition = std::prev(mesh->agents.end());
}

Agent::~Agent() {
    // A mesh that went first has taken the agent out of its crowd and list already.
    if (!mesh) return;
    if (index != -1) mesh->crowd->removeAgent(index);
    mesh->agents.erase(listposition);
    mesh = nullptr;
}

int Agent::Join(const Vec3& at) {
    // The crowd would file such an agent among those near the origin and hand its position to
    // them as a neighbour's, and they would stop where they stand. It gets no slot, as when the
    // crowd is full, and rejoins when placed somewhere.
    if (!at.IsFinite()) {
        System::Print("Error: Navigation agent position is not a finite number.");
        return -1;
    }
    const float p[3] = {at.x, at.y, at.z};
    const dtCrowdAgentParams params = Params(*this);
    return mesh->crowd->addAgent(p, &params);
}

bool Agent::GoToPoint(float x, float y, float z) {
    moving = false;
    if (!mesh) return false;
    const float extents[3] = {mesh->agentradius * 1.01f, mesh->agentheight * 2.01f,
                              mesh->agentradius * 1.01f};
    const float point[3] = {x, y, z};
    dtPolyRef reference = 0;
    const dtStatus status =
        mesh->query->findNearestPoly(point, extents, &NavMesh::Walkable(), &reference, nullptr);
    if (dtStatusFailed(status) || !reference) return false;
    targetpolygon = reference;
    // A full crowd gave no index: the agent then stays where it is.
    if (index != -1) {
        // The crowd drops for good an agent whose ground left the mesh, and ignores its orders:
        // it rejoins where it stands, and walks if there is ground there again.
        const dtCrowdAgent* joined = mesh->crowd->getAgent(index);
        if (joined->state == DT_CROWDAGENT_STATE_INVALID) {
            const Vec3 at(joined->npos[0], joined->npos[1], joined->npos[2]);
            mesh->crowd->removeAgent(index);
            index = Join(at);
        }
        mesh->crowd->requestMoveTarget(index, reference, point);
    }
    target = Vec3(x, y, z);
    moving = true;
    return true;
}

void Agent::GiveOrderAgain() {
    // The ground at the target may come back later than the agent's: the order stands and is
    // given again at the next update.
    if (!GoToPoint(target.x, target.y, target.z)) moving = true;
}

void Agent::Rejoin(const Vec3& at) {
    index = Join(at);
    // Its path and pace went with the old crowd; its order stands.
    if (moving) GiveOrderAgain();
}

void Agent::SetPosition(float x, float y, float z) {
    const Vec3 at(x, y, z);
    if (at == position) return;
    if (mesh) {
        if (index != -1) mesh->crowd->removeAgent(index);
        index = Join(at);
    }
    targetpolygon = 0;
    // The order stands while the ground at the target is gone, as it does for one not moved.
    if (moving) GiveOrderAgain();
    position = at;
}

bool Agent::Stranded() const {
    return mesh && index != -1 &&
           mesh->crowd->getAgent(index)->state == DT_CROWDAGENT_STATE_INVALID;
}

void Agent::Stop() {
    GoToPoint(position.x, position.y, position.z);
    moving = false;
}

void Agent::SetMovement(float speed, float acceleration, int flags) {
    maxspeed = speed;
    maxacceleration = acceleration;
    updateflags = flags;
    if (!mesh || index == -1) return;
    const dtCrowdAgentParams params = Params(*this);
    mesh->crowd->updateAgentParameters(index, &params);
}

}  // namespace engine
