// Scene files that are broken: cut anywhere, or with counts, indices,
// parents and chunks that do not fit. Loading gives what can be read, with
// the message of what was wrong, stays inside its buffers and leaves the
// DatafileStack empty.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "v1db/scene_file_fixture.h"

namespace quon::test {
namespace {

using SceneFileBad = SceneFileTest;

// Cut positions: every byte of a binary file, or for text a few places on
// each line.
std::vector<size_t> Cuts(const std::string &whole, bool text)
{
    std::vector<size_t> cuts;
    // Starting at 8 keeps whole[at - 3] inside the string, and stopping short of size() leaves the
    // uncut file out. With a newline at offset 20, text is cut at 20 (the line without its
    // newline), 21 (just after it) and 23 (two characters into the next line).
    for (size_t at = 8; at < whole.size(); ++at)
        if (!text || whole[at - 1] == '\n' || whole[at] == '\n' || whole[at - 3] == '\n')
            cuts.push_back(at);
    return cuts;
}

// Saves each kind of file whole in both modes, keeps the bytes in memory, then loads every cut of
// them from one scratch file. What a cut model holds is compared with the object it was saved
// from, which stays alive for the whole test.
TEST_F(SceneFileBad, CutFilesGiveWhatTheyHold)
{
    RegisterMaterialsAndMaps();
    vx_model *box = VxModelAdd(SampleModel("box", true));
    vx_model *models[2] = {box, SampleModel("second", true)};
    vx_actor *root = NamedActor(nullptr, "root");
    // The three actors form one tree, root over lamp over cam, so the save counts 1 and a cut file
    // may give back 1 actor at most.
    NamedActor(NamedActor(root, "lamp", VX_ACTOR_LIGHT), "cam", VX_ACTOR_CAMERA)->model = box;
    vx_material *mat = VxMaterialAllocate("m");
    mat->colour_map = brick;
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        VxWriteModeSet(mode);
        ASSERT_EQ(VxModelSaveMany(Path("models").c_str(), models, 2), 2u);
        ASSERT_EQ(VxActorSave(Path("actors").c_str(), root), 1u);
        ASSERT_EQ(VxMaterialSave(Path("material").c_str(), mat), 1u);
        const std::string files[3] = {Bytes("models"), Bytes("actors"), Bytes("material")};
        for (int kind = 0; kind < 3; ++kind) {
            for (size_t cut : Cuts(files[kind], mode == VX_FS_MODE_TEXT)) {
                SCOPED_TRACE(std::to_string(mode) + " kind " + std::to_string(kind) + " cut at " +
                             std::to_string(cut));
                Put("cut", files[kind].substr(0, cut));
                // One array serves all three loaders. The third slot is more than any of the files
                // needs, so an object too many would show in n.
                void *got[3] = {};
                vx_uint32 n = kind == 0   ? VxModelLoadMany(Path("cut").c_str(), reinterpret_cast<vx_model **>(got), 3)
                              : kind == 1 ? VxActorLoadMany(Path("cut").c_str(), reinterpret_cast<vx_actor **>(got), 3)
                                          : VxMaterialLoadMany(Path("cut").c_str(),
                                                               reinterpret_cast<vx_material **>(got), 3);
                EXPECT_LE(n, kind == 0 ? 2u : 1u);
                EXPECT_EQ(DfStackDepth(), 0u);
                // VxModelFileCount has to agree with the loader on every cut: a model that the
                // loader drops must not be counted either.
                if (kind == 0) {
                    vx_uint16 counted = 0;
                    EXPECT_EQ(VxModelFileCount(Path("cut").c_str(), &counted), VXE_OK);
                    EXPECT_EQ(counted, n);
                }
                // A model comes back as it was saved, up to the chunks the
                // cut left out: what it says it holds is what was written.
                for (vx_uint32 i = 0; kind == 0 && i < n; ++i) {
                    // Pairing got[i] with models[i] also demands that a cut costs models from the
                    // end: if "box" were lost and "second" kept, the comparisons below would fail.
                    auto *m = static_cast<vx_model *>(got[i]);
                    const vx_model *saved = models[i];
                    // A name the cut ends is kept as far as it goes.
                    const std::string name = m->identifier ? m->identifier : "";
                    // rfind with position 0 can match only at the start, so this is a prefix test:
                    // "sec" passes for "second", and so does an empty name.
                    EXPECT_EQ(std::string(saved->identifier).rfind(name, 0), 0u) << name;
                    // Zero vertices means the cut came before they could be read. Any other count
                    // must be the full one, as a half-read array is not accepted.
                    if (m->nvertices != 0) {
                        // An ASSERT, because the loop runs to the loaded count and indexes the
                        // saved array with it.
                        ASSERT_EQ(m->nvertices, saved->nvertices);
                        for (int v = 0; v < m->nvertices; ++v) {
                            EXPECT_EQ(m->vertices[v].p.x, saved->vertices[v].p.x);
                            EXPECT_EQ(m->vertices[v].p.y, saved->vertices[v].p.y);
                            EXPECT_EQ(m->vertices[v].p.z, saved->vertices[v].p.z);
                            // Coordinates come with their own chunk, after.
                            if (m->vertices[v].map.x != 0 || m->vertices[v].map.y != 0) {
                                // No mapped sample vertex has the coordinates (0, 0): they run
                                // from (0, 1) to (0.375, 0.25). A pair of zeros can therefore only
                                // mean that the coordinates were not loaded, and is skipped above.
                                EXPECT_EQ(m->vertices[v].map.y, saved->vertices[v].map.y);
                            }
                        }
                    }
                    if (m->nfaces != 0) {
                        ASSERT_EQ(m->nfaces, saved->nfaces);
                        for (int f = 0; f < m->nfaces; ++f) {
                            // The 6 bytes are the three 16-bit vertex indices of a face.
                            EXPECT_EQ(std::memcmp(m->faces[f].vertices, saved->faces[f].vertices, 6), 0);
                            EXPECT_EQ(m->faces[f].smoothing, saved->faces[f].smoothing);
                            EXPECT_EQ(m->faces[f].flags, saved->faces[f].flags);
                            // Null is accepted, since the face materials may be cut off and the
                            // third sample face has none anyway. A material that is set must be
                            // the very object saved, so one on the third face would fail.
                            if (m->faces[f].material != nullptr) {
                                EXPECT_EQ(m->faces[f].material, saved->faces[f].material);
                            }
                        }
                    }
                }
            }
        }
    }
}

// A cut between the elements of a block is worse than a missing chunk: the second model is dropped
// whole with a warning, while the first, already complete, still loads.
TEST_F(SceneFileBad, AFileCutInsideAFaceMaterialBlockDropsThatModel)
{
    RegisterMaterialsAndMaps();
    vx_model *models[2] = {SampleModel("first", false), SampleModel("second", false)};
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        VxWriteModeSet(mode);
        ASSERT_EQ(VxModelSaveMany(Path("models").c_str(), models, 2), 2u);
        // The first two faces use materials A and B, which puts the elements 1 and 2 side by side
        // in the block. The search runs from the back because the vertex indices 0, 1, 2 hold the
        // same bytes earlier on. Adding 4 hex digits, or 2 bytes, keeps the 1 and cuts before the
        // 2.
        std::string whole = Bytes("models");
        // Inside the last block's elements.
        size_t at = mode == VX_FS_MODE_TEXT ? whole.rfind("00010002") + 4 : whole.rfind(std::string("\0\1\0\2", 4)) + 2;
        Put("cut", whole.substr(0, at));
        // The warning must come from this mode's load, not be left over from the previous round.
        diag.warnings.clear();
        vx_model *got[2] = {};
        EXPECT_EQ(VxModelLoadMany(Path("cut").c_str(), got, 2), 1u) << mode;
        EXPECT_STREQ(got[0]->identifier, "first");
        EXPECT_TRUE(diag.Warned("Unexpected EOF in block"));
    }
    // Nothing clears the failures in this test, so this covers both modes: the cut may warn but
    // not fail. The streamed failures[0] is evaluated only when the check fails, so an empty list
    // is not indexed.
    EXPECT_TRUE(diag.failures.empty()) << diag.failures[0];
}

// A model file with one thing wrong; the message it gives and the models
// it still loads.
struct BadModel {
    const char *what;
    std::string bytes;
    // Null when the file must load without any message.
    const char *message; // in a failure or a warning
    // What VxModelLoadMany must return, counting models that load with a part missing.
    vx_uint32 loaded;
};

// The claimed count and the number of records are separate so that they can disagree. A record is
// 12 bytes, so Vertices(5, 3) has a body of 4 + 36 = 40 bytes that claims 5. Each x is the
// record's own index, which lets a test tell which record a vertex came from.
Bin Vertices(uint32_t count, int records)
{
    Bin v = Bin().u32(count);
    for (int i = 0; i < records; ++i)
        v.f32(i).f32(0).f32(1);
    return v;
}

// Takes the indices in threes and ignores one or two left over. A record is 9 bytes: three
// indices, a smoothing of 1 and flags of 0. The count is written as given, whatever the list
// holds.
Bin Faces(uint32_t count, std::vector<vx_uint16> vertices)
{
    Bin f = Bin().u32(count);
    for (size_t i = 0; i + 2 < vertices.size(); i += 3)
        f.u16(vertices[i]).u16(vertices[i + 1]).u16(vertices[i + 2]).u16(1).u8(0);
    return f;
}

// Only the model's own chunk. Further chunks can be chained onto the result, and the caller has to
// add kEnd to finish the model.
Bin Model(const char *name)
{
    return Bin().chunk(DF_CHUNKID_MODEL, Bin().u16(0).str(name));
}

// Puts FILE_INFO in front and joins the chunks as they stand. No END is added, so a case can leave
// it out on purpose.
std::string File(std::initializer_list<Bin> chunks)
{
    Bin file = FileInfo(DF_FILE_TYPE_MODEL);
    for (const Bin &c : chunks)
        file.s += c.s;
    return file.s;
}

// An END chunk is a bare header with a length of 0.
const Bin kEnd = Bin().chunk(DF_CHUNKID_END, Bin());

TEST_F(SceneFileBad, ModelFilesWithOneThingWrong)
{
    RegisterMaterialsAndMaps();
    // Placed after the broken part in many cases, to show that loading picks up again at the next
    // chunk.
    const Bin good = Model("good").chunk(DF_CHUNKID_VERTICES, Vertices(3, 3)).chunk(DF_CHUNKID_FACES, Faces(1, {0, 1, 2}));
    const BadModel cases[] = {
        {"a vertex count beyond 16 bits",
         File({Model("m").chunk(DF_CHUNKID_VERTICES, Vertices(70000, 2)), kEnd, good, kEnd}),
         "Vertices: 70000 are more than a model holds", 2},
        {"a face count of 4 billion",
         File({Model("m").chunk(DF_CHUNKID_FACES, Faces(0xFFFFFFFF, {0, 1, 2})), kEnd, good, kEnd}),
         "Faces: 4294967295 are more than a model holds", 2},
        {"more texture coordinates than vertices",
         File({good, Bin().chunk(DF_CHUNKID_VERTEX_UV, Bin().u32(4).f32(0).f32(0)), kEnd}),
         "Vertex UV: too many entries", 1},
        {"more face materials than faces",
         File({good, Bin().chunk(DF_CHUNKID_MATERIAL_INDEX, Bin().u32(1).str("A")),
               Bin().chunk(DF_CHUNKID_FACE_MATERIAL, Bin().u32(3).u32(2).u16(1).u16(1).u16(1)), kEnd}),
         "Face Materials: too many entries", 1},
        {"face materials of the wrong size",
         File({good, Bin().chunk(DF_CHUNKID_MATERIAL_INDEX, Bin().u32(1).str("A")),
               Bin().chunk(DF_CHUNKID_FACE_MATERIAL, Bin().u32(1).u32(4).u32(1)), kEnd}),
         "block size mismatch", 1},
        {"face materials without an index",
         File({good, Bin().chunk(DF_CHUNKID_FACE_MATERIAL, Bin().u32(1).u32(2).u16(1)), kEnd}),
         "DatafileStack type mismatch, wanted 5, got 8", 1},
        {"vertices without a model", File({Bin().chunk(DF_CHUNKID_VERTICES, Vertices(3, 3)), good, kEnd}),
         "DatafileStack type mismatch, wanted 8, got 21", 1},
        {"a material index of 4 billion names",
         File({good, Bin().chunk(DF_CHUNKID_MATERIAL_INDEX, Bin().u32(0xFFFFFFFF).str("A").str("B")), kEnd}),
         "Material index: 4294967295 names", 0}, // what follows is read as names
        {"an old material index longer than the file",
         File({Bin().u32(DF_CHUNKID_OLD_MATERIAL_INDEX).u32(0x7FFFFFFF).u8('A')}),
         "could not read material index", 0},
        {"old faces without vertices",
         File({Bin().chunk(DF_CHUNKID_OLD_MATERIAL_INDEX, Bin().str("A")),
               Bin().chunk(DF_CHUNKID_OLD_FACES, Bin().u16(0).u16(0).u16(0).u16(0).u32(0)),
               Bin().chunk(DF_CHUNKID_OLD_MODEL, Bin().u16(0).str("o")), kEnd}),
         "DatafileStack type mismatch, wanted 6, got 5", 1},
        {"old vertices of no records", File({Bin().chunk(DF_CHUNKID_OLD_VERTICES, Bin().u32(0)), good, kEnd}),
         "Vertices: 0 in one chunk", 1},
        {"unknown chunks between the known ones",
         File({Model("m"), Bin().chunk(200, Bin().u32(1)), Bin().chunk(0x90000000, Bin().u32(2).u32(3)),
               Bin().chunk(DF_CHUNKID_VERTICES, Vertices(3, 3)), Bin().chunk(0xFFFFFFFF, Bin()), kEnd}),
         nullptr, 1},
    };
    // Built in a loop, so it cannot sit in the table above. With no END between them the models
    // pile up, 50 more than DF_STACK_SIZE.
    std::string unfinished;
    for (int i = 0; i < DF_STACK_SIZE + 50; ++i)
        unfinished += Model("m").s;
    std::vector<BadModel> all(std::begin(cases), std::end(cases));
    all.push_back({"more unfinished models than the stack holds", File({Bin{unfinished}}), "DatafileStack Overflow", 1});
    for (const BadModel &c : all) {
        SCOPED_TRACE(c.what);
        // diag gathers messages across loads, so without clearing, one case could pass on the
        // message of the case before.
        diag.failures.clear();
        diag.warnings.clear();
        Put("bad", c.bytes);
        vx_model *got[3] = {};
        EXPECT_EQ(VxModelLoadMany(Path("bad").c_str(), got, 3), c.loaded);
        // Checked after every case, because entries left on the stack would be there when the next
        // file is loaded.
        EXPECT_EQ(DfStackDepth(), 0u);
        if (c.message) {
            EXPECT_TRUE(diag.Failed(c.message) || diag.Warned(c.message))
                << (diag.failures.empty() ? (diag.warnings.empty() ? "" : diag.warnings[0]) : diag.failures[0]);
        } else {
            // Unknown chunks have to be skipped by their length without a word, even with the ids
            // 0x90000000 and 0xFFFFFFFF, and the vertices between them must still reach the model.
            EXPECT_TRUE(diag.failures.empty() && diag.warnings.empty());
            ASSERT_NE(got[0], nullptr);
            EXPECT_EQ(got[0]->nvertices, 3);
        }
    }
}

// Loading does not check face indices against the vertex count: 999 stays although only 0 to 2
// exist. Code that follows the indices of a freshly loaded model has to check them first.
TEST_F(SceneFileBad, FaceIndicesBeyondTheVerticesAreLoadedAsTheyStand)
{
    Put("bad", File({Model("m").chunk(DF_CHUNKID_VERTICES, Vertices(3, 3)).chunk(DF_CHUNKID_FACES,
                                                                                 Faces(1, {0, 999, 2})),
                     kEnd}));
    vx_model *m = VxModelLoad(Path("bad").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->faces[0].vertices[1], 999) << "preparation is what refuses them";
    EXPECT_EQ(m->nvertices, 3);
}

TEST_F(SceneFileBad, CountsBeyondTheRecordsInText)
{
    // Eight vertices claimed, two there: that model goes, and the next chunk
    // is read as a chunk, so the model after it loads whole.
    const std::string model = "*MODEL 3\n  struct vx_model\n    uint_16 0\n    asciz \"%\"\n";
    // Closes a model with one face over vertices 0, 1 and 1, so two vertices are enough for it.
    const std::string faces = "*FACES 7\n count 1\n  struct vx_face\n    uint_16 0\n    uint_16 1\n    uint_16 1\n"
                              "    uint_16 1\n    uint_8 0\n*END 0\n";
    // Puts the name in place of the single % in the template, so both models share the same text.
    auto named = [&](const char *name) { return model.substr(0, model.find('%')) + name + model.substr(model.find('%') + 1); };
    const std::string two = "  struct vx_vertex\n    scalar 1\n    scalar 2\n    scalar 3\n"
                            "  struct vx_vertex\n    scalar 4\n    scalar 5\n    scalar 6\n";
    const std::string text = "*FILE_INFO 3\n  struct file_info\n    enum_32 FILE_TYPE_MODEL\n    uint_32 2\n" +
                             named("m") + "*VERTICES 33\n count 8\n" + two + faces + named("n") +
                             "*VERTICES 9\n count 2\n" + two + faces;
    Put("bad", text);
    vx_model *got[2] = {};
    ASSERT_EQ(VxModelLoadMany(Path("bad").c_str(), got, 2), 1u);
    EXPECT_STREQ(got[0]->identifier, "n");
    ASSERT_EQ(got[0]->nvertices, 2);
    // The 6 is the last scalar of the second record, so both records were read to their end.
    EXPECT_EQ(got[0]->vertices[1].p.z, 6);
    EXPECT_EQ(got[0]->nfaces, 1);
    EXPECT_TRUE(diag.Warned("Vertices: 8 counted, 2 in the chunk; the model is dropped"));
    vx_uint16 counted = 0;
    EXPECT_EQ(VxModelFileCount(Path("bad").c_str(), &counted), VXE_OK);
    EXPECT_EQ(counted, 1);
}

// A count larger than its chunk holds costs the whole model, not just the chunk, and only as a
// warning. The model that follows must come through untouched. The last two cases end the file
// right after the count, so there is nothing left to load.
TEST_F(SceneFileBad, CountsBeyondTheirChunkDropThatModelAndTheNextLoadsWhole)
{
    RegisterMaterialsAndMaps();
    const Bin good = Model("good").chunk(DF_CHUNKID_VERTICES, Vertices(3, 3)).chunk(DF_CHUNKID_FACES, Faces(1, {0, 1, 2}));
    const Bin three = Bin().chunk(DF_CHUNKID_VERTICES, Vertices(3, 3));
    const Bin face = Bin().chunk(DF_CHUNKID_FACES, Faces(1, {0, 1, 2}));
    const BadModel cases[] = {
        {"5 vertices claimed, 3 there", File({Model("m").chunk(DF_CHUNKID_VERTICES, Vertices(5, 3)), face, kEnd, good, kEnd}),
         "Vertices: 5 counted, 3 in the chunk", 1},
        {"3 faces claimed, 1 there", File({Model("m"), three, Bin().chunk(DF_CHUNKID_FACES, Faces(3, {0, 1, 2})), kEnd, good, kEnd}),
         "Faces: 3 counted, 1 in the chunk", 1},
        {"3 coordinates claimed, 1 there",
         File({Model("m"), three, face, Bin().chunk(DF_CHUNKID_VERTEX_UV, Bin().u32(3).f32(0).f32(0)), kEnd, good, kEnd}),
         "Vertex UV: 3 counted, 1 in the chunk", 1},
        {"2 older faces claimed, 1 there",
         File({Model("m"), three, Bin().chunk(DF_CHUNKID_OLD_FACES_1, Bin().u32(2).u16(0).u16(1).u16(2).u8(1).u8(0)), kEnd,
               good, kEnd}),
         "Faces: 2 counted, 1 in the chunk", 1},
        {"3 material names claimed, 1 there",
         File({Model("m"), three, face, Bin().chunk(DF_CHUNKID_MATERIAL_INDEX, Bin().u32(3).str("A")),
               Bin().chunk(DF_CHUNKID_FACE_MATERIAL, Bin().u32(1).u32(2).u16(1)), kEnd, good, kEnd}),
         "Material index: 3 counted, 1 in the chunk", 1},
        {"fewer vertices claimed than the chunk holds", File({Model("m").chunk(DF_CHUNKID_VERTICES, Vertices(2, 3)), face, kEnd, good, kEnd}),
         nullptr, 2},
        {"all the vertices a model holds, at the end of the file",
         File({Model("m"), Bin().u32(DF_CHUNKID_VERTICES).u32(4 + 65535 * 12).u32(65535)}), "Vertices: 65535 counted, 0 in the chunk", 0},
        {"a face at the end of the file", File({Model("m"), three, Bin().u32(DF_CHUNKID_FACES).u32(4 + 9).u32(1)}),
         "Faces: 1 counted, 0 in the chunk", 0},
    };
    for (const BadModel &c : cases) {
        SCOPED_TRACE(c.what);
        diag.failures.clear();
        diag.warnings.clear();
        Put("bad", c.bytes);
        vx_model *got[3] = {};
        // An ASSERT, because the loop below dereferences got[i] for every model expected.
        ASSERT_EQ(VxModelLoadMany(Path("bad").c_str(), got, 3), c.loaded);
        EXPECT_EQ(DfStackDepth(), 0u);
        vx_uint16 counted = 0;
        EXPECT_EQ(VxModelFileCount(Path("bad").c_str(), &counted), VXE_OK);
        EXPECT_EQ(counted, c.loaded);
        for (vx_uint32 i = 0; i < c.loaded; ++i) {
            // The last model loaded is "good" with 3 vertices. Only the case that claims 2 of 3
            // records loads another one before it, and that model keeps the 2 it claimed.
            ASSERT_EQ(got[i]->nvertices, i + 1 == c.loaded ? 3 : 2);
            ASSERT_EQ(got[i]->nfaces, 1);
            // Vertices() sets x to the record index, so the last vertex has x = 1 in a model of
            // two and x = 2 in a model of three.
            EXPECT_EQ(got[i]->vertices[got[i]->nvertices - 1].p.x, got[i]->nvertices - 1);
            // Holds for the two-vertex model as well, although its vertices end at index 1: the
            // face is kept as written.
            EXPECT_EQ(got[i]->faces[0].vertices[2], 2);
        }
        if (c.message != nullptr)
            EXPECT_TRUE(diag.Warned(c.message)) << (diag.warnings.empty() ? "" : diag.warnings[0]);
        else
            EXPECT_TRUE(diag.warnings.empty() && diag.failures.empty());
    }
}

// An actor file with one thing wrong.
struct BadActor {
    const char *what;
    // Without FILE_INFO, which the loop puts in front.
    Bin chunks;
    // Null when no failure may be reported; warnings are not looked at then.
    const char *message;
    vx_uint32 loaded;
};

Bin Actor(const char *name, vx_uint8 type)
{
    return Bin().chunk(DF_CHUNKID_ACTOR, Bin().u8(type).u8(0).str(name));
}

TEST_F(SceneFileBad, ActorFilesWithOneThingWrong)
{
    // The chunk has no body: it works on the actors already read, so its place among the chunks
    // decides what becomes a child of what.
    const Bin add = Bin().chunk(DF_CHUNKID_ACTOR_ADD_CHILD, Bin());
    const Bin plane = Bin().chunk(DF_CHUNKID_PLANE, Bin().f32(0).f32(0).f32(1).f32(0));
    // Rows that join strings fill Bin::s directly through brace elision, which works because s is
    // Bin's only member. In the last row three actors and one add leave two trees, a and b, with c
    // under b.
    const BadActor cases[] = {
        {"a child without a parent", Actor("orphan", 0).chunk(DF_CHUNKID_ACTOR_ADD_CHILD, Bin()).chunk(0, Bin()),
         "DatafileStack type mismatch, wanted 4, got 21", 0},
        {"a transform chunk without its transform", Actor("a", 0).chunk(DF_CHUNKID_ACTOR_TRANSFORM, Bin()).chunk(0, Bin()),
         "DatafileStack type mismatch, wanted 16, got 4", 1},
        {"a plane given to a light", Actor("a", VX_ACTOR_LIGHT).s + plane.s + Bin().chunk(DF_CHUNKID_ACTOR_CLIP_PLANE, Bin()).s +
             Bin().chunk(0, Bin()).s,
         "Actor \"a\": a vx_plane record does not fit its type", 1},
        {"an actor type with no name", Actor("a", 200).chunk(0, Bin()), "Actor \"a\": 200 is not an actor type", 1},
        {"a model name nothing has", Actor("a", VX_ACTOR_MODEL).chunk(DF_CHUNKID_ACTOR_MODEL, Bin().str("none")).chunk(0, Bin()),
         nullptr, 1},
        {"two trees and one END: the first is taken at the end of the file",
         Actor("a", 0).s + Actor("b", 0).s + Actor("c", 0).s + add.s + Bin().chunk(0, Bin()).s, nullptr, 2},
    };
    for (const BadActor &c : cases) {
        SCOPED_TRACE(c.what);
        diag.failures.clear();
        diag.warnings.clear();
        Put("bad", FileInfo(DF_FILE_TYPE_ACTORS).s + c.chunks.s);
        vx_actor *got[3] = {};
        EXPECT_EQ(VxActorLoadMany(Path("bad").c_str(), got, 3), c.loaded);
        EXPECT_EQ(DfStackDepth(), 0u);
        if (c.message) {
            EXPECT_TRUE(diag.Failed(c.message) || diag.Warned(c.message))
                << (diag.failures.empty() ? (diag.warnings.empty() ? "" : diag.warnings[0]) : diag.failures[0]);
        } else {
            EXPECT_TRUE(diag.failures.empty()) << diag.failures[0];
        }
        for (vx_uint32 i = 0; i < c.loaded; ++i) {
            ASSERT_NE(got[i], nullptr);
            // The plane meant for the light is refused, and the refusal must not cost the light
            // the data it already had or replace it with another class.
            if (got[i]->type == VX_ACTOR_LIGHT) {
                EXPECT_NE(got[i]->type_data, nullptr) << "the default light stays";
                EXPECT_EQ(VxResClass(got[i]->type_data), VX_RES_LIGHT);
            }
        }
    }
}

} // namespace
} // namespace quon::test
