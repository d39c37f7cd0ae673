#include "physics/Simulation.h"

#include "core/Time.h"

#include <algorithm>
#include <cmath>

namespace engine {

Simulation::Simulation(PhysicsDriver* driver) : driver(driver) {}

Simulation::~Simulation() = default;

std::string Simulation::GetClassName() { return "Simulation"; }

void Simulation::FinishStep() {
    PostStep();
    lastupdate = Time::GetCurrent();
}

void Simulation::Update() {
    const int elapsed = Time::GetCurrent() + remainder - lastupdate;
    if (!Time::IsStepMode() && lastupdate != 0 && elapsed < StepTime) {
        Interpolate(false);
        return;
    }
    WaitForStep();
    FinishStep();
    const int t = static_cast<int>(elapsed - StepTime);
    int count = static_cast<int>(std::floor(t / StepTime));
    if (count > 0) {
        count = std::min(count, MaxSynchronousSteps);
        for (int n = 0; n < count; ++n) {
            PreStep();
            Step();
            FinishStep();
        }
    }
    Interpolate(true);
    // Time beyond the synchronous steps is carried over rather than dropped.
    remainder = static_cast<int>(t - count * StepTime);
    PreStep();
    StartStep();
}

}  // namespace engine
