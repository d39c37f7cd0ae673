#pragma once

#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "scene/Entity.h"

#include <list>
#include <vector>

namespace engine {

class Batch;
class ConvexHull;
class OcclusionQuery;
class Surface;

// A transparent surface queued during a render, drawn farthest first.
struct SortedObject {
    Entity* entity = nullptr;
    Surface* surface = nullptr;
    float distance = 0;
};

// The entity a world is seen through: projection, clear settings, render and draw modes, debug
// switches, conversion between world and screen points, and the per-render state of its
// visibility pass. Camera space looks along +z with +y up. The graphics back end derives the
// camera that renders; Camera::Create asks the current driver for one. A camera joins its
// world's camera list at the front, so the newest camera renders first.
class Camera : public Entity {
public:
    static constexpr int Perspective = 1;
    static constexpr int Orthographic = 2;
    // Clear mode bits.
    static constexpr int ClearColor = 1;
    static constexpr int ClearDepth = 2;
    // Draw modes: the polygon mode of the batch pass.
    static constexpr int DrawPoints = 1;
    static constexpr int DrawLines = 2;
    static constexpr int DrawFilled = 4;

    // The current graphics driver's camera; NULL when there is no driver.
    static Camera* Create(Entity* parent = nullptr);

    ~Camera() override;
    std::string GetClassName() override;
    void DetachFromWorld() override;
    Entity* Copy(bool recursive) override;
    Entity* Instance(bool recursive) override;

    virtual float GetZoom();
    virtual void SetRenderMode(int mode);
    virtual int GetRenderMode();
    virtual int GetLightmapMode();
    // Stores the grid scale and size (the back end's).
    virtual void SetGrid(float scale, int size) = 0;
    virtual void SetDebugEntityBoxesMode(bool mode);
    virtual bool GetDebugEntityBoxesMode();
    virtual void SetDebugPhysicsMode(bool mode);
    virtual void SetDebugNavigationMode(bool mode);
    virtual bool GetDebugNavigationMode();
    virtual bool GetDebugPhysicsMode();
    // Queues the world's navigation-mesh debug surfaces as batch instances.
    virtual void DrawNavMesh();
    virtual void DrawDebugPrimitives() = 0;
    // Draws and empties the sorted transparent queue, farthest first.
    virtual void DrawSortedObjects();
    virtual void DrawGrid() = 0;
    // Issues the queued occlusion queries, each around a box, and empties the queue.
    virtual void DrawOcclusionQueries();
    // Draws a box in the current pass.
    virtual void DrawBox(const AABB& box, bool global) = 0;
    // True when the entity is not to be drawn by this camera.
    virtual bool IsCulled(Entity* entity);
    // Draws and empties the batch queue.
    virtual void DrawBatches();
    // Draws every visible entity through the world's octree.
    virtual void DrawVisibleEntities();
    // Moves the frustum hull to the view volume of the global matrix and projection.
    virtual void UpdateFrustum();
    // Picks along the view ray through the screen point, from the near to the far range.
    virtual bool Pick(int x, int y, PickInfo& pick, float radius = 0, bool closest = false,
                      int collisiontype = 0);
    // World point to screen pixels from the top left (y down); z is the view depth.
    virtual Vec3 Project(const Vec3& point);
    // Screen pixels and view depth to a world point.
    virtual Vec3 UnProject(const Vec3& point);
    virtual void SetLightmapMode(int mode);
    virtual void SetFaceMode(int mode);
    virtual void SetColorMode(int mode);
    virtual void SetGridFlag(bool flag);
    virtual void SetDrawMode(int mode);
    // The camera's settings: clear colour and mode, range, projection scale and the stored
    // projection matrix. Zoom, projection, draw and render modes stay the target's.
    virtual void CopyTo(Camera* target, int mode);
    virtual Vec2 GetRange();
    virtual void SetRange(float nearrange, float farrange);
    virtual void SetProjectionMode(int mode);
    virtual int GetProjectionMode();
    virtual void SetClearColor(const Vec4& color);
    virtual void SetClearColor(float r, float g, float b, float a = 1);
    virtual Vec4 GetClearColor();
    // One render of the camera's view (the back end's pass).
    virtual void Render() = 0;
    virtual void SetZoom(float zoom);
    // The full vertical angle, in degrees.
    virtual void SetFOV(float fov);
    virtual float GetFOV();
    // Zeroes the node, polygon, batch and instance statistics.
    virtual void ResetStats();
    // An int setting that nothing reads.
    virtual void SetModeFlag(int flag);

    // Takes a new query into the camera's list (at the front).
    void AdoptQuery(OcclusionQuery* query);
    // Takes a query that its owner deletes out of the list and the queue.
    void ForgetQuery(OcclusionQuery* query);

    std::vector<SortedObject> sortedobjects;
    // The unit cube (occlusion boxes) and the unit wire box (debug boxes); one reference each.
    Surface* boxsurface = nullptr;
    Surface* wireboxsurface = nullptr;
    Membership cameralist;
    // tan(45°) / zoom: the perspective half-height of the view at distance 1.
    float projectionscale = 1;
    // The view volume in world space, rebuilt each render; owned.
    ConvexHull* frustum = nullptr;
    // Near and far distances.
    Vec2 range = Vec2(0.1f, 1000);
    // 1 / tan(fov / 2); in orthographic mode, pixels per world unit.
    float zoom = 1;
    // Width / height of the render target, set by the back end at the start of each render.
    float aspect = 1;
    // The stored projection matrix (copied with the camera, never changed by rendering), the
    // view matrix, and this and the previous render's projection × view.
    Mat4 projectionmatrix;
    Mat4 viewmatrix;
    Mat4 projectioncameramatrix;
    Mat4 prevprojectioncameramatrix;
    int clearmode = ClearColor | ClearDepth;
    Vec4 clearcolor = Vec4(0, 0, 0, 0);
    int projectionmode = Perspective;
    int drawmode = DrawFilled;
    // 0 wireframe, 1 solid, 2 textured, 3 the materials' own shaders.
    int rendermode = 3;
    int lightmapmode = 1;
    int facemode = 1;
    // 2 makes models draw with their colour of slot 2.
    int colormode = 1;
    bool gridflag = false;
    int gridsize = 10;
    Vec4 gridcolors[3] = {Vec4(0, 0, 0, 0), Vec4(0, 0, 0, 0), Vec4(0, 0, 0, 0)};
    float gridscale = 1;
    // Batches that received instances during the current render, in order.
    std::vector<Batch*> batches;
    bool debugphysicsmode = false;
    bool debugentityboxesmode = false;
    // Queries queued by this render's walks, issued by the back end's occlusion pass.
    std::vector<OcclusionQuery*> queriestoissue;
    // Every query made for this camera, newest first; the camera deletes what is left.
    std::list<OcclusionQuery*> occlusionqueries;
    bool debugnavigationmode = false;
    // Draws the debug primitives in orthographic views; nothing turns it on yet.
    bool editorview = false;
    int modeflag = 0;
    // Statistics of the last render.
    int nodesdrawn = 0;
    int polygonsdrawn = 0;
    int batchesdrawn = 0;
    int instancesdrawn = 0;
    int queriesdrawn = 0;

protected:
    Camera();

private:
    void LeaveCameraList();
    // The width and height of the current render target; false when there is none.
    static bool TargetSize(float& width, float& height);
};

}  // namespace engine
