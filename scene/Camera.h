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
class Buffer;
class ConvexHull;
class OcclusionQuery;
class Surface;

// One entity queued for the sorted pass (a model, sprite, emitter or selected brush): drawn with
// its sorted surfaces at its distance.
struct SortedObject {
    Entity* entity = nullptr;
    // The entity's first sorted surface; NULL for a brush.
    Surface* surface = nullptr;
    // From the camera's global position to the centre of the entity's global box, or to the
    // position of a sprite or an emitter.
    float distance = 0;
};

// Where a pass under way draws, which a render begun inside it hands back when it ends.
struct PassState {
    Buffer* target = nullptr;
    int width = 0;
    int height = 0;
    int projectionmode = 0;
    Mat4 projection;
    Mat4 view;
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

    // The current graphics driver's camera; NULL with an error line when there is no driver.
    static Camera* Create(Entity* parent = nullptr);

    ~Camera() override;
    std::string GetClassName() override;
    void DetachFromWorld() override;
    // A camera target also takes the clear colour and mode, the range, the projection scale
    // and the stored projection matrix; zoom, projection, draw and render modes stay its own.
    void CopyTo(Entity* target, int mode) override;

    // One render of the camera's view into the current render target: the passes in their
    // fixed order, with the back end's library calls between them.
    virtual void Render();
    // True when the entity is not to be drawn by this camera: its bounding sphere or box
    // outside the frustum, beyond its view range, or hidden by its own occlusion query.
    virtual bool IsCulled(Entity* entity);
    // How far from the eye the far plane lies in world units: the view is drawn through the
    // global matrix, whose scale stretches the far range along the view axis.
    float GetFarReach() const;
    // Draws a box in the current pass.
    virtual void DrawBox(const AABB& box, bool global) = 0;

    // The passes of one render, called by Render in a fixed order.
    virtual void ResetStats();
    // Moves the frustum hull to the view volume of the global matrix and projection.
    virtual void UpdateFrustum();
    // Walks the world's octree for this camera and draws each visible entity.
    virtual void DrawVisibleEntities();
    // Draws, resets and forgets every batch that received instances in this pass.
    virtual void DrawBatches();
    // Queues the world's navigation-mesh debug surfaces as batch instances.
    virtual void DrawNavMesh();
    // Draws the queued sorted objects farthest first (equal distances in queue order).
    virtual void DrawSortedObjects();
    // Draws every query queued by this pass's walks against the depth drawn so far.
    virtual void DrawOcclusionQueries();
    // Pins an entity drawn during a render until the render ends: the batches and sorted
    // objects hold it by plain pointer, and a script of the pass may let go of it.
    void KeepDrawn(Entity* entity);
    // Makes this camera's pass current again after a render inside it, or after scripts and
    // hooks that drew into, cleared or enabled other targets; outside a pass it does nothing.
    void ResumePass();
    // The back end's visual aids; the base camera draws none of them.
    virtual void DrawGrid();
    virtual void DrawDebugPrimitives();
    // Size of a grid cell in world units and cells per grid block.
    virtual void SetGrid(float size, int count);
    virtual void SetModeFlag(int flag);

    // Picks along the view ray through the screen point, from the near to the far range.
    virtual bool Pick(int x, int y, PickInfo& pick, float radius = 0, bool closest = false,
                      int collisiontype = 0);
    // The entity's pick along a segment stays callable on a camera.
    using Entity::Pick;
    // World point to pixels of the current render target from its top left corner (y down);
    // z is the depth along the view axis.
    virtual Vec3 Project(const Vec3& point);
    // Pixels and view depth back to a world point.
    virtual Vec3 UnProject(const Vec3& point);

    virtual float GetZoom();
    virtual void SetZoom(float zoom);
    // The full vertical angle, in degrees.
    virtual void SetFOV(float fov);
    virtual float GetFOV();
    virtual Vec2 GetRange();
    virtual void SetRange(float nearrange, float farrange);
    virtual void SetProjectionMode(int mode);
    virtual int GetProjectionMode();
    virtual void SetClearColor(const Vec4& color);
    virtual void SetClearColor(float r, float g, float b, float a = 1);
    virtual Vec4 GetClearColor();
    virtual void SetRenderMode(int mode);
    virtual int GetRenderMode();
    virtual int GetLightmapMode();
    virtual void SetLightmapMode(int mode);
    virtual void SetFaceMode(int mode);
    virtual void SetColorMode(int mode);
    virtual void SetGridFlag(bool flag);
    virtual void SetDrawMode(int mode);
    virtual void SetDebugEntityBoxesMode(bool mode);
    virtual bool GetDebugEntityBoxesMode();
    virtual void SetDebugPhysicsMode(bool mode);
    virtual bool GetDebugPhysicsMode();
    virtual void SetDebugNavigationMode(bool mode);
    virtual bool GetDebugNavigationMode();

    // Takes a new query into the camera's list (at the front).
    void AdoptQuery(OcclusionQuery* query);
    // Takes a query that its owner deletes out of the list and the queue.
    void ForgetQuery(OcclusionQuery* query);
    // Queues a query for the next occlusion pass unless it is queued already: walks of a camera
    // that is not rendered (a script's sight test) would add it again at every walk.
    void QueueQuery(OcclusionQuery* query);
    // Empties the queue once the pass has issued it.
    void ClearQueryQueue();
    // Whether the near plane may cut the box, so that a query of it could miss what the cut
    // part let through.
    bool NearPlaneMayCut(const AABB& box);

    bool debugentityboxesmode = false;
    bool debugphysicsmode = false;
    Membership cameralist;
    // The view volume in world space, rebuilt each render; owned.
    ConvexHull* frustum = nullptr;
    // Near and far distances.
    Vec2 range = Vec2(0.1f, 1000);
    // How far from the eye the near plane's corners lay at the last UpdateFrustum. An occlusion
    // box that comes this near may be cut by the near plane, and its query would miss what the
    // cut part let through.
    float nearreach = 0;
    // For an orthographic view, what turns a world offset from the eye into a depth along the
    // view at the last UpdateFrustum.
    Vec3 depthaxis;
    // Queries queued by this render's walks, issued by the back end's occlusion pass.
    std::vector<OcclusionQuery*> queriestoissue;
    // Every query made for this camera, newest first.
    std::list<OcclusionQuery*> occlusionqueries;

    // Render-pass state. Projection: 1 perspective, 2 orthographic. Zoom is 1 / tan(fov / 2),
    // pixels per world unit in orthographic mode; the scale is tan 45 degrees / zoom.
    float zoom = 1;
    float projectionscale = 1;
    // Width / height of the render target of the last pass.
    float aspect = 1;
    int projectionmode = Perspective;
    // Polygon mode of the batch pass: 1 points, 2 lines, 4 filled.
    int drawmode = 4;
    // 0 wireframe, 1 solid, 2 textured, 3 lit.
    int rendermode = 3;
    // Brush drawing: 1 shows each face's lightmap, and draws each shown face on its own.
    int lightmapmode = 1;
    int facemode = 1;
    // Bit 1 colour, bit 2 depth.
    int clearmode = 3;
    Vec4 clearcolor = Vec4(0, 0, 0, 0);
    // Kept for the fixed-function projection; rendering never changes it.
    Mat4 projectionmatrix;
    Mat4 projectioncameramatrix;
    Mat4 prevprojectioncameramatrix;
    // 2 makes models draw with their colour of kind 2.
    int colormode = 1;
    bool gridmode = false;
    float gridsize = 1;
    int gridcount = 10;
    // Major, minor and axis line colours of the grid pass.
    Vec4 gridcolors[3];
    // A cube from -0.5 to 0.5, solid and as lines; made by the back end, owned.
    Surface* boxsurface = nullptr;
    Surface* wireboxsurface = nullptr;
    bool debugnavigationmode = false;
    bool debugoctreenodesmode = false;
    bool editorview = false;
    int modeflag = 0;
    // Statistics of the last pass.
    int nodesdrawn = 0;
    int polygonsdrawn = 0;
    int batchesdrawn = 0;
    int instancesdrawn = 0;
    int queriesdrawn = 0;
    // Batches registered by their first instance of this pass, drawn by DrawBatches.
    std::vector<Batch*> batches;
    std::vector<SortedObject> sortedobjects;
    // The entities this render drew, pinned; and whether a render of this camera is under way
    // (a second one is refused inside it).
    std::vector<Entity*> drawnentities;
    int renderdepth = 0;
    PassState pass;
    // Screen positions collected for the editor markers: [0] unselected, [1] selected.
    std::vector<Vec2> entitymarkers[2];
    std::vector<Vec2> vertexpoints[2];

protected:
    Camera();

    // The back end's part of a render, library calls only; the base camera makes none.
    // Face winding and depth range for a projection onto the window (or an off-screen
    // target) in perspective (or orthographic) mode.
    virtual void SetProjectionState(bool ontocontext, bool perspective);
    // Hands the projection matrix and the view matrix to a fixed-function pipeline.
    virtual void LoadMatrices(const Mat4& view);
    // Depth test and culling on, the viewport, and the clear the clear mode asks for.
    virtual void ClearTarget(int width, int height);
    // The same state without the clear, for a pass that goes on after a render inside it.
    virtual void ResumeTarget(int width, int height);
    // Depth test and depth writes on or off together.
    virtual void SetDepthMode(bool enabled);
    // The polygon mode of a draw mode; 4 fills.
    virtual void SetPolygonMode(int mode);
    // Back to the state of 2D drawing on the target: a context's, or an off-screen buffer's
    // with its rows bottom-up.
    virtual void EndRender(bool ontocontext);

private:
    // Unpins what the outermost render drew, once everything it queued is drawn.
    void ReleaseDrawnEntities();
    void LeaveCameraList();
    void CopyCameraTo(Camera* target);
    // The width and height of the current render target; false with an error line when there
    // is none.
    static bool TargetSize(float& width, float& height);
};

}  // namespace engine
