#pragma once

#include <list>

namespace engine {

class Entity;

// A front-to-back walk over a list of entities that stays valid while the code it calls
// destroys, hides or moves entities. Every removal from a walked list goes through Erase,
// which moves any walk's cursor past the removed entry, and a dying entity is forgotten by
// the walk that is visiting it. Entities inserted at the front during a walk are not visited.
class EntityWalk {
public:
    using List = std::list<Entity*>;

    explicit EntityWalk(List& list);
    ~EntityWalk();
    EntityWalk(const EntityWalk&) = delete;
    EntityWalk& operator=(const EntityWalk&) = delete;

    // The next entity, or NULL at the end of the list.
    Entity* Next();
    // The entity Next returned last; NULL once that entity has been destroyed.
    Entity* Current() const { return current; }
    // The entity Next would return now, or with skip > 0 the one that many entries after it;
    // NULL past the end. For reading ahead only.
    Entity* Peek(int skip = 0) const {
        List::const_iterator entry = next;
        for (; skip > 0 && entry != list->end(); --skip) ++entry;
        return entry == list->end() ? nullptr : *entry;
    }

    // Removes the entry at the position, moving every walk of that list past it first.
    static void Erase(List& list, List::iterator position);
    // The same removal, but the entry's node goes to the front of another list, unvisited by
    // its walks: nothing is freed or allocated.
    static void Splice(List& list, List::iterator position, List& to);
    // Called by a dying entity: walks visiting it stop using it.
    static void Forget(Entity* entity);

private:
    // Moves every walk of the list whose next entry is at the position past it.
    static void StepPast(List& list, List::iterator position);

    List* list;
    List::iterator next;
    Entity* current = nullptr;
    EntityWalk* outer;

    // Active walks form a stack: the engine runs on one thread and walks nest.
    static EntityWalk* innermost;
};

}  // namespace engine
