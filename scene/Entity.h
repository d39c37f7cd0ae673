#pragma once

#include "core/Object.h"
#include "graphics/Color.h"
#include "math/AABB.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "scene/OctreeNode.h"

#include <list>
#include <map>
#include <string>
#include <vector>

namespace engine {

class Asset;
class Body;
class Bone;
class Camera;
class CharacterController;
class Component;
class GraphicsDriver;
class Joint;
class Light;
class Material;
class NavTile;
class OcclusionQuery;
class OctreeNode;
class PhysicsDriver;
class PickInfo;
class Shape;
class Sound;
class Source;
class Stream;
class World;

// The base of every scene object: a local transform and a global matrix, a place in a
// hierarchy, bounds, visibility and the memberships in the lists of the world it was made in.
// Concrete classes supply Copy and Instance.
class Entity : public Object {
public:
    using ListPosition = std::list<Entity*>::iterator;

    static constexpr int NearViewRange = 0;
    static constexpr int MediumViewRange = 1;
    static constexpr int FarViewRange = 2;
    static constexpr int MaxViewRange = 3;
    // Seen at any distance; has no script name.
    static constexpr int AnyViewRange = 4;
    static constexpr int LocalAABB = 1;
    static constexpr int GlobalAABB = 2;
    static constexpr int RecursiveAABB = 4;
    static constexpr int RigidBodyPhysics = 1;
    static constexpr int CharacterPhysics = 2;
    static constexpr int SpherePick = 1;
    static constexpr int PolygonPick = 2;
    // Generations below the saved entity that the object stream's reader follows.
    static constexpr int MaxSavedDepth = 256;

    ~Entity() override;

    // Runs the "Delete" scripts before any destructor, while the whole object still exists.
    int Release() override;
    // Re-enrols on the UpdateWorld or UpdatePhysics list, then stores the hook.
    void AddHook(int id, void* function) override;

    // Destroys the entity at once, whatever its reference count.
    virtual void Destroy();
    // Keeps the entity whole until the matching Unpin: a release or a Destroy meanwhile takes
    // effect when the last pin goes.
    void Pin();
    void Unpin();
    // Pins the entity for a scope, as while its scripts run or a camera renders.
    class ScriptPin {
    public:
        explicit ScriptPin(Entity* entity);
        ~ScriptPin();
        ScriptPin(const ScriptPin&) = delete;
        ScriptPin& operator=(const ScriptPin&) = delete;

    private:
        Entity* entity;
    };
    // Every class makes its own. These answer only for an entity whose class's part is gone
    // already: a child's "Delete" script may reach its dying parent.
    virtual Entity* Copy(bool recursive);
    virtual Entity* Instance(bool recursive);

    virtual void AddLightCount(int delta);
    virtual void SetCharacterControllerAngle(float angle);
    virtual float GetCharacterControllerAngle();
    virtual void MarkNavigationDirty();
    virtual Vec3 GetVelocity(bool global = true);
    virtual float GetMass();

    // Physics settings: the entity keeps mass, collision type, physics mode and shape, and
    // hands the rest to its body. Forces and velocities are in world units per second,
    // torques in degrees; global picks world space over the entity's own.
    virtual void SetMass(float mass);
    virtual void SetCollisionType(int type);
    virtual int GetCollisionType();
    virtual void SetPhysicsMode(int mode);
    virtual int GetPhysicsMode();
    // Keeps a reference to the shape and gives it to the body.
    virtual void SetShape(Shape* shape);
    // Gives the shape to the body only; GetShape stays as it was.
    virtual void SetShape(Shape* shape, const Mat4& matrix);
    virtual Shape* GetShape();
    virtual void BuildShape(bool, bool);
    virtual void SetFriction(float staticfriction, float kineticfriction);
    virtual void SetGravityMode(bool mode);
    virtual bool GetGravityMode();
    virtual void SetSweptCollisionMode(bool mode);
    virtual bool GetSweptCollisionMode();
    virtual void AddForce(float x, float y, float z, bool global = true);
    virtual void AddForce(const Vec3& force, bool global = true);
    virtual void AddTorque(float x, float y, float z, bool global = true);
    virtual void AddTorque(const Vec3& torque, bool global = true);
    virtual void AddPointForce(float fx, float fy, float fz, float px, float py, float pz,
                               bool global = true);
    virtual void AddPointForce(const Vec3& force, const Vec3& point, bool global = true);
    // Radians per second, as the body reads it back.
    virtual Vec3 GetOmega(bool global = true);
    virtual Vec3 GetPointVelocity(float x, float y, float z);
    virtual Vec3 GetPointVelocity(const Vec3& point);
    // Steer the body towards a pose within one physics step by a force or a torque.
    virtual void PhysicsSetPosition(float x, float y, float z, float blend = 0.5f);
    virtual void PhysicsSetRotation(float pitch, float yaw, float roll, float blend = 0.5f);
    // Places the entity t of the way from its body's (or its controller's) previous pose to its
    // current one.
    virtual void InterpolatePhysicsPose(float t);
    virtual void OnCollision(Entity* other, const Vec3& position, const Vec3& normal, float speed);
    bool GetBodyMoved();
    // Degrees per unit of time, along the shorter arc.
    static Vec3 CalcAverageOmega(const Quat& from, const Quat& to, double time);

    // Transform and hierarchy. Angles are degrees; global picks world space over the
    // parent's space.
    virtual void SetPosition(float x, float y, float z, bool global = false);
    virtual void SetPosition(const Vec3& position, bool global = false);
    virtual void Translate(float x, float y, float z, bool global = false);
    virtual void Move(float x, float y, float z, bool global = false);
    virtual void Move(const Vec3& offset, bool global = false);
    virtual void Turn(float pitch, float yaw, float roll, bool global = false);
    virtual void Turn(const Vec3& angles, bool global = false);
    virtual void SetRotation(float pitch, float yaw, float roll, bool global = false);
    virtual void SetRotation(const Quat& rotation, bool global = false);
    virtual void SetRotation(const Vec3& angles, bool global = false);
    virtual void SetScale(float x, float y, float z);
    virtual void SetScale(const Vec3& scale);
    virtual void SetScale(float scale);
    virtual Vec3 GetPosition(bool global = false);
    virtual Vec3 GetRotation(bool global = false);
    virtual Vec3 GetScale(bool global = false);
    virtual Mat4 GetMatrix(bool global = true);
    virtual void SetMatrix(const Mat4& m, bool global = true);
    virtual void AlignToVector(float x, float y, float z, int axis = 2, float rate = 1,
                               float roll = 0);
    virtual void AlignToVector(const Vec3& v, int axis = 2, float rate = 1, float roll = 0);
    virtual void Point(Entity* target, int axis = 2, float rate = 1, float roll = 0);
    virtual void UpdateMatrix();
    virtual void UpdateLocalTransform();
    void UpdateMirroredLocalTransform(const Mat4& local);
    // The matrix with each row of zero length (an axis scaled to nothing) given a unit direction
    // square to the other rows, so that a rotation can be read from it.
    static Mat4 RotationRows(const Mat4& m);
    virtual void UpdateGlobalMatrix();
    virtual void UpdateChildMatrices();
    virtual void SetParent(Entity* parent, bool global = true);
    virtual Entity* GetParent();
    virtual int CountChildren();
    virtual Entity* GetChild(int index);
    // Whether the entity lies somewhere below this one.
    bool IsAncestorOf(const Entity* entity) const;
    virtual void LockMatrix();
    virtual void UnlockMatrix();
    // The rotation as a quaternion. Setting it globally keeps the global translation and drops
    // any scale; locally it replaces the local quaternion only.
    virtual void SetQuaternion(const Quat& q, bool global = false);
    virtual Quat GetQuaternion(bool global = false);

    // Bounds, visibility and drawing.
    // Pick mode 0 none, 1 sphere of the pick radius, 2 polygon.
    virtual void SetPickMode(int mode);
    virtual int GetPickMode();
    virtual void SetPickRadius(float radius);
    virtual float GetPickRadius();
    // True when the entity was not drawn in its world's latest render; false without a world.
    virtual bool GetCulled();
    virtual void UpdateAABB(int flags);
    virtual AABB GetAABB(int kind = GlobalAABB);
    virtual void MarkBoundsDirty();
    virtual void UpdateOctreeNode(bool now);
    virtual void LeaveOctree();
    virtual void Hide();
    virtual void Show();
    virtual bool Hidden();
    virtual void SetViewRange(int range);
    virtual int GetViewRange();
    virtual void SetOcclusionCullingMode(bool mode);
    virtual bool GetOcclusionCullingMode();
    // The entity's query for the camera, made on first use; NULL when the driver makes none.
    virtual OcclusionQuery* GetOcclusionQuery(Camera* camera);
    // The occlusion test of the recursive box for the camera.
    virtual bool IsOccluded(Camera* camera);
    virtual void AddRenderableCount(int delta);
    // Colour slots: diffuse, specular and a third colour (2).
    virtual void SetColor(float r, float g, float b, float a, int index = Color::Diffuse,
                          bool recursive = false);
    virtual void SetColor(const Vec4& color, int index = Color::Diffuse, bool recursive = false);
    virtual void SetColor(float r, float g, float b);
    virtual Vec4 GetColor(int index = Color::Diffuse);
    virtual void SetIntensity(float intensity, int index = Color::Diffuse, bool recursive = false);
    virtual float GetIntensity(int index = Color::Diffuse);
    // Holds one reference on the material; GetMaterial adds none.
    virtual void SetMaterial(Material* material, bool recursive = false);
    virtual Material* GetMaterial();
    virtual void SetSelected(bool selected);
    virtual bool GetSelected();
    virtual void Draw(Camera* camera, bool recursive, bool transparent);
    virtual void DrawChildren(Camera* camera, bool transparent);

    // Free-form string keys; the scene file keeps the entity's name under "name".
    void SetKeyValue(const std::string& key, const std::string& value);
    std::string GetKeyValue(const std::string& key, const std::string& defaultvalue = "");
    virtual int CountKeys();
    virtual std::string GetKeyName(int index);
    void ClearKeys();
    // The first descendant, depth first and newest child first, whose "name" key matches.
    Entity* FindChild(const std::string& name);
    float GetDistanceToEntity(Entity* other);

    // Copying: mode 1 copies, mode 0 instances; CopyTo copies this entity's settings.
    virtual void CopyTo(Entity* target, int mode);
    virtual void CopyKids(Entity* target, int mode);
    // The one way Copy and Instance finish an entity just made: this entity's settings, then
    // its children when recursive.
    template <class T>
    T* CopyInto(T* made, int mode, bool recursive) {
        CopyTo(made, mode);
        if (recursive) CopyKids(made, mode);
        return made;
    }
    // Merges the subtree into the target and destroys the children.
    virtual void Collapse(Entity* target);
    // Debug::Error for a target below this entity: collapsing deletes the children, and the
    // target with them, while the rest of the subtree is still to be merged into it.
    void CheckCollapseTarget(Entity* target);

    // Lights linked to the entity; the light classes fill these in.
    // The point and spot lights whose boxes touch the entity, rebuilt lazily when it is drawn
    // after a pose change and sorted nearest first (see scene/EntityLighting.cpp).
    virtual void UnlinkLights();
    virtual void UpdateLighting();
    virtual void SortLights();
    // The octree query's callback of a rebuild: links the lit entity to the point and spot
    // lights of the candidate's subtree whose boxes touch it.
    static void CollectLights(Entity* candidate, Entity* lit);
    // After a show: the children shown with it were out of every light's and entity's sight
    // while it was hidden, so their lists are rebuilt (lights relink at once).
    void RelinkShownChildren();
    // Starts a source of the sound at the entity that follows it while it plays; the driver's
    // update releases it when the sound ends.
    virtual void EmitSound(Sound* sound, float range = 50, float volume = 1, float pitch = 1,
                           bool loop = false);
    // Moves the emitted sources to the entity and lets go of stopped ones.
    virtual void UpdateSoundSources();
    // Leaves every list, node and body of a world that is going away while the entity lives on.
    virtual void DetachFromWorld();

    // Character control: each has an effect only in character physics mode (a result of false
    // otherwise). Speeds in units per second; angles in degrees.
    virtual bool GoToPoint(float x, float y, float z, float speed = 1.4f, float acceleration = 1);
    virtual bool GoToPoint(const Vec3& point, float speed = 1.4f, float acceleration = 1);
    virtual bool Follow(Entity* target, float speed, float acceleration);
    virtual void Stop();
    virtual void SetInput(float angle, float move, float strafe = 0, float jump = 0, bool crouch = false,
                          float maxacceleration = 1);
    virtual bool GetAirborne();
    virtual bool GetCrouched();
    // Whether the entity's collision geometry is part of the navigation mesh; recursion reaches
    // every descendant whether or not this entity changed.
    virtual void SetNavigationMode(bool mode, bool recursive = false);
    virtual bool GetNavigationMode();

    virtual bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius = 0,
                      bool closest = false, bool recursive = false, int collisiontype = 0);

    // Keyframed animation of the local pose, 7 floats a key: position x, y, z, then the
    // rotation quaternion x, y, z, w. Sequence indices count from 0 in the order added.
    virtual int CountAnimations();
    // The length recorded with the sequence, or its key count when stored is false.
    virtual int GetAnimationLength(int sequence, bool stored = true);
    virtual Mat4 GetAnimationFrame(int frame, int sequence);
    // Poses the entity at a time in keys, wrapping past the last key into the first; blend
    // mixes with the current pose. Recursion poses the whole subtree with one matrix update.
    virtual void SetAnimationFrame(const double& time, float blend = 1, int sequence = 0,
                                   bool recursive = true);
    // Appends keys start .. start + length - 1 of a sequence here and in the subtree; the new
    // index, or -1 for a sequence out of range.
    virtual int ExtractAnimationSequence(int sequence, int start, int length);
    virtual void RemoveAnimationSequence(int sequence);
    // Appends the source hierarchy's sequences; children are matched by place.
    virtual void CopyAnimations(Entity* source);
    // Appends the sequences of a model file; the last index, or -1 when it cannot be loaded.
    virtual int LoadAnimation(const std::string& path);
    virtual Bone* GetBone(int index);
    // Lets the bones of the subtree record themselves in the root's bone table; stops at
    // another skeleton root.
    virtual void RegisterBones(Entity* root);
    // The entity itself when it is a skeleton root, else the first one up through limbs.
    virtual Entity* FindSkeletonRoot();

    // The serialised object stream: the entity as its class id, local matrix and local box.
    // False, with a line, when the file cannot be written, holds a class it cannot read or nests
    // deeper than it reads.
    virtual bool Save(const std::string& path);
    void Write(Stream* stream) override;
    void Read(Stream* stream) override;
    virtual void WriteChildren(Stream* stream);
    virtual void ReadChildren(Stream* stream);

    // Script calls on every attached component, in map order; true when any had the function.
    virtual bool CallFunction(const std::string& name, Object* extra);
    virtual bool CallFunction(const std::string& name, int a = 0, int b = 0);
    virtual bool CallFunction(int hookid, Object* extra);
    // The "Collision" form: the other entity, the contact point and normal, and the speed.
    virtual bool CallFunction(const std::string& name, Entity* other, const Vec3& position,
                              const Vec3& normal, float speed);
    virtual void SetString(const std::string& name, const std::string& value);
    virtual void SetFloat(const std::string& name, float value);
    virtual void SetObject(const std::string& name, Object* value);
    // Loads the script and attaches it under its lower-cased file name, where scripts reach its
    // instance as entity.<name>; NULL when it fails to load or a script of that name is
    // already attached (the first one stays). Brings the entity back onto the world's
    // UpdateWorld and UpdatePhysics lists.
    virtual Component* AttachComponent(const std::string& path);
    Component* AttachScript(const std::string& path) { return AttachComponent(path); }
    // The component attached under the name in any letter case, or NULL; no reference added.
    virtual Component* GetComponent(const std::string& name);
    // The entity's transform, bounds, colours, parent and children as one line of text.
    std::string Debug() override;

    // Where the entity is on a list: a flag (for the lists that keep one) and a handle that
    // removes it in constant time.
    struct Membership {
        bool member = false;
        ListPosition position;
    };

    // First, side by side, what every move of an entity reads or writes: with thousands of
    // entities moving each frame, the cache lines a move touches are most of its cost.
    Body* body = nullptr;
    Entity* parent = nullptr;
    World* world = nullptr;
    CharacterController* charactercontroller = nullptr;
    OctreeNode* octreenode = nullptr;
    Membership pendingoctree;
    // Written by every move and re-filing, next to the list entry that is too: the fields around
    // them are only read, and their cache line need not go back to memory.
    bool boundsdirty = true;
    bool matrixlocked = false;
    bool lightingdirty = true;

private:
    // Every step pins each moved entity while it is placed: kept with the fields above rather
    // than on a line of their own at the end.
    bool destructionbegun = false;
    int scriptpins = 0;

public:
    std::list<Entity*> kids;
    // Sources started by EmitSound, newest first, owned.
    std::list<Source*> soundsources;
    // Attached scripts by lower-cased name, owned; called in this order. Every contact looks
    // whether there are any, so they sit with what a move touches.
    std::map<std::string, Component*> components;
    float mass = 0;
    int physicsmode = RigidBodyPhysics;
    int pickmode = 0;
    float pickradius = 0.5;
    bool hidden = false;
    bool navigationmode = false;

private:
    bool destroypending = false;

public:
    // Local values: position, rotation as a quaternion (its Euler angles are below), scale.
    Vec3 position;
    Quat quat;
    Vec3 scale = Vec3(1, 1, 1);
    // The global matrix.
    Mat4 mat;
    AABB localaabb;
    AABB globalaabb;
    AABB recursiveaabb;
    // Where the recursive box may move and stay in octreenode (see UpdateOctreeNode).
    OctreeFit octreefit;
    ListPosition octreeposition;
    // The local Euler rotation (pitch, yaw, roll) of quat.
    Vec3 rotation;

    // Makes the entity's occlusion queries; drawable classes draw through it.
    GraphicsDriver* graphicsdriver = nullptr;
    Membership entitylist;
    ListPosition childposition;
    Material* material = nullptr;
    Membership navigationdirty;
    Membership updateworld;
    Membership updatephysics;
    Membership postrender;
    Vec4 colors[3] = {Vec4(1, 1, 1, 1), Vec4(1, 1, 1, 1), Vec4(1, 1, 1, 1)};
    float intensities[3] = {1, 1, 1};
    // Cleared when a script releases the driver while the entity lives.
    PhysicsDriver* physicsdriver = nullptr;
    std::list<PhysicsDriver**>::iterator physicsdrivernaming;
    int collisiontype = 1;
    bool occlusioncullingmode = false;
    // One query per camera, owned (see OcclusionQuery).
    std::map<Camera*, OcclusionQuery*> occlusionqueries;
    int viewrange = MaxViewRange;
    bool lightflag = false;
    bool receiveslighting = false;
    int pickclass = 0;
    bool selected = false;
    // A prefab instance or a part of one.
    bool prefab = false;
    // The prefab path a scene record named for this instance; empty for parts and the rest.
    std::string prefabpath;
    // The prefab base of an instance (one reference, given back with the instance) or of a
    // template root (none).
    Asset* prefabbase = nullptr;
    // The index of the entity's record among its siblings in the scene file it was read from.
    int scenerecord = 0;
    std::list<NavTile*> navigationtiles;
    int lastdrawn = -1;
    bool renderable = false;
    int renderablecount = 0;
    // Controllers following this entity, not owned; each takes itself off when it stops.
    std::list<CharacterController*> followers;
    // Joints attached to this entity, not owned; they die with it.
    std::list<Joint*> joints;
    // The shape last given with the one-argument SetShape; one reference held.
    Shape* shape = nullptr;
    float charactercontrollerangle = 0;
    int lightcount = 0;
    // Linked lights, not owned; each lists this entity back among its lit entities.
    std::list<Light*> lights;
    // This entity's place on each linked light's list of lit entities: a light reaching over
    // thousands of moving entities would otherwise be searched once for each of them.
    std::vector<std::pair<Light*, std::list<Entity*>::iterator>> lightlinks;
    bool lightsneedsort = true;
    std::map<std::string, std::string> keys;
    std::vector<std::vector<float>> animations;
    std::vector<int> animationlengths;
    // Indexed by bone number and filled by the bones; holds no references.
    std::vector<Bone*> bones;
    bool skeletonroot = false;
    // Part of a model hierarchy below its skeleton root.
    bool limb = false;
    // The child GetChild found last and its index, or an index of -1: walks by index go on from
    // there. A child put in front moves it one on; any removal or reordering drops it.
    ListPosition childcursor;
    int childcursorindex = -1;

protected:
    Entity();

    friend class World;

private:
    // The recursive box of the entity and of every stale one below it.
    void UpdateRecursiveAABB();
    // Destruction steps that must run while the derived parts still exist.
    void BeginDestruction();
    // Ends and releases the character controller, if any.
    void ReleaseCharacterController();
    void InterpolateCharacterPose(float t);
    // The local scale times the parent's present one, for a pose the body gives in world space.
    Vec3 ScaleInWorld() const;
    // The local scale with a mirroring parent's mirror on x: the scale whose mirrors the body's
    // pose and collision carry, as the rows of the entity's matrix mirror.
    Vec3 BodyScale() const;
    // The turn a body is given with the entity's matrix: the one the library's pose of it holds.
    Quat BodyTurn() const;
    // Whether the body holds its mirror on other axes than BodyScale now puts it on.
    bool BodyMirrorMoved() const;
    // Whether the body's scale is negative on two axes: that only turns the body, and the
    // library takes the rows as they stand for its pose, signs and all.
    bool ScaleTurnsBody() const;
    // The global rows with the mirrors of the body's scale turned back, which hold a rotation.
    Mat4 UnmirroredRows() const;
    // The turn the global rotation reads: that of the unmirrored rows.
    Quat GlobalQuaternion() const;
    // Tells the character controller where the entity now stands.
    void FollowWithController();
    // Bounds, octree place and navigation tiles after the body's shape changed.
    void ShapeChanged();
    // The body's shape, or the character controller's, in the physics debug colours.
    void DrawPhysicsShape(Camera* camera);
    void DeleteNow();
    void ReleaseSoundSources();

    // The source entity an enclosing CopyKids is copying, until its own CopyKids begins.
    static Entity* copyingkid;
    // A copy CopyKids is placing whose subtree the enclosing copy works out again: SetParent
    // leaves that subtree's matrices alone.
    static Entity* subtreeworkedoutlater;
};

}  // namespace engine
