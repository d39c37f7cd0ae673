#pragma once

#include "scene/Entity.h"

#include <list>
#include <utility>
#include <vector>

namespace engine {

class Asset;
class Surface;
class Texture;

// The entity that draws meshes: an ordered list of surfaces, each holding one reference.
// Instances share surfaces; copies duplicate them. The back end supplies the draw.
class Model : public Entity {
public:
    static constexpr int ModelClass = 2;

    static Model* Create(Entity* parent = nullptr);
    // An instance of the model file at the path, read once per path while an instance lives;
    // NULL, with a line, when it cannot be read or holds no model.
    static Model* Load(const std::string& path, int flags = 0);
    // A model read from an open stream, not cached; NULL when it cannot be read.
    static Model* Load(Stream* stream, int flags = 0);
    static Model* Box(Entity* parent = nullptr);
    static Model* Box(float size, Entity* parent = nullptr);
    static Model* Box(float width, float height, float depth, Entity* parent = nullptr);
    // NULL for fewer than three segments.
    static Model* Cone(int segments = 16, Entity* parent = nullptr);
    // NULL for fewer than three segments.
    static Model* Cylinder(int segments = 16, Entity* parent = nullptr);
    // NULL for fewer than two segments.
    static Model* Sphere(int segments = 16, Entity* parent = nullptr);

    ~Model() override;
    int GetClass() override;
    std::string GetClassName() override;

    void Collapse(Entity* target) override;
    bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius = 0, bool closest = false,
              bool recursive = false, int collisiontype = 0) override;
    void UpdateAABB(int flags) override;
    Entity* Copy(bool recursive = true) override;
    Entity* Instance(bool recursive = true) override;
    void SetMaterial(Material* material, bool recursive = false) override;
    void Write(Stream* stream) override;
    void Read(Stream* stream) override;

    virtual void FlipNormals();
    virtual int CountSurfaces();
    virtual Surface* GetSurface(int index);
    virtual void CopyModelTo(Model* target, bool duplicate);
    // The first surface with exactly this material and lightmap.
    virtual Surface* FindSurface(Material* material, Texture* lightmap);
    virtual void BuildPolyMeshShape();
    virtual void TranslateSurfaces(float x, float y, float z);
    virtual void RotateSurfaces(float pitch, float yaw, float roll);
    virtual void ScaleSurfaces(float x, float y, float z);

    // A new empty surface owned by the model; NULL, with a line, without a graphics driver.
    Surface* AddSurface();

    // The model file this model was instanced from; one reference held.
    Asset* factory = nullptr;
    std::vector<Surface*> surfaces;

protected:
    Model();

private:
    // A new model with one empty surface: the start of every primitive builder.
    static std::pair<Model*, Surface*> StartPrimitive(Entity* parent);
    // Sets the model's boxes from its one surface, as every primitive builder ends.
    void FinishPrimitive();

    std::list<Model*>::iterator worldposition;
    bool inworldlist = false;
};

}  // namespace engine
