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

}  // namespace

PickInfo::PickInfo() { Live().insert(this); }

PickInfo::PickInfo(const PickInfo& other) : PickInfo() { *this = other; }

PickInfo::~PickInfo() { Live().erase(this); }

std::string PickInfo::GetClassName() { return "PickInfo"; }

void PickInfo::Forget(Entity* entity) {
    for (PickInfo* pick : Live()) {
        if (pick->entity == entity) pick->entity = nullptr;
    }
}

void PickInfo::Forget(Surface* surface) {
    for (PickInfo* pick : Live()) {
        if (pick->surface == surface) pick->surface = nullptr;
    }
}

void PickInfo::Forget(Face* face) {
    for (PickInfo* pick : Live()) {
        if (pick->face == face) pick->face = nullptr;
    }
}

}  // namespace engine
