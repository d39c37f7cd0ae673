#pragma once

#include "App.h"
#include "Engine.h"

// The program keeps its two materials to the end of the process. A test that ran it gives them
// back, so that the next run in the same process loads them afresh, as a new process does.
inline void ReleaseProgramMaterials() {
    for (engine::Material** material : {&material1, &material2}) {
        if (*material) (*material)->Release();
        *material = nullptr;
    }
}
