/*
 * Keeps one mesh's vertex attributes in byte banks held by vertex arrays from the graphics driver.
 * The positions array sets the vertex count, and every other array is grown to match it; an
 * optional array is made only when a vertex first needs a non-default value, and earlier vertices
 * get the default. Geometry edits set the boundsstale and tangentsstale flags and drop the cached
 * physics shape. Update recomputes what is stale and rebuilds the shape; Pick builds it on demand.
 * Each surface joins a process-wide list when constructed and leaves it when destroyed.
 */
#include "geometry/Surface.h"

#include "core/Bank.h"
#include "core/Debug.h"
#include "core/ObjectHold.h"
#include "graphics/Batch.h"
#include "graphics/GraphicsDriver.h"
#include "graphics/IndiceArray.h"
#include "graphics/Material.h"
#include "graphics/Texture.h"
#include "graphics/VertexArray.h"
#include "math/Math.h"
#include "math/Transform.h"
#include "physics/PhysicsDriver.h"
#include "physics/Shape.h"
#include "scene/PickInfo.h"

#include <climits>
#include <cmath>
#include <new>
#include <vector>

namespace engine {

namespace {

// i * width + within: the byte offset of a vertex's field, or the index of a triangle's corner.
// A result so far out that it leaves int gives -1, which the bank reports as an illegal offset,
// rather than wrapping round to some other vertex's bytes.
int Offset(int i, int width, int within = 0) {
    // The product is taken in long long so it cannot wrap: i = 200,000,000 with width 12 gives
    // 2,400,000,000, past INT_MAX, so the result is -1.
    const long long offset = static_cast<long long>(i) * width + within;
    return offset >= 0 && offset <= INT_MAX ? static_cast<int>(offset) : -1;
}

// The bytes of count elements of this width. A bank holds at most INT_MAX bytes: a surface that
// would need more has run out of memory, as if the allocation had failed.
int BankSize(long long count, int width) {
    // count is long long, so callers can pass n + 1LL without int overflow. For example,
    // 178,956,971 elements of 12 bytes need 2,147,483,652 bytes, which throws.
    const long long size = count * width;
    if (size > INT_MAX) throw std::bad_alloc();
    return static_cast<int>(size);
}

// Reaching the list through a function means it exists before the first Surface is built, whatever
// the order of static initialisation in other files.
std::list<Surface*>& Live() {
    static auto* surfaces = new std::list<Surface*>;  // lives until the process ends
    return *surfaces;
}

// Used as the fill for 2-float elements too; GrowArray copies only the element's stride, so 8 of
// its 12 bytes are read.
constexpr float zero3[3] = {0, 0, 0};
// Colours keep r, g and b inverted so that zero bytes read as white.
constexpr unsigned char opaquewhite[4] = {0, 0, 0, 255};
constexpr unsigned char zero4[4] = {0, 0, 0, 0};

// A 3-component Float array gives 12 bytes an element; a 4-component UnsignedByte array gives 4.
int ElementSize(VertexArray* array) {
    return array->components * (array->type == VertexArray::Float ? 4 : 1);
}

// Rounded and clamped; NaN stays NaN, as the clamp lets it through.
float ColorLevel(float c) { return Math::Clamp(Math::Round(255 * c), 0, 255); }

}  // namespace

// Arrays made later by MakeArray come from this driver unless currentdriver is asked for, so a
// surface keeps the driver it was made under.
Surface::Surface() : graphicsdriver(GraphicsDriver::GetCurrent()) {
    classid = SurfaceClass;
    Live().push_back(this);
    // The stored iterator lets the destructor erase this entry directly; std::list iterators stay
    // valid while other surfaces come and go.
    liveposition = std::prev(Live().end());
}

Surface::~Surface() {
    // Detaches pick records first, then frees the batch, then releases the arrays, lightmap and
    // shape, and finally drops the material hold.
    PickInfo::Forget(this);
    delete batch;
    ReleaseArrays();
    SetMaterial(nullptr);
    Live().erase(liveposition);
}

// Returns null when no driver is current; the concrete surface type comes from the driver.
Surface* Surface::Create() {
    GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    return driver ? driver->CreateSurface() : nullptr;
}

const std::list<Surface*>& Surface::LiveSurfaces() { return Live(); }

// Doubles cannot overflow here: 200,000,000 vertices need 2.4e9 bytes at 12 each, which is more
// than INT_MAX, so the call throws.
void Surface::CheckCapacity(double vertices, double indices) {
    // The widest vertex element is 12 bytes, an index at most 4.
    if (vertices * 12 > INT_MAX || indices * 4 > INT_MAX) throw std::bad_alloc();
}

// For example, 300.7 truncates to 300, whose low byte is 44, and -1 becomes 255.
unsigned char Surface::ColorLowByte(float value) {
    // A conversion to int past its range is undefined; the comparisons are false for NaN.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<unsigned char>(static_cast<int>(value));
}

int Surface::GetClass() { return SurfaceClass; }

std::string Surface::GetClassName() { return "Surface"; }

AABB Surface::GetAABB() { return aabb; }

Material* Surface::GetMaterial() { return material; }

void Surface::SetMaterial(Material* m) {
    // Without this check, setting the current material again would release the only hold before
    // taking a new one.
    if (m == material) return;
    ReleaseAsOwner(material);
    material = m;
    HoldAsOwner(material);
}

// --- counting ---

int Surface::CountVertices() { return positions ? positions->data->GetSize() / 12 : 0; }

int Surface::CountIndices() {
    // The width check keeps the division from being by zero.
    if (!indices || bytesperindex <= 0) return 0;
    return indices->data->GetSize() / bytesperindex;
}

// Only whole triangles count: 7 indices give 2, and the trailing index is ignored.
int Surface::CountTriangles() { return drawmode == Triangles ? CountIndices() / 3 : 0; }

int Surface::GetVerticesPerPrimitive() {
    switch (drawmode) {
        case Triangles: return 3;
        case Lines: return 2;
        case Points: return 1;
        case Quads: return 4;
        default: return 0;
    }
}

int Surface::CountPrimitives() {
    int per = GetVerticesPerPrimitive();
    // An unknown draw mode has 0 vertices a primitive and therefore 0 primitives.
    return per == 0 ? 0 : CountIndices() / per;
}

// --- arrays ---

VertexArray* Surface::MakeArray(int attribute, int type, int components, const void* fill,
                                bool currentdriver) {
    // The bone setters pass true, so their arrays come from the driver current at that call.
    GraphicsDriver* driver = currentdriver ? GraphicsDriver::GetCurrent() : graphicsdriver;
    VertexArray* array = driver->CreateVertexArray(attribute, type, components);
    // The new array gets one element for every existing vertex, so it matches the positions at
    // once.
    GrowArray(array, CountVertices(), fill);
    return array;
}

// Existing elements keep their bytes and only the new ones are filled. With stride 12 and 36 bytes
// held, old is 3; a count of 5 fills bytes 36 and 48. A smaller count shrinks the bank and fills
// nothing.
void Surface::GrowArray(VertexArray* array, int count, const void* fill) {
    int stride = ElementSize(array);
    int old = array->data->GetSize() / stride;
    array->data->Resize(BankSize(count, stride));
    // n * stride cannot overflow: BankSize has already checked count * stride.
    for (int n = old; n < count; ++n) array->data->Poke(n * stride, fill, stride);
    array->MarkModified();
}

void Surface::StoreFloats(VertexArray* array, int i, const float* values, int count) {
    // The element width is count * 4 bytes, so z of a 3-float element sits at Offset(i, 12, 8).
    for (int k = 0; k < count; ++k) array->data->PokeFloat(Offset(i, count * 4, k * 4), values[k]);
    array->MarkModified();
}

Vec3 Surface::ReadVec3(VertexArray* array, int i) {
    // A missing array reads as the zero vector.
    if (!array) return Vec3(0, 0, 0);
    Bank* bank = array->data;
    return Vec3(bank->PeekFloat(Offset(i, 12)), bank->PeekFloat(Offset(i, 12, 4)),
                bank->PeekFloat(Offset(i, 12, 8)));
}

void Surface::ReleaseShape() {
    // The shape is only dropped here; Pick or Update builds a new one when it is needed.
    if (shape) {
        shape->Release();
        shape = nullptr;
    }
}

void Surface::DeleteVertexArrays() {
    // The loop walks the members' addresses so that each pointer can be set to null after its
    // array is deleted.
    for (VertexArray** array : {&positions, &normals, &texcoords[0], &texcoords[1], &colors,
                                &binormals, &tangents, &boneweights, &boneindices,
                                &skinnedpositions, &skinnednormals}) {
        delete *array;
        *array = nullptr;
    }
}

void Surface::ReleaseArrays() {
    // The lightmap is released rather than deleted, and the index array and shape are freed after
    // the vertex arrays.
    if (lightmap) {
        lightmap->Release();
        lightmap = nullptr;
    }
    DeleteVertexArrays();
    delete indices;
    indices = nullptr;
    ReleaseShape();
}

void Surface::UploadArrays() {
    for (VertexArray* array : {positions, normals, texcoords[0], texcoords[1], colors, binormals, tangents}) {
        if (array) array->Upload();
    }
    if (indices) indices->Upload();
}

void Surface::MarkArraysModified() {
    for (VertexArray* array : {positions, normals, texcoords[0], texcoords[1], colors, binormals,
                               tangents, boneweights, boneindices}) {
        if (array) array->MarkModified();
    }
    if (indices) indices->MarkModified();
}

// --- adding geometry ---

int Surface::AddVertex(const Vec3& p, const Vec3& n, const Vec2& t0, const Vec2& t1, const Vec4& c) {
    return AddVertex(p.x, p.y, p.z, n.x, n.y, n.z, t0.x, t0.y, t1.x, t1.y, c.x, c.y, c.z, c.w);
}

int Surface::AddVertex(float x, float y, float z, float nx, float ny, float nz, float tu0,
                       float tv0, float tu1, float tv1, float r, float g, float b, float a) {
    // n is the number of the new vertex, and AddVertex returns it.
    int n = CountVertices();
    // Every array holds at most 12 bytes a vertex: the positions fail first, before any change.
    const int positionbytes = BankSize(n + 1LL, 12);
    MarkArraysModified();
    boundschanged = true;

    // The positions array is made on the first vertex, always from the surface's own driver.
    if (!positions) positions = graphicsdriver->CreateVertexArray(PositionAttribute, VertexArray::Float, 3);
    // Once the positions hold n + 1 elements, CountVertices returns n + 1. MakeArray below
    // therefore creates optional arrays already long enough.
    positions->data->Resize(positionbytes);
    const float position[3] = {x, y, z};
    StoreFloats(positions, n, position, 3);

    // The box is marked stale only for the first vertex or a point outside it: with a box from 0
    // to 1, a point at 0.5 leaves boundsstale as it was.
    if (n == 0 || x < aabb.min.x || x > aabb.max.x || y < aabb.min.y || y > aabb.max.y ||
        z < aabb.min.z || z > aabb.max.z) {
        boundsstale = true;
    }
    tangentsstale = true;

    // These arrays take no value from this call, so the new vertex gets zeros in them.
    if (binormals) GrowArray(binormals, n + 1, zero3);
    if (tangents) GrowArray(tangents, n + 1, zero3);
    if (boneindices) GrowArray(boneindices, n + 1, zero4);
    if (boneweights) GrowArray(boneweights, n + 1, zero4);

    // A non-zero normal makes the array, with zeros for every earlier vertex. An existing array
    // always takes the new normal, even a zero one.
    if (nx != 0 || ny != 0 || nz != 0 || normals) {
        if (!normals) normals = MakeArray(NormalAttribute, VertexArray::Float, 3, zero3);
        GrowArray(normals, n + 1, zero3);
        const float normal[3] = {nx, ny, nz};
        StoreFloats(normals, n, normal, 3);
    }
    // The skinned arrays are drawn in place of the positions and normals: until the next
    // skinning the new vertex stands there in its bind pose.
    if (skinnedpositions) {
        GrowArray(skinnedpositions, n + 1, zero3);
        StoreFloats(skinnedpositions, n, position, 3);
    }
    if (skinnednormals) {
        const float normal[3] = {nx, ny, nz};
        GrowArray(skinnednormals, n + 1, zero3);
        StoreFloats(skinnednormals, n, normal, 3);
    }
    // Both coordinate sets follow the same rule, using attribute 2 for set 0 and 3 for set 1.
    const float coords[2][2] = {{tu0, tv0}, {tu1, tv1}};
    for (int set = 0; set < 2; ++set) {
        if (coords[set][0] != 0 || coords[set][1] != 0 || texcoords[set]) {
            if (!texcoords[set]) {
                texcoords[set] = MakeArray(TexCoords0Attribute + set, VertexArray::Float, 2, zero3);
            }
            GrowArray(texcoords[set], n + 1, zero3);
            StoreFloats(texcoords[set], n, coords[set], 2);
        }
    }
    // Opaque white needs no array; once the array exists, every vertex stores its colour.
    if (r != 1 || g != 1 || b != 1 || a != 1 || colors) {
        if (!colors) colors = MakeArray(ColorAttribute, VertexArray::UnsignedByte, 4, opaquewhite);
        GrowArray(colors, n + 1, opaquewhite);
        // r = 0.2 gives level 51, and 255 - 51 = 204 is stored; GetVertexColor reads back 1 -
        // 204/255 = 0.2.
        const unsigned char bytes[4] = {
            ColorLowByte(255 - ColorLevel(r)), ColorLowByte(255 - ColorLevel(g)),
            ColorLowByte(255 - ColorLevel(b)), ColorLowByte(ColorLevel(a))};
        colors->data->Poke(n * 4, bytes, 4);
    }
    // The cached shape no longer matches the vertices, so it is dropped.
    ReleaseShape();
    return n;
}

int Surface::AddIndice(int vertex) {
    // The vertex must already exist: valid numbers run from 0 to CountVertices() - 1.
    if (vertex < 0 || vertex > CountVertices() - 1) Debug::Error("Invalid vertex indice.");
    int n = CountIndices();
    // A surface starts with 2-byte indices.
    if (!indices) indices = graphicsdriver->CreateIndiceArray(1, 4);
    indices->MarkModified();
    // Widening happens before the resize, so the bank grows by the new width. Vertex 70,000 on a
    // 2-byte array turns it into 4 bytes an index, and then resizes it to (n + 1) * 4 bytes.
    if (vertex > 65535 && bytesperindex == 2) WidenIndices();
    indices->data->Resize(BankSize(n + 1LL, bytesperindex));
    if (bytesperindex == 2) {
        // 40,000 is stored as the short -25,536; GetIndice reads it back as an unsigned short,
        // giving 40,000.
        indices->data->PokeShort(n * 2, static_cast<short>(vertex & 0xFFFF));
    } else if (bytesperindex == 4) {
        indices->data->PokeInt(n * 4, vertex);
    }
    ReleaseShape();
    return n;
}

void Surface::WidenIndices() {
    int n = CountIndices();
    Bank* wide = Bank::Create(BankSize(n, 4));
    // Every index is read through GetIndice while bytesperindex is still 2. Changing the width
    // first would read the old bank as 4-byte values.
    for (int i = 0; i < n; ++i) wide->PokeInt(i * 4, GetIndice(i));
    bytesperindex = 4;
    delete indices;
    indices = graphicsdriver->CreateIndiceArray(4, 5125);
    // The new array's own bank is released and replaced by the widened copy.
    indices->data->Release();
    indices->data = wide;
    indices->MarkModified();
}

int Surface::AddTriangle(int a, int b, int c) {
    // Each corner goes through AddIndice, so a large vertex number can widen the array partway
    // through a triangle.
    AddIndice(a);
    AddIndice(b);
    AddIndice(c);
    // Outside triangle mode CountTriangles is 0, so this returns -1.
    return CountTriangles() - 1;
}

// --- index access ---

int Surface::GetIndice(int i) {
    if (!indices) return 0;
    // Read back as unsigned, so 2-byte indices cover 0 to 65535.
    if (bytesperindex == 2) return static_cast<unsigned short>(indices->data->PeekShort(Offset(i, 2)));
    if (bytesperindex == 4) return indices->data->PeekInt(Offset(i, 4));
    Debug::Error("Invalid bytes per indice value.");
}

void Surface::SetIndice(int i, int vertex) {
    if (!indices) Debug::Error("Indice array does not exist.");
    if (bytesperindex != 2 && bytesperindex != 4) Debug::Error("Invalid bytes per indice value.");
    // Widen as AddIndice does rather than keep only the low 16 bits of a large vertex number.
    if (vertex > 65535 && bytesperindex == 2) WidenIndices();
    indices->MarkModified();
    if (bytesperindex == 2) {
        indices->data->PokeShort(Offset(i, 2), static_cast<short>(vertex & 0xFFFF));
    } else {
        indices->data->PokeInt(Offset(i, 4), vertex);
    }
    ReleaseShape();
}

// triangle * 3 + corner: triangle 4, corner 2 is index 14.
int Surface::GetTriangleVertex(int triangle, int corner) { return GetIndice(Offset(triangle, 3, corner)); }

void Surface::SetTriangleVertex(int triangle, int corner, int vertex) {
    SetIndice(Offset(triangle, 3, corner), vertex);
}

// --- vertex attributes ---

Vec3 Surface::GetVertexPosition(int i) {
    if (!positions) Debug::Error("Illegal bank offset.");
    return ReadVec3(positions, i);
}

void Surface::SetVertexPosition(int i, const Vec3& p) { SetVertexPosition(i, p.x, p.y, p.z); }

// Unlike AddVertex, this always marks the box stale, because a moved vertex can shrink it as well
// as grow it.
void Surface::SetVertexPosition(int i, float x, float y, float z) {
    if (!positions) Debug::Error("Illegal bank offset.");
    boundschanged = true;
    boundsstale = true;
    tangentsstale = true;
    const float values[3] = {x, y, z};
    StoreFloats(positions, i, values, 3);
    ReleaseShape();
}

Vec3 Surface::GetVertexNormal(int i) { return ReadVec3(normals, i); }

void Surface::SetVertexNormal(int i, const Vec3& n) { SetVertexNormal(i, n.x, n.y, n.z); }

void Surface::SetVertexNormal(int i, float x, float y, float z) {
    // A missing array already reads as zero, so a zero normal is dropped. The colour, coordinate,
    // binormal and tangent setters follow the same rule for their own defaults.
    if (!normals) {
        if (x == 0 && y == 0 && z == 0) return;
        normals = MakeArray(NormalAttribute, VertexArray::Float, 3, zero3);
    }
    const float values[3] = {x, y, z};
    StoreFloats(normals, i, values, 3);
}

Vec2 Surface::GetVertexTexCoords(int i, int set) {
    // Only the low bit picks the set: an even set reads set 0 and an odd set reads set 1.
    VertexArray* array = texcoords[set & 1];
    if (!array) return Vec2(0, 0);
    return Vec2(array->data->PeekFloat(Offset(i, 8)), array->data->PeekFloat(Offset(i, 8, 4)));
}

void Surface::SetVertexTexCoords(int i, const Vec2& t, int set) { SetVertexTexCoords(i, t.x, t.y, set); }

void Surface::SetVertexTexCoords(int i, float u, float v, int set) {
    if (set != 0 && set != 1) Debug::Error("Invalid texture coordinate set.");
    // Set even when nothing is stored, since the tangents depend on these coordinates.
    tangentsstale = true;
    if (!texcoords[set]) {
        if (u == 0 && v == 0) return;
        texcoords[set] = MakeArray(TexCoords0Attribute + set, VertexArray::Float, 2, zero3);
    }
    const float values[2] = {u, v};
    StoreFloats(texcoords[set], i, values, 2);
}

Vec4 Surface::GetVertexColor(int i) {
    if (!colors) return Vec4(1, 1, 1, 1);
    Bank* bank = colors->data;
    // The RGB bytes are stored inverted; alpha is not.
    return Vec4(1 - bank->PeekByte(Offset(i, 4)) / 255.0f, 1 - bank->PeekByte(Offset(i, 4, 1)) / 255.0f,
                1 - bank->PeekByte(Offset(i, 4, 2)) / 255.0f, bank->PeekByte(Offset(i, 4, 3)) / 255.0f);
}

void Surface::SetVertexColor(int i, const Vec4& c) { SetVertexColor(i, c.x, c.y, c.z, c.w); }

void Surface::SetVertexColor(int i, float r, float g, float b, float a) {
    if (!colors) {
        if (r == 1 && g == 1 && b == 1 && a == 1) return;
        colors = MakeArray(ColorAttribute, VertexArray::UnsignedByte, 4, opaquewhite);
    }
    // Truncated and wrapped to a byte, unlike AddVertex, which rounds and clamps.
    const unsigned char bytes[4] = {ColorLowByte(255 - 255 * r), ColorLowByte(255 - 255 * g),
                                    ColorLowByte(255 - 255 * b), ColorLowByte(255 * a)};
    // Offset is used here because i comes from the caller and may be out of range.
    colors->data->Poke(Offset(i, 4), bytes, 4);
    colors->MarkModified();
}

Vec3 Surface::GetVertexBinormal(int i) { return ReadVec3(binormals, i); }

Vec3 Surface::GetVertexTangent(int i) { return ReadVec3(tangents, i); }

void Surface::SetVertexBinormal(int i, const Vec3& v) {
    if (!binormals) {
        if (v.x == 0 && v.y == 0 && v.z == 0) return;
        binormals = MakeArray(BinormalAttribute, VertexArray::Float, 3, zero3);
    }
    const float values[3] = {v.x, v.y, v.z};
    StoreFloats(binormals, i, values, 3);
}

void Surface::SetVertexTangent(int i, const Vec3& v) {
    if (!tangents) {
        if (v.x == 0 && v.y == 0 && v.z == 0) return;
        tangents = MakeArray(TangentAttribute, VertexArray::Float, 3, zero3);
    }
    const float values[3] = {v.x, v.y, v.z};
    StoreFloats(tangents, i, values, 3);
}

void Surface::SetVertexTangent(int i, float x, float y, float z) { SetVertexTangent(i, Vec3(x, y, z)); }

void Surface::SetVertexBinormal(int i, float x, float y, float z) { SetVertexBinormal(i, Vec3(x, y, z)); }

int Surface::GetVertexBoneIndex(int i, int slot) {
    if (slot < 0 || slot > 3) Debug::Error("Invalid bone slot.");
    return boneindices ? boneindices->data->PeekByte(Offset(i, 4, slot)) : 0;
}

float Surface::GetVertexBoneWeight(int i, int slot) {
    if (slot < 0 || slot > 3) Debug::Error("Invalid bone slot.");
    return boneweights ? boneweights->data->PeekByte(Offset(i, 4, slot)) / 255.0f : 0.0f;
}

void Surface::SetVertexBoneIndex(int i, int slot, int bone) {
    Debug::Assert(i < CountVertices());
    if (slot < 0 || slot > 3) Debug::Error("Invalid bone slot.");
    if (!boneindices) {
        // Unlike the other optional arrays, bone arrays come from the driver current now, not the
        // surface's own.
        boneindices = MakeArray(BoneIndicesAttribute, VertexArray::UnsignedByte, 4, zero4, true);
    }
    // Clamped rather than wrapped: bone 300 stores 255 and -4 stores 0.
    boneindices->data->PokeByte(Offset(i, 4, slot), static_cast<unsigned char>(bone < 0 ? 0 : bone > 255 ? 255 : bone));
    boneindices->MarkModified();
}

void Surface::SetVertexBoneWeight(int i, int slot, float weight) {
    Debug::Assert(i < CountVertices());
    if (slot < 0 || slot > 3) Debug::Error("Invalid bone slot.");
    // A weight of zero or less writes nothing, so no array is made for it.
    if (weight <= 0) return;
    if (!boneweights) {
        boneweights = MakeArray(BoneWeightsAttribute, VertexArray::UnsignedByte, 4, zero4, true);
    }
    // Weight 0.2 stores 51, and GetVertexBoneWeight reads back 51/255. Any weight above 1 stores
    // 255.
    boneweights->data->PokeByte(Offset(i, 4, slot), ColorLowByte(ColorLevel(weight)));
    boneweights->MarkModified();
}

// --- bounds and state ---

void Surface::UpdateAABB() {
    // A full rescan, so the box can shrink as well as grow.
    int count = CountVertices();
    for (int i = 0; i < count; ++i) {
        GrowBox(i, GetVertexPosition(i));
    }
    aabb.Update();
    boundschanged = false;
    boundsstale = false;
}

void Surface::GrowBox(int i, const Vec3& p) {
    if (i == 0) {
        aabb.min = p;
        aabb.max = p;
    } else {
        aabb.min = Math::Min(aabb.min, p);
        aabb.max = Math::Max(aabb.max, p);
    }
}

void Surface::Update(bool force) {
    // Bounds and tangents are recomputed only when stale unless force is set; the shape is rebuilt
    // on every call.
    if (force || boundsstale) UpdateAABB();
    if (force || tangentsstale) UpdateTangentsAndBinormals();
    ReleaseShape();
    // The surface keeps this shape, and ReleaseShape releases it.
    shape = BuildShape();
}

void Surface::CopyTo(Surface* dst) {
    // The destination keeps its own material when this surface has none.
    if (material) dst->SetMaterial(material);
    dst->aabb = aabb;
    dst->drawmode = drawmode;
    dst->tangentsstale = tangentsstale;
    dst->boundsstale = boundsstale;
    dst->bytesperindex = bytesperindex;
    // The destination's old arrays, lightmap and shape are freed before the copies replace them.
    dst->ReleaseArrays();
    dst->positions = positions ? positions->Copy() : nullptr;
    dst->normals = normals ? normals->Copy() : nullptr;
    dst->texcoords[0] = texcoords[0] ? texcoords[0]->Copy() : nullptr;
    dst->texcoords[1] = texcoords[1] ? texcoords[1]->Copy() : nullptr;
    dst->colors = colors ? colors->Copy() : nullptr;
    dst->tangents = tangents ? tangents->Copy() : nullptr;
    dst->binormals = binormals ? binormals->Copy() : nullptr;
    dst->indices = indices ? indices->Copy() : nullptr;
}

// Does nothing here; it is virtual.
void Surface::GeometryChanged() {}

Surface* Surface::Derive() {
    Surface* derived = graphicsdriver->CreateSurface();
    if (boundschanged) GeometryChanged();
    // The new surface is returned only when it has triangles; otherwise it is released and null is
    // returned.
    if (derived && derived->CountTriangles() > 0) return derived;
    if (derived) derived->Release();
    return nullptr;
}

// --- drawing ---

void Surface::Enable(int mode) {
    // Bit 2 of mode picks 1 or 0 for the material's first argument.
    if (material) material->Enable((mode & 2) ? 1 : 0, 0);
    if (lightmap) lightmap->Bind(Texture::Lightmap);
    // When skinned arrays exist they are enabled in place of the positions and normals.
    if (VertexArray* p = skinnedpositions ? skinnedpositions : positions) p->Enable();
    if (VertexArray* n = skinnednormals ? skinnednormals : normals) n->Enable();
    for (VertexArray* array : {texcoords[0], texcoords[1], colors, tangents, binormals}) {
        if (array) array->Enable();
    }
    if (indices) indices->Enable();
}

void Surface::Disable() {
    if (material) material->Disable();
    for (VertexArray* array : {positions, normals, texcoords[0], texcoords[1], colors, tangents, binormals}) {
        if (array) array->Disable();
    }
    if (indices) indices->Disable();
}

// --- transforms, merging and picking ---

void Surface::Transform(const Mat4& m) {
    const Mat4 identity;
    int count = CountVertices();
    for (int i = 0; i < count; ++i) {
        // SetVertexPosition marks the bounds and tangents stale and drops the shape for each
        // vertex; GrowBox rebuilds the box in this same pass.
        Vec3 p = Transform::Point(GetVertexPosition(i), m, identity);
        SetVertexPosition(i, p);
        if (normals) SetVertexNormal(i, Transform::Vector(GetVertexNormal(i), m, identity));
        if (binormals) SetVertexBinormal(i, Transform::Vector(GetVertexBinormal(i), m, identity));
        if (tangents) SetVertexTangent(i, Transform::Vector(GetVertexTangent(i), m, identity));
        GrowBox(i, p);
    }
    aabb.Update();
    // A negative determinant mirrors the mesh: Scale(-1, 1, 1) gives -1, so every triangle's
    // winding is turned.
    if (drawmode == Triangles && m.GetDeterminant() < 0) TurnTriangles(0);
    tangentsstale = true;
    ReleaseShape();
}

void Surface::TurnTriangles(int first) {
    const int indexcount = CountIndices();
    // Only whole triangles are swapped. With first 3 and 8 indices only k = 3 runs; at k = 6, 6 +
    // 2 is not below 8.
    for (int k = first; k + 2 < indexcount; k += 3) {
        const int second = GetIndice(k + 1);
        SetIndice(k + 1, GetIndice(k + 2));
        SetIndice(k + 2, second);
    }
}

void Surface::Translate(float x, float y, float z) {
    Mat4 m;
    // The translation goes in the matrix's t row; rotation and scale stay identity.
    m.t = Vec4(x, y, z, 1);
    Transform(m);
}

void Surface::Rotate(float pitch, float yaw, float roll) {
    Mat4 m;
    m.SetRotation(pitch, yaw, roll);
    Transform(m);
}

void Surface::Scale(float x, float y, float z) {
    Mat4 m;
    // Only the diagonal is set, so each axis scales alone.
    m.i.x = x;
    m.j.y = y;
    m.k.z = z;
    Transform(m);
}

void Surface::Add(Surface* dst, const Mat4& m) {
    const Mat4 identity;
    // Zero vectors stay zero, so that no array appears for them in the destination. A matrix
    // that flattens an axis can carry a direction to nothing, which has no unit length: it
    // becomes no vector rather than NaN.
    auto finite = [](const Vec3& v) { return v.IsFinite() ? v : Vec3(0, 0, 0); };
    auto carry = [&](const Vec3& v) {
        return v.x == 0 && v.y == 0 && v.z == 0 ? v : finite(Transform::Normal(v, m, identity));
    };
    // Tangents and binormals lie in the surface and go as directions; a normal goes by the
    // inverse transpose, so that through an uneven scale or a shear it stays square to the
    // surface.
    auto carrynormal = [&](const Vec3& n) { return finite(Transform::SurfaceNormal(n, m)); };
    // base shifts the copied indices: with 10 vertices already in dst, source index 2 becomes 12.
    int base = dst->CountVertices();
    int count = CountVertices();
    for (int i = 0; i < count; ++i) {
        int j = dst->AddVertex(Transform::Point(GetVertexPosition(i), m, identity),
                               carrynormal(GetVertexNormal(i)), GetVertexTexCoords(i, 0),
                               GetVertexTexCoords(i, 1), GetVertexColor(i));
        // A zero binormal or tangent makes no array in dst, because the setters drop zero vectors
        // when the array is missing.
        dst->SetVertexBinormal(j, carry(GetVertexBinormal(i)));
        dst->SetVertexTangent(j, carry(GetVertexTangent(i)));
    }
    // first limits the winding turn to the indices appended here, so dst's earlier triangles keep
    // their order.
    const int first = dst->CountIndices();
    int indexcount = CountIndices();
    for (int k = 0; k < indexcount; ++k) dst->AddIndice(GetIndice(k) + base);
    if (drawmode == Triangles && m.GetDeterminant() < 0) dst->TurnTriangles(first);
}

Shape* Surface::BuildShape() {
    PhysicsDriver* driver = PhysicsDriver::GetCurrent();
    if (!driver || drawmode != Triangles || CountTriangles() <= 0) return nullptr;
    std::vector<Vec3> vertices;
    int count = CountVertices();
    vertices.reserve(count);
    for (int i = 0; i < count; ++i) vertices.push_back(GetVertexPosition(i));
    std::vector<int> triangles;
    // Only whole triangles are passed: 7 indices give 6.
    int indexcount = CountTriangles() * 3;
    triangles.reserve(indexcount);
    for (int k = 0; k < indexcount; ++k) triangles.push_back(GetIndice(k));
    return driver->CreatePolyMeshShape(vertices, triangles, nullptr);
}

bool Surface::Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, const Vec3& radius, bool closest) {
    // The shape is built on the first pick and kept until the geometry changes; without one,
    // nothing is hit.
    if (!shape) shape = BuildShape();
    if (!shape) return false;
    return shape->Pick(p0, p1, pick, radius, closest);
}

}  // namespace engine
