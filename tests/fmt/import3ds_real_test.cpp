// 3D Studio files written by other programs: the counts lib3ds reads from
// them (tests/data/3ds/FACTS.txt), and vertex by vertex against lib3ds
// itself.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include "fmt/scene_fixture.h"

namespace {

using quon::test::SceneTest;
using quon::test::TestData;

// What one mesh must come out as. Zero coordinates means that no texture vertex line is expected
// in the report.
struct MeshFacts {
    const char *name;
    int vertices, faces, coordinates;
    bool smoothing; // the face list holds smoothing groups
};

// Expected totals for one file. The maps are a set, so neither their order nor a repeated name
// matters in the comparison.
struct FileFacts {
    const char *file;
    std::vector<MeshFacts> meshes;
    int materials, lights, cameras;
    std::set<std::string> maps; // the map names without extension, and "shade" with them
};

// GoogleTest finds this by argument lookup and prints the file name for a parameter instead of its
// raw bytes.
void PrintTo(const FileFacts &f, std::ostream *os)
{
    *os << f.file;
}

class RealScene : public SceneTest, public ::testing::WithParamInterface<FileFacts> {};

TEST_P(RealScene, ImportsWhatLib3dsReads)
{
    const FileFacts &facts = GetParam();
    vx_fmt_results *r = ImportReal(facts.file);
    ASSERT_NE(r, nullptr) << ReportText();
    EXPECT_TRUE(Reported(std::string("File 'c:\\") + facts.file + "' successfully parsed\n"));
    EXPECT_TRUE(diag.failures.empty());

    ASSERT_EQ(r->nmodels, facts.meshes.size());
    // The tree and the counts are checked by name, so the order of the models in the result does
    // not matter.
    std::map<std::string, vx_model *> models;
    for (vx_uint32 i = 0; i < r->nmodels; ++i)
        models[r->models[i]->identifier] = r->models[i];
    for (const MeshFacts &mesh : facts.meshes) {
        SCOPED_TRACE(mesh.name);
        // This has to come before the lookup below, which would insert a null model for a missing
        // name.
        ASSERT_EQ(models.count(mesh.name), 1u);
        vx_model *m = models[mesh.name];
        EXPECT_EQ(m->nvertices, mesh.vertices);
        EXPECT_EQ(m->nfaces, mesh.faces);
        EXPECT_TRUE(m->flags & VX_MODF_DATA_KEPT);
        // The mesh's lines, each count when its chunk ends; these files
        // hold vertices, texture vertices, then the face list with its
        // smoothing groups inside (tests/data/3ds/STRUCTURE.txt).
        std::vector<std::string> want = {std::string("Triangle mesh: '") + mesh.name + "'\n",
                                         "  " + std::to_string(mesh.vertices) + " vertices\n"};
        if (mesh.coordinates > 0)
            want.push_back("  " + std::to_string(mesh.coordinates) + " texture vertices\n");
        if (mesh.smoothing)
            want.push_back("smoothing");
        want.push_back("  " + std::to_string(mesh.faces) + " faces\n");
        // The mesh's title line marks the start of its block; as many lines as want holds are then
        // compared in order.
        auto at = std::find(report.begin(), report.end(), want[0]);
        std::vector<std::string> got(at, std::min(at + static_cast<long>(want.size()), report.end()));
        // The facts say whether smoothing groups exist but not how many, so a line such as "  3
        // smoothing groups (sensible remapping)" is reduced to the same word that want holds.
        for (std::string &line : got)
            if (line.rfind("  ", 0) == 0 && line.find(" smoothing group") != std::string::npos)
                line = "smoothing";
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(r->nmaterials, static_cast<vx_uint32>(facts.materials));
    EXPECT_EQ(r->nlights, static_cast<vx_uint32>(facts.lights));
    EXPECT_EQ(r->ncameras, static_cast<vx_uint32>(facts.cameras));
    std::set<std::string> maps;
    for (vx_uint32 i = 0; i < r->nmaps; ++i) {
        maps.insert(r->maps[i]->identifier);
        EXPECT_EQ(r->maps[i]->type, VX_PMT_INDEX_8);
    }
    EXPECT_EQ(maps, facts.maps);

    // One root with an actor for each object.
    ASSERT_EQ(r->nactors, 1u);
    // Counts direct children of the root and does not descend. For CameraRollAnim.3ds that is one
    // mesh and one camera, so 2.
    int actors = 0;
    for (vx_actor *a = r->actors[0]->children; a; a = a->next)
        ++actors;
    EXPECT_EQ(actors, static_cast<int>(facts.meshes.size()) + facts.lights + facts.cameras);
    VxResFree(r);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RealScene,
    ::testing::Values(
        FileFacts{"CameraRollAnim.3ds", {{"Box01", 26, 12, 26, true}}, 0, 0, 1, {}},
        FileFacts{"RotatingCube.3DS", {{"Box01", 26, 12, 26, true}}, 0, 0, 0, {}},
        FileFacts{"UVTransform_Normal.3DS", {{"Plane01", 25, 32, 25, true}}, 1, 0, 0, {"UVTRANSF", "shade"}},
        FileFacts{"cube_two_instances.3ds", {{"cube", 8, 12, 8, true}}, 5, 0, 0, {"texture", "shade"}},
        FileFacts{"cube_with_diffuse_texture.3DS", {{"Quader01", 32, 12, 32, true}}, 1, 0, 0, {"TEST", "shade"}},
        FileFacts{"fels.3ds", {{"Default", 386, 768, 0, false}}, 1, 0, 0, {}},
        FileFacts{"test1.3ds",
                  {{"Box01", 32, 12, 32, true},
                   {"Box02", 32, 12, 32, true},
                   {"Box04", 32, 12, 32, true},
                   {"Box05", 32, 12, 32, true},
                   {"Box06", 32, 12, 32, true},
                   {"Box07", 32, 12, 32, true},
                   {"Box08", 32, 12, 32, true},
                   {"Box09", 32, 12, 32, true},
                   {"Box10", 32, 12, 32, true}},
                  3,
                  0,
                  0,
                  {"CWALL02", "IMAGE1", "IMAGE2", "shade"}}),
    [](const auto &info) {
        // A dot is not allowed in a GoogleTest name, so "fels.3ds" becomes "fels_3ds".
        std::string name = info.param.file;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// Two keyframer nodes place the same mesh with the same instance name under
// different dummies: the reader refuses a node equal to an earlier one.
TEST_F(SceneTest, RefusesRepeatedNodesOfARealFile)
{
    EXPECT_EQ(ImportReal("cube_hierarchy.3ds"), nullptr);
    EXPECT_TRUE(Reported("File 'c:\\cube_hierarchy.3ds' is corrupt\n"));
    // The data could be read and was refused for its structure, so there is a report line but no
    // engine failure. The text file below gives both.
    EXPECT_TRUE(diag.failures.empty());
}

// A text file: its first "chunk" claims far more than the file holds.
TEST_F(SceneTest, TextFileStopsAtTheChunkHeaderItCannotRead)
{
    EXPECT_EQ(ImportReal("wrong.3ds"), nullptr);
    EXPECT_TRUE(diag.Failed("Could not read chunk header from file 'c:\\wrong.3ds'"));
    EXPECT_TRUE(Reported("File 'c:\\wrong.3ds' is corrupt\n"));
}

// Takes bare file names, because the expected values come from lib3ds at run time and not from a
// table.
class AgainstLib3ds : public SceneTest, public ::testing::WithParamInterface<const char *> {};

// Every face's vertices, texture coordinates, edge flags and material as
// lib3ds reads them, with the file's own axes.
TEST_P(AgainstLib3ds, FacesMatchVertexByVertex)
{
    const std::string file = GetParam();
    Lib3dsFile *ref = lib3ds_file_load(TestData("3ds/" + file).c_str());
    ASSERT_NE(ref, nullptr);
    // With a flat hierarchy the keyframer nodes are ignored, and no axis conversion or scale is
    // asked for, so positions can be compared with lib3ds for exact equality.
    vx_fmt_results *r = ImportReal(file, VX_FMT_ALL, quon::test::Settings(VX_3DS_FLAT_HIERARCHY));
    ASSERT_NE(r, nullptr);

    int meshes = 0;
    for (Lib3dsMesh *mesh = ref->meshes; mesh; mesh = mesh->next, ++meshes) {
        SCOPED_TRACE(mesh->name);
        vx_model *m = nullptr;
        // Models are matched by name, since the two readers need not list the meshes in the same
        // order.
        for (vx_uint32 i = 0; i < r->nmodels; ++i)
            if (std::strcmp(r->models[i]->identifier, mesh->name) == 0)
                m = r->models[i];
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->nfaces, mesh->faces);
        for (vx_uint32 f = 0; f < mesh->faces; ++f) {
            const Lib3dsFace &want = mesh->faceL[f];
            const vx_face &got = m->faces[f];
            for (int k = 0; k < 3; ++k) {
                // Vertices are reached through the face corners on both sides. The importer
                // numbers vertices in the order the faces use them, so equal indices need not mean
                // equal vertices.
                const vx_vertex &v = m->vertices[got.vertices[k]];
                const Lib3dsPoint &p = mesh->pointL[want.points[k]];
                ASSERT_EQ(v.p.x, p.pos[0]) << "face " << f;
                ASSERT_EQ(v.p.y, p.pos[1]) << "face " << f;
                ASSERT_EQ(v.p.z, p.pos[2]) << "face " << f;
                // A mesh without texture coordinates has a texel count of 0, and then texelL must
                // not be indexed.
                if (mesh->texels) {
                    ASSERT_EQ(v.map.x, mesh->texelL[want.points[k]][0]) << "face " << f;
                    // The importer flips the sign of the second texture coordinate.
                    ASSERT_EQ(v.map.y, -mesh->texelL[want.points[k]][1]) << "face " << f;
                }
            }
            // Bits 4, 2 and 1 show the edges AB, BC and CA; the engine hides
            // edges 0, 1 and 2.
            const int hidden = (want.flags & 4 ? 0 : 1) | (want.flags & 2 ? 0 : 2) | (want.flags & 1 ? 0 : 4);
            // For example, flags 6 show AB and BC, so just bit 4 is set and edge 2 is hidden;
            // flags 7 give 0 and flags 0 give 7.
            ASSERT_EQ(got.flags, hidden) << "face " << f;
            // A face without a material has a null pointer here and an empty name in lib3ds, so
            // null is compared as "".
            ASSERT_STREQ(got.material ? got.material->identifier : "", want.material) << "face " << f;
        }
    }
    // Each lib3ds mesh found its model above; equal counts also rule out models that lib3ds does
    // not know, such as a mesh split in two.
    EXPECT_EQ(meshes, static_cast<int>(r->nmodels));
    lib3ds_file_free(ref);
    VxResFree(r);
}

// The same seven files as in the suite above, which leaves out the two that the importer refuses.
INSTANTIATE_TEST_SUITE_P(Files, AgainstLib3ds,
                         ::testing::Values("CameraRollAnim.3ds", "RotatingCube.3DS", "UVTransform_Normal.3DS",
                                           "cube_two_instances.3ds", "cube_with_diffuse_texture.3DS", "fels.3ds",
                                           "test1.3ds"),
                         [](const auto &info) {
                             // The parameter is a plain C string here, so it is copied before its
                             // dots are replaced.
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

} // namespace
