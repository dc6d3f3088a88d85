// Material scripts: every member keyword, the defaults, writing and reading
// back, and the reports for scripts with mistakes.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fmt/scene_fixture.h"
#include "support/file_size_limit.h"

namespace {

using quon::test::SceneTest;

// Shared setup for the script tests. It registers five named pixelmaps that scripts can refer to,
// and its loaders turn script text into materials by writing the text to a file and reading it
// back through the library, so each load covers the whole path from disk to struct.
class MaterialScript : public SceneTest {
protected:
    MaterialScript()
    {
        // Registered pixelmaps for the members that name them.
        for (const char *name : {"brick", "door", "shade", "blend", "fog"}) {
            // One index pixel is enough, because the tests compare only pixelmap pointers and
            // don't look at the contents.
            vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 1, 1, nullptr, 0);
            pm->identifier = VxResStrDup(pm, name);
            // Maps and tables are separate registries. "brick" is the only map, which lets
            // colour_map find it while index_shade does not; the other four names are found as
            // tables.
            if (std::strcmp(name, "brick") == 0)
                VxMapAdd(pm);
            else
                VxTableAdd(pm);
            // The order of the names fixes the positions the tests rely on: 0 brick, 1 door, 2
            // shade, 3 blend, 4 fog. Append new names at the end, or the indices in the checks
            // shift.
            maps.push_back(pm);
        }
    }
    ~MaterialScript() override
    {
        // The vector doesn't record which registry holds a pixelmap, so each one is removed from
        // both, although it was added to just one. Removal comes before the free so that no
        // registry is left pointing at released memory.
        for (vx_pixelmap *pm : maps) {
            VxMapRemove(pm);
            VxTableRemove(pm);
            VxPixelmapFree(pm);
        }
    }

    // The array is first sized to max so the loader has room to write, then cut down to the count
    // it returned. The size of the result is therefore the number of blocks read.
    std::vector<vx_material *> Load(const std::string &text, vx_uint16 max = 16)
    {
        // The host path drive_c/mat.scp and the library path c:\mat.scp name the same file. Each
        // call overwrites it, so a test that saves to that path and then calls Load must read the
        // saved text first.
        root.Write("drive_c/mat.scp", text);
        std::vector<vx_material *> out(max);
        out.resize(VxMaterialScriptLoadMany("c:\\mat.scp", out.data(), max));
        return out;
    }

    // One block holding the member line.
    vx_material *LoadMember(const std::string &line)
    {
        std::vector<vx_material *> m = Load("material = [ " + line + " ];\n");
        return m.size() == 1 ? m[0] : nullptr;
    }

    std::vector<vx_pixelmap *> maps;
};

// What every material read from a script starts from.
void ExpectDefaults(const vx_material *m)
{
    // White, with a zero top byte. Colours are packed with red in bits 16 to 23, green in 8 to 15
    // and blue in 0 to 7.
    EXPECT_EQ(m->colour, 0xFFFFFFu);
    EXPECT_EQ(m->opacity, 255);
    // 0.1 and 0.7 have no exact binary form, so these comparisons allow the few units of rounding
    // that EXPECT_FLOAT_EQ accepts.
    EXPECT_FLOAT_EQ(m->ka, 0.1f);
    EXPECT_FLOAT_EQ(m->kd, 0.7f);
    EXPECT_FLOAT_EQ(m->ks, 0.0f);
    EXPECT_FLOAT_EQ(m->power, 20.0f);
    EXPECT_EQ(m->flags, static_cast<vx_uint32>(VX_MATF_LIGHT));
    const float identity[3][2] = {{1, 0}, {0, 1}, {0, 0}};
    // Compares bytes, so it is stricter than ==: a negative zero in the matrix would fail here.
    EXPECT_EQ(std::memcmp(m->map_transform.m, identity, sizeof identity), 0);
    EXPECT_EQ(m->index_base, 0);
    EXPECT_EQ(m->index_range, 63);
    EXPECT_EQ(m->colour_map, nullptr);
    EXPECT_EQ(m->screendoor, nullptr);
    EXPECT_EQ(m->index_shade, nullptr);
    EXPECT_EQ(m->index_blend, nullptr);
    EXPECT_EQ(m->index_fog, nullptr);
    EXPECT_EQ(m->fog_min, 0.0f);
    EXPECT_EQ(m->fog_max, 0.0f);
    EXPECT_EQ(m->fog_colour, 0u);
    EXPECT_EQ(m->subdivide_tolerance, 0);
    EXPECT_EQ(m->mode, 0u);
    EXPECT_EQ(m->extra_surface, nullptr);
}

TEST_F(MaterialScript, BlockWithOnlyAnIdentifierHasTheDefaults)
{
    vx_material *m = LoadMember("identifier = \"plain\";");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->identifier, "plain");
    // The name has to be a child resource of the material and not a loose string, which ties its
    // lifetime to the material's.
    EXPECT_TRUE(VxResIsChild(m, m->identifier));
    ExpectDefaults(m);
    EXPECT_TRUE(diag.failures.empty());
    EXPECT_TRUE(diag.warnings.empty());
}

TEST_F(MaterialScript, EveryMemberKeywordSetsItsMember)
{
    struct Case {
        const char *line;
        // A plain function pointer, so the lambdas in the table can't capture anything. The
        // fixture's pixelmaps are handed in as the second argument instead.
        bool (*check)(const vx_material *, const std::vector<vx_pixelmap *> &);
    };
    // Numbers are converted without clamping. A red of 300 is 0x12C, and shifted left by 16 it
    // gives 0x12C0000, spilling above the red byte. Fractions are cut off, so 1.9 becomes 1 and
    // 128.7 becomes 128. An opacity of 257 keeps its low eight bits, which gives 1. The float
    // cases use values that binary holds exactly, so == is enough.
    const Case cases[] = {
        {"name = \"n\";", [](const vx_material *m, const auto &) { return std::strcmp(m->identifier, "n") == 0; }},
        {"flags = [prelit, gouraud, environment_i, environment_l, perspective, decal, always_visible, two_sided];",
         [](const vx_material *m, const auto &) {
             // VX_MATF_LIGHT is missing from the expected value: a flags list replaces the default
             // flags and doesn't add to them. "gouraud" sets the same bit as "smooth" in the next
             // case.
             return m->flags == (VX_MATF_PRELIT | VX_MATF_SMOOTH | VX_MATF_ENVIRONMENT_I | VX_MATF_ENVIRONMENT_L |
                                 VX_MATF_PERSPECTIVE | VX_MATF_DECAL | VX_MATF_ALWAYS_VISIBLE | VX_MATF_TWO_SIDED);
         }},
        {"flags = [light, smooth, environment, environment_local, force_z_0, dither, map_antialiasing, "
         "map_interpolation, mip_interpolation, fog_local, subdivide];",
         [](const vx_material *m, const auto &) {
             // Covers the second spellings: "environment" and "environment_local" give the same
             // bits as environment_i and environment_l, and "force_z_0" gives the same bit as
             // "force_front".
             return m->flags == (VX_MATF_LIGHT | VX_MATF_SMOOTH | VX_MATF_ENVIRONMENT_I | VX_MATF_ENVIRONMENT_L |
                                 VX_MATF_FORCE_FRONT | VX_MATF_DITHER | VX_MATF_MAP_ANTIALIASING |
                                 VX_MATF_MAP_INTERPOLATION | VX_MATF_MIP_INTERPOLATION | VX_MATF_FOG_LOCAL |
                                 VX_MATF_SUBDIVIDE);
         }},
        {"flags = [force_front];", [](const vx_material *m, const auto &) { return m->flags == VX_MATF_FORCE_FRONT; }},
        {"flags = [];", [](const vx_material *m, const auto &) { return m->flags == 0; }},
        {"colour = [300, 0, 0];", [](const vx_material *m, const auto &) { return m->colour == 0x12C0000u; }},
        {"colour = [1.9, 2, 3];", [](const vx_material *m, const auto &) { return m->colour == 0x010203u; }},
        {"opacity = 128.7;", [](const vx_material *m, const auto &) { return m->opacity == 128; }},
        {"opacity = 257;", [](const vx_material *m, const auto &) { return m->opacity == 1; }},
        {"ambient = 0.25;", [](const vx_material *m, const auto &) { return m->ka == 0.25f; }},
        {"ka = -1;", [](const vx_material *m, const auto &) { return m->ka == -1.0f; }},
        {"diffuse = 0.5;", [](const vx_material *m, const auto &) { return m->kd == 0.5f; }},
        {"kd = +0.125;", [](const vx_material *m, const auto &) { return m->kd == 0.125f; }},
        {"specular = 0.75;", [](const vx_material *m, const auto &) { return m->ks == 0.75f; }},
        {"ks = 1;", [](const vx_material *m, const auto &) { return m->ks == 1.0f; }},
        {"power = 40;", [](const vx_material *m, const auto &) { return m->power == 40.0f; }},
        {"map_transform = [[2, 0.5], [-1, 3], [0.25, 4]];",
         [](const vx_material *m, const auto &) {
             const float want[3][2] = {{2, 0.5f}, {-1, 3}, {0.25f, 4}};
             return std::memcmp(m->map_transform.m, want, sizeof want) == 0;
         }},
        {"index_base = 10;", [](const vx_material *m, const auto &) { return m->index_base == 10; }},
        {"index_range = 0x1F;", [](const vx_material *m, const auto &) { return m->index_range == 31; }},
        {"colour_map = \"brick\";", [](const vx_material *m, const auto &pm) { return m->colour_map == pm[0]; }},
        {"screen_door = \"door\";", [](const vx_material *m, const auto &pm) { return m->screendoor == pm[1]; }},
        {"screendoor = \"door\";", [](const vx_material *m, const auto &pm) { return m->screendoor == pm[1]; }},
        {"index_shade = \"shade\";", [](const vx_material *m, const auto &pm) { return m->index_shade == pm[2]; }},
        {"index_blend = \"blend\";", [](const vx_material *m, const auto &pm) { return m->index_blend == pm[3]; }},
        {"index_fog = \"fog\";", [](const vx_material *m, const auto &pm) { return m->index_fog == pm[4]; }},
        {"fog_min = 1.5;", [](const vx_material *m, const auto &) { return m->fog_min == 1.5f; }},
        {"fog_max = 99;", [](const vx_material *m, const auto &) { return m->fog_max == 99.0f; }},
        {"fog_colour = [16, 32, 64];", [](const vx_material *m, const auto &) { return m->fog_colour == 0x102040u; }},
        {"subdivide_tolerance = -7;", [](const vx_material *m, const auto &) { return m->subdivide_tolerance == -7; }},
        // Keywords match whatever the case after their first character.
        {"dIFFUSE = 0.5;", [](const vx_material *m, const auto &) { return m->kd == 0.5f; }},
    };
    // Reports are not cleared between cases, so one unexpected report also fails the cases after
    // it. The first trace that fails is the one to look at.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        vx_material *m = LoadMember(c.line);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(c.check(m, maps));
        // The message is built only when the expectation fails, so failures[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(diag.failures.empty()) << diag.failures[0];
        EXPECT_TRUE(diag.warnings.empty());
        VxMaterialFree(m);
    }
}

// Every member the writer writes comes back as it was; the ones it does not
// write come back as the defaults.
TEST_F(MaterialScript, WrittenMaterialsReadBackEqual)
{
    vx_material *m = VxMaterialAllocate("full");
    m->colour = 0x102030;
    m->opacity = 100;
    // These fractions are sums of powers of two and need at most six decimals, which is what the
    // writer prints. They survive the trip through text unchanged, so exact comparison works
    // below. A value such as 1/3 would not.
    m->ka = 0.25f;
    m->kd = 0.5f;
    m->ks = 0.125f;
    m->power = 64.0f;
    // Map interpolation is left out on purpose: the writer has no word for it, so the bit would be
    // lost and the flags would not compare equal.
    m->flags = VX_MATF_LIGHT | VX_MATF_PRELIT | VX_MATF_SMOOTH | VX_MATF_ENVIRONMENT_I | VX_MATF_ENVIRONMENT_L |
               VX_MATF_PERSPECTIVE | VX_MATF_DECAL | VX_MATF_ALWAYS_VISIBLE | VX_MATF_TWO_SIDED |
               VX_MATF_FORCE_FRONT | VX_MATF_DITHER;
    m->map_transform = {{{2, 0.5f}, {-1, 3}, {0.25f, -4}}};
    m->index_base = 12;
    m->index_range = 40;
    m->colour_map = maps[0];
    m->screendoor = maps[1];
    m->index_shade = maps[2];
    m->index_blend = maps[3];
    // Never written.
    m->index_fog = maps[4];
    // Set away from zero so that the zeros expected after loading show that these members were
    // left out of the file.
    m->fog_min = 1;
    m->fog_max = 2;
    m->fog_colour = 0x123456;
    m->subdivide_tolerance = 5;
    vx_material *plain = VxMaterialAllocate("plain");

    vx_material *both[] = {m, plain};
    // Blocks are written in array order and read in file order, so back[0] answers to m and
    // back[1] to plain.
    ASSERT_EQ(VxMaterialScriptSaveMany("c:\\mat.scp", both, 2), 2u);
    vx_material *back[2] = {};
    ASSERT_EQ(VxMaterialScriptLoadMany("c:\\mat.scp", back, 2), 2u);
    EXPECT_TRUE(diag.warnings.empty());
    EXPECT_TRUE(diag.failures.empty());

    const vx_material *r = back[0];
    EXPECT_STREQ(r->identifier, "full");
    EXPECT_EQ(r->colour, m->colour);
    EXPECT_EQ(r->opacity, m->opacity);
    EXPECT_EQ(r->ka, m->ka);
    EXPECT_EQ(r->kd, m->kd);
    EXPECT_EQ(r->ks, m->ks);
    EXPECT_EQ(r->power, m->power);
    EXPECT_EQ(r->flags, m->flags);
    EXPECT_EQ(std::memcmp(&r->map_transform, &m->map_transform, sizeof m->map_transform), 0);
    EXPECT_EQ(r->index_base, m->index_base);
    EXPECT_EQ(r->index_range, m->index_range);
    EXPECT_EQ(r->colour_map, maps[0]);
    EXPECT_EQ(r->screendoor, maps[1]);
    EXPECT_EQ(r->index_shade, maps[2]);
    EXPECT_EQ(r->index_blend, maps[3]);
    EXPECT_EQ(r->index_fog, nullptr);
    EXPECT_EQ(r->fog_min, 0.0f);
    EXPECT_EQ(r->fog_max, 0.0f);
    EXPECT_EQ(r->fog_colour, 0u);
    EXPECT_EQ(r->subdivide_tolerance, 0);

    // The default material of the scene database differs from a script's:
    // its index range is written.
    EXPECT_STREQ(back[1]->identifier, "plain");
    // Compared with the allocated material and not with fixed numbers, so the test holds whatever
    // index values the allocator picks.
    EXPECT_EQ(back[1]->index_base, plain->index_base);
    EXPECT_EQ(back[1]->index_range, plain->index_range);
}

TEST_F(MaterialScript, WritesOnlyWhatDiffersFromTheDefaults)
{
    vx_material *m = VxMaterialAllocate("quiet");
    // Moves both index members to the script defaults. With the allocator's own range the file
    // would gain another line, and the exact text below would not match.
    m->index_base = 0;
    m->index_range = 63;
    ASSERT_EQ(VxMaterialScriptSave("c:\\mat.scp", m), 1u);
    EXPECT_EQ(root.Read("drive_c/mat.scp"), "# Vexa Material Script\n#\n\nmaterial = [\n    identifier = \"quiet\";\n];\n");

    // Flags the writer has no word for leave empty brackets, read as none.
    m->flags = VX_MATF_MAP_INTERPOLATION;
    // Each byte is printed in decimal, red first: 0x0A, 0x0B, 0x0C become 10,11,12.
    m->colour = 0x0A0B0C;
    m->ka = 0.5f;
    m->screendoor = maps[1];
    ASSERT_EQ(VxMaterialScriptSave("c:\\mat.scp", m), 1u);
    EXPECT_EQ(root.Read("drive_c/mat.scp"), "# Vexa Material Script\n#\n\nmaterial = [\n"
                                            "    identifier = \"quiet\";\n"
                                            "    flags = [];\n"
                                            "    colour = [10,11,12];\n"
                                            "    ambient = 0.500000;\n"
                                            "    screen_door = \"door\";\n"
                                            "];\n");
    vx_material *back = VxMaterialScriptLoad("c:\\mat.scp");
    ASSERT_NE(back, nullptr);
    // The empty list matters. Without a flags line the material would read back with the default
    // VX_MATF_LIGHT.
    EXPECT_EQ(back->flags, 0u);

    m->flags = VX_MATF_LIGHT | VX_MATF_TWO_SIDED;
    // Changing a single entry is enough to have all three rows written, since the matrix is
    // compared with the identity as a whole.
    m->map_transform.m[2][0] = 0.5f;
    // Putting these three back to their defaults makes their lines disappear again, leaving flags
    // and the matrix as the only differences.
    m->screendoor = nullptr;
    m->colour = 0xFFFFFF;
    m->ka = 0.1f;
    ASSERT_EQ(VxMaterialScriptSave("c:\\mat.scp", m), 1u);
    EXPECT_EQ(root.Read("drive_c/mat.scp"), "# Vexa Material Script\n#\n\nmaterial = [\n"
                                            "    identifier = \"quiet\";\n"
                                            "    flags = [light, two_sided];\n"
                                            "    map_transform = [\n"
                                            "                     [1.000000,0.000000],\n"
                                            "                     [0.000000,1.000000],\n"
                                            "                     [0.500000,0.000000]\n"
                                            "                    ];\n"
                                            "];\n");
}

TEST_F(MaterialScript, SavesEveryRegisteredMaterialForANullArray)
{
    vx_material *a = VxMaterialAdd(VxMaterialAllocate("a"));
    vx_material *b = VxMaterialAdd(VxMaterialAllocate("b"));
    // With a null array the count argument of 0 doesn't limit anything; the registry decides how
    // many are saved. The registry may hold materials besides a and b, so the result is compared
    // with its count and not with 2.
    EXPECT_EQ(VxMaterialScriptSaveMany("c:\\mat.scp", nullptr, 0), VxMaterialCount(nullptr));
    // Load uses its default limit of 16, so the size check below holds only while no more than 16
    // materials are registered.
    std::vector<vx_material *> back = Load(*root.Read("drive_c/mat.scp"));
    ASSERT_EQ(back.size(), VxMaterialCount(nullptr));
    int found = 0;
    // Looks for the two names anywhere in the result, because their place in the registry is not
    // assumed. The null test guards strcmp against a material without a name.
    for (vx_material *m : back)
        found += m->identifier && (std::strcmp(m->identifier, "a") == 0 || std::strcmp(m->identifier, "b") == 0);
    EXPECT_EQ(found, 2);
    VxMaterialRemove(a);
    VxMaterialRemove(b);
}

TEST_F(MaterialScript, ReadsAtMostMaxBlocksInFileOrder)
{
    const std::string text = "# three\nmaterial = [ name = \"one\"; ];\n"
                             "material = [ name = \"two\"; ]; # after\n"
                             "material = [ name = \"three\"; ];\n";
    std::vector<vx_material *> m = Load(text, 2);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_STREQ(m[0]->identifier, "one");
    EXPECT_STREQ(m[1]->identifier, "two");
    // The same text with the larger limit gives all three, which shows that the earlier load
    // stopped because of max and not because the third block or a comment was bad.
    EXPECT_EQ(Load(text).size(), 3u);
    EXPECT_EQ(VxMaterialScriptLoad("c:\\missing.scp"), nullptr);
    // A missing file and a missing directory are told to the caller by the return value alone:
    // null from the load, 0 from the save, and no entry in the failures.
    EXPECT_EQ(VxMaterialScriptSave("c:\\no\\such\\dir\\mat.scp", m[0]), 0u);
    EXPECT_TRUE(diag.failures.empty());
}

// A script the disk stops part way is not put in place: the old one stays
// whole, the save returns 0 and says so.
TEST_F(MaterialScript, AScriptWrittenPartWayLeavesTheOldOne)
{
    std::vector<vx_material *> many;
    // Even the shortest block takes 54 bytes, so 200 of them need more than 10,800 bytes, well
    // past the 4096 allowed below. The save must therefore fail part way through.
    for (int i = 0; i < 200; ++i)
        many.push_back(VxMaterialAllocate(("material number " + std::to_string(i)).c_str()));
    const std::string old = "material = [ identifier = \"old\"; ];\n";
    root.Write("drive_c/mat.scp", old);
    {
        // The old script is written before the limit starts, and the inner scope ends the limit as
        // soon as the save is over.
        quon::test::FileSizeLimit limit(4096);
        EXPECT_EQ(VxMaterialScriptSaveMany("c:\\mat.scp", many.data(), static_cast<vx_uint16>(many.size())), 0u);
    }
    EXPECT_EQ(root.Read("drive_c/mat.scp"), old);
    ASSERT_EQ(diag.warnings.size(), 1u);
    EXPECT_NE(diag.warnings[0].find("the file that was there is kept"), std::string::npos) << diag.warnings[0];
    // The warning was expected, so it is taken out and not left behind for the end of the test.
    diag.warnings.clear();
}

// Mistakes are reported and reading goes on: the good materials and members
// are kept.
TEST_F(MaterialScript, MistakesAreReportedAndReadingGoesOn)
{
    struct Case {
        const char *what;
        const char *text;
        // Failures are matched as substrings and warnings as whole strings, both in the order they
        // were reported. The counts must match too, so one extra report fails the case.
        std::vector<const char *> failures;
        std::vector<const char *> warnings;
        size_t materials;
        // True turns on a check of the last material only. False means no check, not that the
        // member was lost: in the unknown member case kd is in the first material, while the last
        // one is "b".
        bool next_member_read; // the "kd = 0.5;" or "ks = 0.5;" after the mistake
    };
    const Case cases[] = {
        {"an unknown member",
         "material = [\n  shine = 3;\n  kd = 0.5;\n];\nmaterial = [ name = \"b\"; ];\n",
         {},
         {"Warning: In file c:\\mat.scp:2 ", "Warning: Incorrect material member 'shine' ignored"},
         2,
         false},
        {"a missing semicolon",
         "material = [\n  kd = 0.5\n  ks = 0.5;\n  power = 7;\n];\n",
         {"c:\\mat.scp:3 expected ';'"},
         {},
         1,
         true},
        {"an unterminated block",
         "material = [ name = \"b\"; ];\nmaterial = [\n  kd = 0.5;\n",
         {"expected ']'"},
         {},
         2,
         true},
        {"a number where a name goes", "material = [ colour_map = 5; kd = 0.5; ];\n", {"expected a string"}, {}, 1, true},
        {"a name where a number goes", "material = [ kd = \"half\"; ks = 0.5; ];\n", {"expecting a float"}, {}, 1, true},
        {"a word that is not a flag",
         "material = [ flags = [light, extra_surface, bogus]; ];\n",
         {"c:\\mat.scp:1 Unknown material flag", "c:\\mat.scp:1 Unknown material flag"},
         {},
         1,
         false},
        {"flags without commas", "material = [ flags = [light smooth]; kd = 0.5; ];\n", {"expected ','"}, {}, 1, true},
        {"a short colour",
         "material = [ colour = [1, 2]; fog_colour = [3]; ];\n",
         {"Colour has too few entries", "Fog colour has too few entries"},
         {},
         1,
         false},
        {"a block without its keyword",
         "stuff = 1;\nmaterial = [ name = \"b\"; ];\n",
         {"expected 'material'"},
         {},
         1,
         false},
        {"an unterminated string",
         "material = [ name = \"open;\n power = 7; kd = 0.5; ];\n",
         {"Unterminated string"},
         {},
         1,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case counts its own reports, so those of the case before have to go first.
        diag.failures.clear();
        diag.warnings.clear();
        std::vector<vx_material *> m = Load(c.text);
        EXPECT_EQ(m.size(), c.materials);
        // Stops the test on a wrong count, because the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(diag.failures.size(), c.failures.size());
        for (size_t i = 0; i < c.failures.size(); ++i)
            EXPECT_NE(diag.failures[i].find(c.failures[i]), std::string::npos) << diag.failures[i];
        ASSERT_EQ(diag.warnings.size(), c.warnings.size());
        for (size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_EQ(diag.warnings[i], c.warnings[i]);
        if (c.next_member_read && !m.empty()) {
            // The defaults are 0.7 for kd and 0.0 for ks, so a 0.5 in either can only have come
            // from the script.
            EXPECT_TRUE(m.back()->kd == 0.5f || m.back()->ks == 0.5f);
        }
    }
}

TEST_F(MaterialScript, UnregisteredNamesLeaveTheMemberEmpty)
{
    // The good kd comes last on purpose: reading it shows that two failed lookups don't stop the
    // rest of the block.
    vx_material *m = LoadMember("colour_map = \"nowhere\"; index_shade = \"brick\"; kd = 0.5;");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->colour_map, nullptr);
    EXPECT_EQ(m->index_shade, nullptr); // a map is not a table
    EXPECT_EQ(m->kd, 0.5f);
    // An unknown name is not a syntax mistake, so it adds nothing to the failures. Warnings are
    // not checked here.
    EXPECT_TRUE(diag.failures.empty());
}

} // namespace
