#include "scene/PickInfo.h"

#include <unordered_set>

namespace engine {

namespace {

// Every pick result, so that a death can clear the ones naming the dead. Never destroyed:
// results in static storage may outlive any other static.
std::unordered_set<PickInfo*>& Live() {
    static auto* picks = new std::unordered_set<PickInfo*>;
    return *picks;
}

// Every pick result whose field names the dead object names nothing any longer.
template <class T>
void Clear(T* PickInfo::*field, T* dead) {
    for (PickInfo* pick : Live()) {
        if (pick->*field == dead) pick->*field = nullptr;
    }
}

}  // namespace

PickInfo::PickInfo() { Live().insert(this); }

PickInfo::PickInfo(const PickInfo& other) : PickInfo() { *this = other; }

PickInfo::~PickInfo() { Live().erase(this); }

std::string PickInfo::GetClassName() { return "PickInfo"; }

void PickInfo::Forget(Entity* entity) { Clear(&PickInfo::entity, entity); }

void PickInfo::Forget(Surface* surface) { Clear(&PickInfo::surface, surface); }

void PickInfo::Forget(Face* face) { Clear(&PickInfo::face, face); }

}  // namespace engine
