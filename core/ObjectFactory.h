#pragma once

namespace engine {

class Object;

// How each class id is made when a stream names it. Classes above core/ register themselves,
// so that core/ reads any of them without knowing them.
class ObjectFactory {
public:
    using Maker = Object* (*)();

    // A second registration of an id replaces the first.
    static void Register(int classid, Maker maker);
    // A new object of the class, or NULL for an id nobody registered.
    static Object* Create(int classid);
    static bool IsRegistered(int classid);
};

}  // namespace engine
