/*
 * Turns loose triangles and boxes into a navigation mesh and answers path and nearest-point
 * queries on it, with Recast doing the build and Detour the queries. NavGeometry's methods append
 * world-space triangles and carved boxes; NavMesh::build voxelises them, filters and erodes the
 * voxels, traces polygons and hands those to Detour as a single tile. Each stage works on the
 * result of the one before, so their order matters. The finished Impl keeps the mesh, its query
 * object and the filter, and both queries first snap their input to a polygon through
 * Impl::nearest. A failed build returns null with the reason in error.
 */
#include "platform/navigation/nav_mesh.h"

// The library's headers use math functions without including <cmath> themselves.
#include <cmath>

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourStatus.h>
#include <Recast.h>

#include <algorithm>
#include <array>
#include <limits>

#include "platform/runtime/log.h"

namespace longshot {

namespace {

// The build sets this flag on walkable polygons and the query filter demands it; if the two
// disagreed, queries would find no polygon.
constexpr unsigned short kWalkFlag = 1;
constexpr int kMaxPathPolys = 1024;
constexpr int kMaxCorners = 512;
constexpr int kMaxQueryNodes = 4096;
// Six is the most vertices per polygon that Detour accepts.
constexpr int kVertsPerPoly = 6;

// The free function is a template argument, so the deleter holds no state and needs no value at
// construction.
template <class T, void (*Free)(T*)>
struct FreeWith {
    void operator()(T* p) const { Free(p); }
};
using Heightfield = std::unique_ptr<rcHeightfield, FreeWith<rcHeightfield, rcFreeHeightField>>;
using CompactHeightfield = std::unique_ptr<rcCompactHeightfield, FreeWith<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContourSet = std::unique_ptr<rcContourSet, FreeWith<rcContourSet, rcFreeContourSet>>;
using PolyMesh = std::unique_ptr<rcPolyMesh, FreeWith<rcPolyMesh, rcFreePolyMesh>>;
using PolyMeshDetail = std::unique_ptr<rcPolyMeshDetail, FreeWith<rcPolyMeshDetail, rcFreePolyMeshDetail>>;
using DetourMesh = std::unique_ptr<dtNavMesh, FreeWith<dtNavMesh, dtFreeNavMesh>>;
using DetourQuery = std::unique_ptr<dtNavMeshQuery, FreeWith<dtNavMeshQuery, dtFreeNavMeshQuery>>;

// Convex hull of points on the ground plane (x, z), counter-clockwise, by the monotone chain.
std::vector<Vec2> hullXZ(const std::vector<Vec3>& points) {
    // From here on a point's y holds the world z.
    std::vector<Vec2> p;
    p.reserve(points.size());
    for (const Vec3& v : points) p.emplace_back(v.x, v.z);
    std::sort(p.begin(), p.end(), [](const Vec2& a, const Vec2& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    auto cross = [](const Vec2& o, const Vec2& a, const Vec2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Vec2> hull(2 * p.size());
    std::size_t k = 0;
    // Lower chain: a point goes when the next one does not turn left of it, which also removes
    // collinear points and duplicates. An upright box's eight corners project to four spots, each
    // twice, and leave a hull of four.
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    // Upper chain, walked backwards; t keeps the loop from popping points of the finished lower
    // chain.
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], p[i - 1]) <= 0) --k;
        hull[k++] = p[i - 1];
    }
    // The upper chain ends on the starting point again, so that last entry is cut.
    hull.resize(k > 1 ? k - 1 : k);
    return hull;
}

}  // namespace

// ---- geometry --------------------------------------------------------------------------------

std::vector<Vec3> NavBox::corners() const {
    std::vector<Vec3> out;
    out.reserve(8);
    // The bits of i pick the signs of x, y and z: i = 5 (binary 101) gives +x, -y, +z.
    for (int i = 0; i < 8; ++i) {
        const Vec3 local((i & 1 ? 1.f : -1.f) * halfExtents.x, (i & 2 ? 1.f : -1.f) * halfExtents.y,
                         (i & 4 ? 1.f : -1.f) * halfExtents.z);
        out.push_back(center + rotation * local);
    }
    return out;
}

// Gives each triangle three vertices of its own, so the second one added to an empty geometry gets
// indices 3, 4, 5. The normals and walkable arrays must grow together with the triangles, as the
// build reads them by triangle number and triangleCount() is the size of walkable.
void NavGeometry::addTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& normal, bool canWalk) {
    const int base = static_cast<int>(vertices.size());
    vertices.insert(vertices.end(), {a, b, c});
    triangles.insert(triangles.end(), {base, base + 1, base + 2});
    normals.push_back(normal);
    walkable.push_back(canWalk ? 1 : 0);
}

void NavGeometry::addPlane(const Vec3& center, const Vec2& halfSize, const Quat& rotation, bool canWalk) {
    const Vec3 right = rotation * Vec3(halfSize.x, 0, 0);
    const Vec3 fwd = rotation * Vec3(0, 0, halfSize.y);
    const Vec3 up = rotation * Vec3(0, 1, 0);
    const Vec3 p00 = center - right - fwd, p10 = center + right - fwd, p11 = center + right + fwd, p01 = center - right + fwd;
    addTriangle(p00, p01, p11, up, canWalk);
    addTriangle(p00, p11, p10, up, canWalk);
}

void NavGeometry::addBox(const NavBox& box, bool canWalk) {
    // Each face as its outward axis and the two axes spanning it.
    static const std::array<std::array<Vec3, 3>, 6> faces = {{
        {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)},
        {Vec3(0, -1, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)},
        {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {Vec3(-1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {Vec3(0, 0, -1), Vec3(1, 0, 0), Vec3(0, 1, 0)},
    }};
    const Vec3& h = box.halfExtents;
    // The winding of these triangles does not match the outward normal on each face (the top's
    // runs the other way), so the normal is passed along explicitly and the build's slope test
    // relies on it.
    for (const auto& f : faces) {
        const Vec3 n = box.rotation * f[0];
        const Vec3 c = box.center + box.rotation * (f[0] * h);
        const Vec3 u = box.rotation * (f[1] * h);
        const Vec3 v = box.rotation * (f[2] * h);
        const Vec3 a = c - u - v, b = c + u - v, d = c + u + v, e = c - u + v;
        addTriangle(a, b, d, n, canWalk);
        addTriangle(a, d, e, n, canWalk);
    }
}

// The box goes in twice: as blocking triangles, which take part in the voxels and the bounds, and
// as a footprint that the build cuts out of the walkable area.
void NavGeometry::addObstacle(const NavBox& box) {
    addBox(box, false);
    carved.push_back(box);
}

// Sums the segments between neighbouring corners: (0,0,0), (3,0,4), (3,0,10) gives 5 + 6 = 11. No
// corner or a single one gives 0.
float NavPath::length() const {
    float total = 0;
    for (std::size_t i = 1; i < corners.size(); ++i) total += glm::length(corners[i] - corners[i - 1]);
    return total;
}

// ---- the mesh --------------------------------------------------------------------------------

struct NavMesh::Impl {
    NavBuildSettings settings;
    // Declared before the query, which keeps a pointer to it: members are destroyed in reverse
    // order, so the query goes first.
    DetourMesh mesh;
    DetourQuery query;
    dtQueryFilter filter;
    int polygons = 0;

    // Returns 0 and leaves onMesh untouched when no polygon lies in the search box. Detour reports
    // that case as success with a zero reference, hence the second test.
    dtPolyRef nearest(const Vec3& p, const Vec3& halfExtents, Vec3& onMesh) const {
        dtPolyRef ref = 0;
        float pt[3];
        if (dtStatusFailed(query->findNearestPoly(&p.x, &halfExtents.x, &filter, &ref, pt)) || !ref) return 0;
        onMesh = Vec3(pt[0], pt[1], pt[2]);
        return ref;
    }
};

NavMesh::NavMesh(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
NavMesh::~NavMesh() = default;

int NavMesh::polygonCount() const { return impl_->polygons; }
const NavBuildSettings& NavMesh::settings() const { return impl_->settings; }

std::unique_ptr<NavMesh> NavMesh::build(const NavGeometry& g, const NavBuildSettings& s, std::string& error) {
    const int nverts = static_cast<int>(g.vertices.size());
    const int ntris = static_cast<int>(g.triangleCount());
    // Leaving early here also guarantees that the bounds and the vertices[0] access below have
    // vertices to work on.
    if (ntris == 0 || std::find(g.walkable.begin(), g.walkable.end(), 1) == g.walkable.end()) {
        error = "no walkable surface";
        return nullptr;
    }

    // Bounds of everything, with head room above the highest surface.
    Vec3 bmin(std::numeric_limits<float>::max()), bmax(-std::numeric_limits<float>::max());
    for (const Vec3& v : g.vertices) {
        bmin = glm::min(bmin, v);
        bmax = glm::max(bmax, v);
    }
    bmin.y -= s.cellHeight;
    bmax.y += s.agentHeight;

    float cs = std::max(s.cellSize, 0.01f);
    const float ch = std::max(s.cellHeight, 0.01f);
    const float widest = std::max(bmax.x - bmin.x, bmax.z - bmin.z);
    // With the limit at 4000, an area 2000 m wide would need 8000 cells of 0.25 m, so it is built
    // with 0.5 m cells. The radius, the contour edges and the detail sampling below all use the
    // adjusted size.
    if (widest / cs > static_cast<float>(s.maxCellsPerSide)) {
        const float coarser = widest / static_cast<float>(s.maxCellsPerSide);
        log::warn("navigation: the walkable area is {:.0f} m wide; building with {:.2f} m cells instead of {:.2f} m",
                  widest, coarser, cs);
        cs = coarser;
    }
    int width = 0, height = 0;
    rcCalcGridSize(&bmin.x, &bmax.x, cs, &width, &height);
    // Geometry narrower than half a cell can round to zero cells.
    width = std::max(width, 1);
    height = std::max(height, 1);

    // Height and radius round up and climb rounds down, so voxel rounding errs towards more
    // clearance and lower steps. The default settings give 20, 4 and 2 voxels.
    const int walkableHeight = static_cast<int>(std::ceil(s.agentHeight / ch));
    const int walkableClimb = static_cast<int>(std::floor(s.maxClimb / ch));
    const int walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cs));

    rcContext ctx(false);
    auto fail = [&](const char* step) {
        error = std::string("building the navigation mesh failed at ") + step;
        return nullptr;
    };

    // 1. Voxelise: walkable where the triangle allows it and its slope is gentle enough.
    Heightfield solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, width, height, &bmin.x, &bmax.x, cs, ch)) return fail("the heightfield");
    // The y of a unit normal is the cosine of the slope: 45 degrees gives about 0.707, so a normal
    // with y = 0.8 (about 37 degrees) passes and one with 0.6 does not.
    const float minUp = std::cos(s.maxSlope * kDeg2Rad);
    std::vector<unsigned char> areas(static_cast<std::size_t>(ntris));
    for (int i = 0; i < ntris; ++i)
        areas[i] = g.walkable[i] && g.normals[i].y >= minUp ? RC_WALKABLE_AREA : RC_NULL_AREA;
    // The vertices are read as one flat float array, which needs Vec3 to be three packed floats.
    if (!rcRasterizeTriangles(&ctx, &g.vertices[0].x, nverts, g.triangles.data(), areas.data(), ntris, *solid, walkableClimb))
        return fail("rasterising");

    // 2. Drop what an agent cannot stand on: ledges, low ceilings.
    rcFilterLowHangingWalkableObstacles(&ctx, walkableClimb, *solid);
    // Has to follow the low-hanging filter, which can make spans walkable again and would
    // otherwise undo the ledges removed here.
    rcFilterLedgeSpans(&ctx, walkableHeight, walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, walkableHeight, *solid);

    // 3. Carve the obstacles' footprints, then keep an agent's radius from every edge.
    CompactHeightfield chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, walkableHeight, walkableClimb, *solid, *chf)) return fail("the compact heightfield");
    // Nothing below reads the voxel grid, so its memory is released before the later stages
    // allocate theirs.
    solid.reset();
    for (const NavBox& box : g.carved) {
        const auto corners = box.corners();
        float lo = std::numeric_limits<float>::max(), hi = -lo;
        for (const Vec3& c : corners) {
            lo = std::min(lo, c.y);
            hi = std::max(hi, c.y);
        }
        // The carved prism stands on the hull of all eight corners, so a tilted box cuts its whole
        // shadow. It starts maxClimb below the box, so ground slightly beneath it is cut as well;
        // fewer than three hull points (nine floats) enclose no area and are skipped.
        std::vector<float> poly;
        for (const Vec2& p : hullXZ(corners)) poly.insert(poly.end(), {p.x, lo, p.y});
        if (poly.size() >= 9)
            rcMarkConvexPolyArea(&ctx, poly.data(), static_cast<int>(poly.size() / 3), lo - s.maxClimb, hi, RC_NULL_AREA, *chf);
    }
    if (!rcErodeWalkableArea(&ctx, walkableRadius, *chf)) return fail("eroding");

    // 4. Regions, outlines, polygons, and the height detail that keeps paths on the surface.
    if (!rcBuildDistanceField(&ctx, *chf)) return fail("the distance field");
    // Counted in cells, so the real size follows the cell size: at 0.25 m, isolated regions under
    // 64 cells (4 m²) are dropped, and those under 400 (25 m²) are merged into neighbours where
    // possible.
    const int minRegion = 8 * 8, mergeRegion = 20 * 20;
    if (!rcBuildRegions(&ctx, *chf, 0, minRegion, mergeRegion)) return fail("the regions");
    ContourSet contours(rcAllocContourSet());
    // The longest border edge is 12 m expressed in cells, 48 at 0.25 m.
    if (!contours || !rcBuildContours(&ctx, *chf, 1.3f, static_cast<int>(12.0f / cs), *contours)) return fail("the contours");
    PolyMesh pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *contours, kVertsPerPoly, *pmesh)) return fail("the polygons");
    PolyMeshDetail dmesh(rcAllocPolyMeshDetail());
    if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cs * 6.0f, ch, *dmesh)) return fail("the detail mesh");
    // Erosion and the region minimum can remove everything even though the input had walkable
    // triangles; this gives that case its own message.
    if (pmesh->npolys == 0) {
        error = "no walkable surface is large enough for an agent";
        return nullptr;
    }
    // Recast leaves the flags at zero, which the query filter would reject.
    for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

    // 5. Hand the polygons to the path finder as one tile.
    dtNavMeshCreateParams params{};
    // These pointers are only borrowed: dtCreateNavMeshData copies what it needs into data. The
    // agent's sizes below are in world units, not voxels.
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.maxClimb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cs;
    params.ch = ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) return fail("the tile data (too many vertices?)");

    auto impl = std::make_unique<Impl>();
    impl->settings = s;
    // Callers of settings() see the cell size really used, which may be coarser than the one asked
    // for.
    impl->settings.cellSize = cs;
    impl->mesh.reset(dtAllocNavMesh());
    // Once init succeeds the mesh owns data and frees it with the tile; until then it is still
    // ours, so the failure branch frees it.
    if (!impl->mesh || dtStatusFailed(impl->mesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
        dtFree(data);
        return fail("the tile");
    }
    impl->query.reset(dtAllocNavMeshQuery());
    if (!impl->query || dtStatusFailed(impl->query->init(impl->mesh.get(), kMaxQueryNodes))) return fail("the query");
    impl->filter.setIncludeFlags(kWalkFlag);
    impl->filter.setExcludeFlags(0);
    impl->polygons = pmesh->npolys;
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<NavMesh>(new NavMesh(std::move(impl)));
}

NavPath NavMesh::findPath(const Vec3& from, const Vec3& to, float snapDistance) const {
    NavPath out;
    const Impl& m = *impl_;
    // The vertical reach is at least the agent's height, so a small snapDistance still finds the
    // ground below a point at head level.
    const Vec3 extents(snapDistance, std::max(snapDistance, m.settings.agentHeight), snapDistance);
    Vec3 start, end;
    const dtPolyRef startRef = m.nearest(from, extents, start);
    const dtPolyRef endRef = m.nearest(to, extents, end);
    if (!startRef || !endRef) return out;

    std::array<dtPolyRef, kMaxPathPolys> polys{};
    int npolys = 0;
    const dtStatus st = m.query->findPath(startRef, endRef, &start.x, &end.x, &m.filter, polys.data(), &npolys, kMaxPathPolys);
    if (dtStatusFailed(st) || npolys == 0) return out;
    // A corridor cut off at kMaxPathPolys also ends on a polygon other than the goal's, so the
    // last polygon is compared as well as the status.
    const bool partial = dtStatusDetail(st, DT_PARTIAL_RESULT) || polys[npolys - 1] != endRef;
    if (partial) {
        // The corridor stops short: aim at its point closest to where we wanted to go.
        float closest[3];
        if (dtStatusFailed(m.query->closestPointOnPoly(polys[npolys - 1], &end.x, closest, nullptr))) return out;
        end = Vec3(closest[0], closest[1], closest[2]);
    }

    std::array<float, kMaxCorners * 3> pts{};
    int ncorners = 0;
    if (dtStatusFailed(m.query->findStraightPath(&start.x, &end.x, polys.data(), npolys, pts.data(), nullptr, nullptr,
                                                 &ncorners, kMaxCorners)) ||
        ncorners == 0)
        return out;
    out.corners.reserve(static_cast<std::size_t>(ncorners));
    for (int i = 0; i < ncorners; ++i) out.corners.emplace_back(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]);
    out.status = partial ? NavPathStatus::Partial : NavPathStatus::Complete;
    return out;
}

std::optional<Vec3> NavMesh::samplePosition(const Vec3& p, float maxDistance) const {
    // A zero or negative distance still searches a tiny box.
    const float r = std::max(maxDistance, 1e-3f);
    Vec3 onMesh;
    if (!impl_->nearest(p, Vec3(r, r, r), onMesh)) return std::nullopt;
    // The search covers a box, whose corners lie beyond r: with r = 1 an offset of (1, 0, 1) is
    // 1.41 away and is refused.
    if (glm::length(onMesh - p) > r) return std::nullopt;
    return onMesh;
}

}  // namespace longshot
