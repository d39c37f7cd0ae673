/*
 * Keeps each attractor created while a world exists at the front of that world's attractor list,
 * holding the list iterator so the destructor or DetachFromWorld can erase its entry directly;
 * inworldlist makes sure the entry is erased only once. Create sets the parent before range and
 * force.
 */
#include "geometry/Attractor.h"

#include "scene/World.h"

namespace engine {

Attractor::Attractor() {
    classid = AttractorClass;
    if (world) {
        world->attractors.push_front(this);
        // After push_front, begin() is this attractor's own entry.
        worldposition = world->attractors.begin();
        inworldlist = true;
    }
}

Attractor::~Attractor() {
    if (world && inworldlist) world->attractors.erase(worldposition);
    inworldlist = false;
}

void Attractor::DetachFromWorld() {
    if (world && inworldlist) world->attractors.erase(worldposition);
    // Cleared so that the destructor later skips the erase.
    inworldlist = false;
    Entity::DetachFromWorld();
}

Attractor* Attractor::Create(float range, float force, Entity* parent) {
    auto* attractor = new Attractor;
    if (parent) attractor->SetParent(parent, true);
    attractor->range = range;
    attractor->force = force;
    return attractor;
}

int Attractor::GetClass() { return AttractorClass; }

std::string Attractor::GetClassName() { return "Attractor"; }

Entity* Attractor::Copy(bool) { return nullptr; }

Entity* Attractor::Instance(bool) { return nullptr; }

bool Attractor::GetAlphaMode() { return fadeOut; }

void Attractor::SetAlphaMode(bool mode) { fadeOut = mode; }

float Attractor::GetForce() { return force; }

void Attractor::SetForce(float value) { force = value; }

float Attractor::GetRange() { return range; }

void Attractor::SetRange(float value) { range = value; }

}  // namespace engine
