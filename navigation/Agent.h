#pragma once

#include "math/Vec3.h"

#include <list>

namespace engine {

class NavMesh;

// One walker of a navigation mesh's crowd. Its owner sends it somewhere with GoToPoint; each
// physics step the mesh moves the crowd and copies the agent's new position here. Calling
// thread only.
class Agent {
public:
    // The crowd's steering behaviours, as update flags.
    static constexpr int AnticipateTurns = 1;
    static constexpr int ObstacleAvoidance = 2;
    static constexpr int Separation = 4;
    static constexpr int OptimizeVisibility = 8;
    static constexpr int OptimizeTopology = 16;

    // Joins the mesh's crowd at the position; the index stays -1 when the crowd is full or the
    // position is not a finite number.
    Agent(NavMesh* mesh, const Vec3& position);
    virtual ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // Heads for the polygon nearest the point where the agent stands still.
    virtual void Stop();
    // Moves the agent there at once, keeping its target when it was moving.
    virtual void SetPosition(float x, float y, float z);
    // False, and not moving, when no walkable polygon lies near the point.
    virtual bool GoToPoint(float x, float y, float z);

    // Sends the agent to its target again; an order it cannot follow now still stands.
    void GiveOrderAgain();
    // Takes a slot in the mesh's crowd, begun anew, at the position, and is sent on again.
    void Rejoin(const Vec3& at);
    // Changes the speed (units per second), the acceleration (units per second squared) and
    // the update flags the crowd moves the agent with.
    void SetMovement(float maxspeed, float maxacceleration, int updateflags);
    // True while the crowd holds the agent with no ground under it: it neither walks nor is
    // walked to, and stays where it was placed until placed again.
    bool Stranded() const;
    int GetIndex() const { return index; }
    const Vec3& GetPosition() const { return position; }
    bool IsMoving() const { return moving; }

    // NULL once the mesh is gone.
    NavMesh* mesh = nullptr;
    // The agent's slot in the crowd, -1 when it has none.
    int index = -1;
    // As the crowd last reported it.
    Vec3 position;
    std::list<Agent*>::iterator listposition;
    // The polygon of the current target, 0 when none.
    unsigned int targetpolygon = 0;
    // The crowd parameters, kept so that the agent rejoins with the same ones.
    float radius = 0;
    float height = 0;
    float maxacceleration = 8;
    float maxspeed = 3.5f;
    float collisionqueryrange = 0;
    float pathoptimizationrange = 0;
    float separationweight = 1;
    int updateflags = AnticipateTurns | Separation | OptimizeVisibility | OptimizeTopology;
    int obstacleavoidancetype = 0;
    Vec3 target;
    bool moving = false;

private:
    // Joins the crowd at the position with the kept parameters; the new index or -1.
    int Join(const Vec3& at);
};

}  // namespace engine
