#pragma once

#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec4.h"
#include "scene/Entity.h"

#include <list>
#include <vector>

namespace engine {

class Batch;
class ConvexHull;
class OcclusionQuery;
class Surface;

// One model queued for the sorted pass: drawn with its sorted surfaces at its distance.
struct SortedObject {
    Entity* entity = nullptr;
    // The model's first sorted surface.
    Surface* surface = nullptr;
    // From the camera's global position to the centre of the entity's global box.
    float distance = 0;
};

// A viewpoint that renders its world. The graphics back end's camera implements the pass;
// here is what the world, the octree and the entities call. A camera joins its world's camera
// list at the front, so the newest camera renders first.
class Camera : public Entity {
public:
    ~Camera() override;
    void DetachFromWorld() override;

    // One render of the camera's view (the back end's pass).
    virtual void Render() = 0;
    // True when the entity is not to be drawn by this camera: outside the frustum, beyond its
    // view range, or hidden by its own occlusion query.
    virtual bool IsCulled(Entity* entity);
    // Draws a box in the current pass.
    virtual void DrawBox(const AABB& box, bool global) = 0;

    // The passes of one render, called by the back end's Render in a fixed order.
    virtual void ResetStats();
    // Walks the world's octree for this camera and draws each visible entity.
    virtual void DrawVisibleEntities();
    // Draws, resets and forgets every batch that received instances in this pass.
    virtual void DrawBatches();
    // Draws the queued sorted models farthest first (equal distances in queue order).
    virtual void DrawSortedObjects();
    // Draws every query queued by this pass's walks against the depth drawn so far.
    virtual void DrawOcclusionQueries();
    // The back end's visual aids; the base camera draws none of them.
    virtual void DrawGrid();
    virtual void DrawDebugPrimitives();
    // Size of a grid cell in world units and cells per grid block.
    virtual void SetGrid(float size, int count);
    virtual void SetModeFlag(int flag);

    // Takes a new query into the camera's list (at the front).
    void AdoptQuery(OcclusionQuery* query);
    // Takes a query that its owner deletes out of the list and the queue.
    void ForgetQuery(OcclusionQuery* query);

    bool debugentityboxesmode = false;
    Membership cameralist;
    // The view volume in world space; the octree walk culls node boxes with it.
    ConvexHull* frustum = nullptr;
    // Near and far distances.
    Vec2 range = Vec2(0.1f, 1000);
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
    int projectionmode = 1;
    // Polygon mode of the batch pass: 1 points, 2 lines, 4 filled.
    int drawmode = 4;
    // 0 wireframe, 1 solid, 2 textured, 3 lit.
    int rendermode = 3;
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
    // Screen positions collected for the editor markers: [0] unselected, [1] selected.
    std::vector<Vec2> entitymarkers[2];
    std::vector<Vec2> vertexpoints[2];

protected:
    Camera();

private:
    void LeaveCameraList();
};

}  // namespace engine
