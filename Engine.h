#pragma once

// The whole public interface of the engine in one include.

// core
#include "core/Asset.h"
#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/Debug.h"
#include "core/Device.h"
#include "core/Driver.h"
#include "core/FileFactory.h"
#include "core/FileSystem.h"
#include "core/Hook.h"
#include "core/Mutex.h"
#include "core/NativeFileFactory.h"
#include "core/Object.h"
#include "core/Package.h"
#include "core/PackageFactory.h"
#include "core/PackageFile.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/System.h"
#include "core/Thread.h"
#include "core/Time.h"

// math
#include "math/AABB.h"
#include "math/Components.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Math.h"
#include "math/Plane.h"
#include "math/Quat.h"
#include "math/Transform.h"
#include "math/Triangle.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "math/dVec3.h"

// platform
#include "platform/Display.h"
#include "platform/GLContext.h"
#include "platform/KeyMap.h"
#include "platform/PlatformWindow.h"

// graphics
#include "graphics/Batch.h"
#include "graphics/Buffer.h"
#include "graphics/Character.h"
#include "graphics/Color.h"
#include "graphics/Context.h"
#include "graphics/Event.h"
#include "graphics/Font.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/IndiceArray.h"
#include "graphics/Key.h"
#include "graphics/Material.h"
#include "graphics/OcclusionQuery.h"
#include "graphics/Shader.h"
#include "graphics/Texture.h"
#include "graphics/Uniform.h"
#include "graphics/VertexArray.h"
#include "graphics/Window.h"

// scene
#include "scene/Camera.h"
#include "scene/DirectionalLight.h"
#include "scene/Entity.h"
#include "scene/Light.h"
#include "scene/OctreeNode.h"
#include "scene/PickInfo.h"
#include "scene/Pivot.h"
#include "scene/PointLight.h"
#include "scene/SpotLight.h"
#include "scene/Sprite.h"
#include "scene/World.h"

// geometry
#include "geometry/Attractor.h"
#include "geometry/Bone.h"
#include "geometry/Brush.h"
#include "geometry/ConvexHull.h"
#include "geometry/Edge.h"
#include "geometry/Emitter.h"
#include "geometry/Face.h"
#include "geometry/Model.h"
#include "geometry/ModelFactory.h"
#include "geometry/Particle.h"
#include "geometry/Surface.h"
#include "geometry/Vertex.h"

// physics
#include "physics/Body.h"
#include "physics/CharacterController.h"
#include "physics/Joint.h"
#include "physics/Collision.h"
#include "physics/PhysicsDriver.h"
#include "physics/Shape.h"
#include "physics/Simulation.h"

// scripting
#include "scripting/Breakpoints.h"
#include "scripting/Component.h"
#include "scripting/Debugger.h"
#include "scripting/Interpreter.h"

// navigation
#include "navigation/Agent.h"
#include "navigation/NavMesh.h"
#include "navigation/NavPath.h"
#include "navigation/NavTile.h"

// sound
#include "sound/Channel.h"
#include "sound/Listener.h"
#include "sound/Sound.h"
#include "sound/SoundDriver.h"
#include "sound/Source.h"
#include "sound/WaveFile.h"

// network
#include "network/Address.h"
#include "network/Client.h"
#include "network/Message.h"
#include "network/NetworkDriver.h"
#include "network/Peer.h"
#include "network/Server.h"
