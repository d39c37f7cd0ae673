#include "core/ObjectFactory.h"

#include <map>

namespace engine {

namespace {

// Made on first use: registrations may come from any start-up order.
std::map<int, ObjectFactory::Maker>& Makers() {
    static std::map<int, ObjectFactory::Maker> makers;
    return makers;
}

}  // namespace

void ObjectFactory::Register(int classid, Maker maker) { Makers()[classid] = maker; }

Object* ObjectFactory::Create(int classid) {
    auto found = Makers().find(classid);
    return found == Makers().end() ? nullptr : found->second();
}

bool ObjectFactory::IsRegistered(int classid) { return Makers().count(classid) != 0; }

}  // namespace engine
