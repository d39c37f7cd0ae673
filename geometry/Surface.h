#pragma once

#include "core/Object.h"
#include "geometry/Vertex.h"
#include "math/AABB.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

#include <list>
#include <vector>

namespace engine {

class Batch;
class Entity;
class GraphicsDriver;
class IndiceArray;
class Material;
class PickInfo;
class Shape;
class Stream;
class Texture;
class VertexArray;

// One mesh with one material: attribute arrays that appear only once a vertex needs a value
// other than the default, an index array that widens to 32 bits past vertex 65535, a box and a
// cached collision shape. The back end supplies Copy and Draw.
class Surface : public Object {
public:
    static constexpr int SurfaceClass = 12;

    // Attribute numbers shared with the shaders' vertex inputs.
    static constexpr int PositionAttribute = 0;
    static constexpr int NormalAttribute = 1;
    static constexpr int TexCoords0Attribute = 2;
    static constexpr int TexCoords1Attribute = 3;
    static constexpr int ColorAttribute = 5;
    static constexpr int BinormalAttribute = 6;
    static constexpr int TangentAttribute = 7;
    static constexpr int BoneWeightsAttribute = 8;
    static constexpr int BoneIndicesAttribute = 9;

    // Draw modes.
    static constexpr int Triangles = 1;
    static constexpr int Lines = 2;
    static constexpr int Points = 3;
    static constexpr int Quads = 4;

    static Surface* Create();
    // Throws std::bad_alloc when this many vertices and indices are more than a surface's
    // arrays hold. The counts are floating point: products of segment counts can leave 64 bits.
    static void CheckCapacity(double vertices, double indices);
    // A colour value as a colour byte holds it: truncated toward zero, then its low 8 bits.
    // NaN and values past the int range give 0, the low byte of the smallest int.
    static unsigned char ColorLowByte(float value);

    ~Surface() override;
    int GetClass() override;
    std::string GetClassName() override;

    virtual AABB GetAABB();
    virtual Material* GetMaterial();
    // Appends this surface's vertices, carried through m, and its indices to dst.
    virtual void Add(Surface* dst, const Mat4& m);
    virtual void CopyTo(Surface* dst);
    virtual int CountPrimitives();
    virtual int GetVerticesPerPrimitive();
    virtual Vec3 GetVertexBinormal(int i);
    virtual Vec3 GetVertexTangent(int i);
    // A static triangle-mesh shape of this surface, owned by the caller; NULL without a
    // physics driver, outside triangle mode or without triangles.
    virtual Shape* BuildShape();
    // p0 and p1 in the surface's own space; fills the pick's position and normal.
    virtual bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, const Vec3& radius = Vec3(),
                      bool closest = false);
    virtual void Update(bool force = false);
    virtual void FlipNormals();
    virtual void ReleaseArrays();
    virtual void SetMaterial(Material* material);
    virtual int CountVertices();
    virtual void UploadArrays();
    virtual void MarkArraysModified();
    virtual void UpdateAABB();
    virtual Surface* Copy() = 0;
    virtual int CountTriangles();
    virtual int CountIndices();
    virtual void UpdateNormals(bool mode = false, float distance = 0.01f, float angle = 180);
    virtual int AddTriangle(int a, int b, int c);
    virtual int AddIndice(int vertex);
    virtual int AddVertex(const Vec3& position, const Vec3& normal = Vec3(),
                          const Vec2& texcoords0 = Vec2(), const Vec2& texcoords1 = Vec2(),
                          const Vec4& color = Vec4(1, 1, 1, 1));
    virtual int AddVertex(float x, float y, float z, float nx = 0, float ny = 0, float nz = 0,
                          float tu0 = 0, float tv0 = 0, float tu1 = 0, float tv1 = 0,
                          float r = 1, float g = 1, float b = 1, float a = 1);
    virtual void SetVertexPosition(int i, const Vec3& position);
    virtual void SetVertexPosition(int i, float x, float y, float z);
    virtual void SetVertexNormal(int i, const Vec3& normal);
    virtual void SetVertexNormal(int i, float x, float y, float z);
    virtual void SetVertexTexCoords(int i, float u, float v, int set = 0);
    virtual void SetVertexTexCoords(int i, const Vec2& coords, int set = 0);
    virtual void SetVertexColor(int i, float r, float g, float b, float a);
    virtual void SetVertexColor(int i, const Vec4& color);
    virtual void SetVertexTangent(int i, const Vec3& tangent);
    virtual void SetVertexTangent(int i, float x, float y, float z);
    virtual void SetVertexBinormal(int i, const Vec3& binormal);
    virtual void SetVertexBinormal(int i, float x, float y, float z);
    virtual Vec3 GetVertexPosition(int i);
    virtual Vec3 GetVertexNormal(int i);
    virtual Vec2 GetVertexTexCoords(int i, int set = 0);
    virtual Vec4 GetVertexColor(int i);
    virtual bool UpdateTangentsAndBinormals();
    virtual void GeometryChanged();
    virtual int GetTriangleVertex(int triangle, int corner);
    virtual Vec3 GetTriangleNormal(int triangle);
    virtual int GetIndice(int i);
    virtual void Enable(int mode = 0);
    virtual void Draw() = 0;
    virtual void Disable();
    virtual Surface* Derive();
    virtual void UnweldVertices();
    virtual void SetTriangleVertex(int triangle, int corner, int vertex);
    virtual void SetIndice(int i, int vertex);
    virtual void WeldVertices(float tolerance);
    virtual void MapTexCoords(int mode, const Mat4& m, float scaleu, float scalev, int set);
    virtual void Transform(const Mat4& m);
    virtual void ExpandIndices();
    virtual int GetVertexBoneIndex(int i, int slot);
    virtual float GetVertexBoneWeight(int i, int slot);
    virtual void SetVertexBoneWeight(int i, int slot, float weight);
    virtual void SetVertexBoneIndex(int i, int slot, int bone);
    virtual void Translate(float x, float y, float z);
    virtual void Rotate(float pitch, float yaw, float roll);
    virtual void Scale(float x, float y, float z);
    // Poses the skinned position and normal arrays by the bones of the skeleton root, in the
    // root's space; the drawing then uses them in place of the bind pose.
    virtual void Skin(Entity* root);
    // The serialised object stream: the vertex arrays, then the index flag and indices.
    void Write(Stream* stream) override;
    void Read(Stream* stream) override;

    // The tolerant vertex order of welding: within the weld tolerance every attribute matches.
    struct VertexLess {
        bool operator()(const Vertex& a, const Vertex& b) const;
    };
    // Positions closer than the smoothing distance are one key.
    struct PositionLess {
        bool operator()(const Vec3& a, const Vec3& b) const;
    };

    // Every surface alive, in construction order.
    static const std::list<Surface*>& LiveSurfaces();

    Shape* shape = nullptr;
    bool boundschanged = false;
    GraphicsDriver* graphicsdriver = nullptr;
    Material* material = nullptr;
    int drawmode = Triangles;
    Texture* lightmap = nullptr;
    VertexArray* positions = nullptr;
    VertexArray* normals = nullptr;
    VertexArray* texcoords[2] = {nullptr, nullptr};
    VertexArray* colors = nullptr;
    VertexArray* binormals = nullptr;
    VertexArray* tangents = nullptr;
    VertexArray* boneweights = nullptr;
    VertexArray* boneindices = nullptr;
    VertexArray* skinnedpositions = nullptr;
    VertexArray* skinnednormals = nullptr;
    IndiceArray* indices = nullptr;
    AABB aabb;
    bool boundsstale = false;
    bool tangentsstale = false;
    int bytesperindex = 2;
    // Collects this surface's instances in a camera pass; made by the back end, owned.
    Batch* batch = nullptr;
    // How many of the references are held by models listing this surface: a script handed it
    // by a model holds none of those, and may not give one back.
    int ownerreferences = 0;

protected:
    Surface();

private:
    // Creates an optional array sized for every current vertex, each element filled with fill.
    VertexArray* MakeArray(int attribute, int type, int components, const void* fill,
                           bool currentdriver = false);
    // Grows an existing array to hold count elements, new ones filled with fill.
    void GrowArray(VertexArray* array, int count, const void* fill);
    void StoreFloats(VertexArray* array, int i, const float* values, int count);
    Vec3 ReadVec3(VertexArray* array, int i);
    void ReleaseShape();
    // Deletes every vertex array; the index array stays.
    void DeleteVertexArrays();
    // Replaces a 16-bit index array by a 32-bit one holding the same indices.
    void WidenIndices();
    // Vertex i's position p starts (i = 0) or widens the box.
    void GrowBox(int i, const Vec3& p);
    // Swaps the second and third corners of every whole triangle from index first on: a
    // mirroring matrix turns the winding, and the fronts must still face out.
    void TurnTriangles(int first);
    // The record of vertex v with every attribute the merge and split operations carry.
    Vertex ReadVertex(int v);
    // Rebuilds every vertex array from the records, bone data included.
    void RebuildVertices(const std::vector<Vertex>& vertices);

    std::list<Surface*>::iterator liveposition;
};

}  // namespace engine
