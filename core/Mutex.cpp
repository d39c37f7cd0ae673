/*
 * Makes Mutex objects on the heap; locking and unlocking go to a recursive mutex.
 */
#include "core/Mutex.h"

namespace engine {

Mutex* Mutex::Create() { return new Mutex; }

std::string Mutex::GetClassName() { return "Mutex"; }

void Mutex::Lock() { lock.lock(); }

void Mutex::Unlock() { lock.unlock(); }

}  // namespace engine
