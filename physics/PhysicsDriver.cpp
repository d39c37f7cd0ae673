#include "physics/PhysicsDriver.h"

namespace engine {

namespace {

PhysicsDriver* current = nullptr;

}  // namespace

PhysicsDriver* PhysicsDriver::GetCurrent() { return current; }

void PhysicsDriver::SetCurrent(PhysicsDriver* driver) { current = driver; }

}  // namespace engine
