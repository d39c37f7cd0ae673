/*
 * Keeps a stack of live walks, linked from innermost through outer, so the static removal helpers
 * can reach every cursor. Each constructor pushes its walk and each destructor pops it, which
 * holds only while walks end in reverse order of their start.
 */
#include "scene/EntityWalk.h"

namespace engine {

EntityWalk* EntityWalk::innermost = nullptr;

EntityWalk::EntityWalk(List& list) : list(&list), next(list.begin()), outer(innermost) {
    innermost = this;
}

EntityWalk::~EntityWalk() { innermost = outer; }

Entity* EntityWalk::Next() {
    if (next == list->end()) {
        current = nullptr;
        return nullptr;
    }
    current = *next;
    // The cursor moves on before the entity is handed out, so erasing that entity leaves this
    // walk's cursor valid.
    ++next;
    return current;
}

void EntityWalk::Erase(List& list, List::iterator position) {
    // This must run first: after the erase or splice the position no longer belongs to the list,
    // and a matching cursor could not be stepped within it.
    StepPast(list, position);
    list.erase(position);
}

void EntityWalk::Splice(List& list, List::iterator position, List& to) {
    StepPast(list, position);
    to.splice(to.begin(), list, position);
}

void EntityWalk::StepPast(List& list, List::iterator position) {
    for (EntityWalk* walk = innermost; walk; walk = walk->outer) {
        if (walk->list == &list && walk->next == position) ++walk->next;
    }
}

void EntityWalk::Forget(Entity* entity) {
    for (EntityWalk* walk = innermost; walk; walk = walk->outer) {
        if (walk->current == entity) walk->current = nullptr;
    }
}

}  // namespace engine
