#pragma once

// The whole public interface of the engine in one include.

// core
#include "core/Debug.h"
#include "core/Hook.h"
#include "core/HookWalk.h"
#include "core/Mutex.h"
#include "core/Object.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"
#include "core/Thread.h"
#include "core/Time.h"

// math
#include "math/Math.h"

// platform

// graphics

// scene

// geometry

// physics

// scripting
#include "scripting/Interpreter.h"

// navigation

// sound

// network
