// Material scripts: materials as blocks of "member = value;" lines, read
// through the engine's lexer and written through its text file output.
#include <cstring>
#include <iterator>

#include <vexa/file.h>
#include <vexa/fmt.h>
#include <vexa/fw.h>
#include <vexa/lexer.h>
#include <vexa/resource.h>
#include <vexa/std.h>

namespace {

// Turns material scripts into material structures and back. Loading drives the lexer over blocks
// of the form "material = [ ... ];": a material is allocated and set to the defaults, then each
// member's value overwrites one field, and malformed input is reported and skipped so that reading
// can go on. Saving walks an array or the registered materials and writes only what differs from
// those same defaults, so both directions depend on one set of constants. The token numbers carry
// meaning by position: they start above the character codes, members come before flags, and range
// tests and a table index rely on that order.
enum Kind : vx_int32 {
    kMaterial = 128,
    kIdentifier,
    kName,
    kFlags,
    kColour,
    kOpacity,
    kAmbient,
    kKa,
    kDiffuse,
    kKd,
    kSpecular,
    kKs,
    kPower,
    kMapTransform,
    kIndexBase,
    kIndexRange,
    kColourMap,
    kScreenDoor,
    kIndexShade,
    kIndexBlend,
    kFogMin,
    kFogMax,
    kFogColour,
    kIndexFog,
    kSubdivideTolerance,
    kLastMember = kSubdivideTolerance,

    // Flags follow the members without a gap, and kFlagBits is indexed by the distance from here,
    // so a flag added to this run needs an entry at the same place in that table. For example,
    // kDecal is 162 and kLight 153, which gives index 9, VX_MATF_DECAL.
    kLight,
    kPrelit,
    kSmooth,
    kGouraud,
    kEnvironment,
    kEnvironmentI,
    kEnvironmentLocal,
    kEnvironmentL,
    kPerspective,
    kDecal,
    kAlwaysVisible,
    kTwoSided,
    kForceFront,
    kDither,
    kExtraSurface,
    kExtraPrimitive,
    kMapAntialiasing,
    kMapInterpolation,
    kMipInterpolation,
    kFogLocal,
    kSubdivide,
    kLastFlag = kSubdivide,
};

// "screendoor" is how scripts written before named the screen-door member;
// it comes after "screen_door" so that messages use the keyword.
constexpr vx_lexer_keyword kKeywords[] = {
    {"material", kMaterial},
    {"identifier", kIdentifier},
    {"name", kName},
    {"flags", kFlags},
    {"colour", kColour},
    {"opacity", kOpacity},
    {"ambient", kAmbient},
    {"ka", kKa},
    {"diffuse", kDiffuse},
    {"kd", kKd},
    {"specular", kSpecular},
    {"ks", kKs},
    {"power", kPower},
    {"map_transform", kMapTransform},
    {"index_base", kIndexBase},
    {"index_range", kIndexRange},
    {"colour_map", kColourMap},
    {"screen_door", kScreenDoor},
    {"screendoor", kScreenDoor},
    {"index_shade", kIndexShade},
    {"index_blend", kIndexBlend},
    {"fog_min", kFogMin},
    {"fog_max", kFogMax},
    {"fog_colour", kFogColour},
    {"index_fog", kIndexFog},
    {"subdivide_tolerance", kSubdivideTolerance},
    {"light", kLight},
    {"prelit", kPrelit},
    {"smooth", kSmooth},
    {"gouraud", kGouraud},
    {"environment", kEnvironment},
    {"environment_i", kEnvironmentI},
    {"environment_local", kEnvironmentLocal},
    {"environment_l", kEnvironmentL},
    {"perspective", kPerspective},
    {"decal", kDecal},
    {"always_visible", kAlwaysVisible},
    {"two_sided", kTwoSided},
    {"force_z_0", kForceFront},
    {"force_front", kForceFront},
    {"dither", kDither},
    {"extra_surface", kExtraSurface},
    {"extra_primitive", kExtraPrimitive},
    {"map_antialiasing", kMapAntialiasing},
    {"map_interpolation", kMapInterpolation},
    {"mip_interpolation", kMipInterpolation},
    {"fog_local", kFogLocal},
    {"subdivide", kSubdivide},
};

// The bit of each flag keyword; 0 for the keywords that are not flags.
constexpr vx_uint32 kFlagBits[kLastFlag - kLight + 1] = {
    VX_MATF_LIGHT,
    VX_MATF_PRELIT,
    VX_MATF_SMOOTH,
    VX_MATF_SMOOTH,
    VX_MATF_ENVIRONMENT_I,
    VX_MATF_ENVIRONMENT_I,
    VX_MATF_ENVIRONMENT_L,
    VX_MATF_ENVIRONMENT_L,
    VX_MATF_PERSPECTIVE,
    VX_MATF_DECAL,
    VX_MATF_ALWAYS_VISIBLE,
    VX_MATF_TWO_SIDED,
    VX_MATF_FORCE_FRONT,
    VX_MATF_DITHER,
    0,
    0,
    VX_MATF_MAP_ANTIALIASING,
    VX_MATF_MAP_INTERPOLATION,
    VX_MATF_MIP_INTERPOLATION,
    VX_MATF_FOG_LOCAL,
    VX_MATF_SUBDIVIDE,
};

// The flags the writer knows, in the order it writes them.
struct FlagName {
    // Tested against the flags with a bitwise and, one entry at a time.
    vx_uint32 bit;
    const char *name;
};
// Each name must also be in kKeywords, or the reader would reject what the writer produced. Where
// the reader takes two spellings of a bit, one is chosen here: "smooth" rather than "gouraud".
constexpr FlagName kWrittenFlags[] = {
    {VX_MATF_LIGHT, "light"},
    {VX_MATF_PRELIT, "prelit"},
    {VX_MATF_SMOOTH, "smooth"},
    {VX_MATF_ENVIRONMENT_I, "environment"},
    {VX_MATF_ENVIRONMENT_L, "environment_local"},
    {VX_MATF_PERSPECTIVE, "perspective"},
    {VX_MATF_DECAL, "decal"},
    {VX_MATF_ALWAYS_VISIBLE, "always_visible"},
    {VX_MATF_TWO_SIDED, "two_sided"},
    {VX_MATF_FORCE_FRONT, "force_front"},
    {VX_MATF_DITHER, "dither"},
};

// What every material read from a script starts from, and what the writer
// leaves out.
constexpr vx_uint32 kDefaultColour = 0xFFFFFF;
// A saved script says nothing about a member that equals its default, so changing one of these
// values also changes how scripts already saved will load.
constexpr vx_uint8 kDefaultOpacity = 255;
constexpr vx_scalar kDefaultKa = 0.1f;
constexpr vx_scalar kDefaultKd = 0.7f;
constexpr vx_scalar kDefaultKs = 0.0f;
constexpr vx_scalar kDefaultPower = 20.0f;
// Applies only when a block has no usable flags list; an explicit list replaces it and must name
// "light" itself to keep it.
constexpr vx_uint32 kDefaultFlags = VX_MATF_LIGHT;
// Three rows of two: an identity with a zero offset in the last row.
constexpr vx_matrix23 kDefaultMapTransform = {{{1, 0}, {0, 1}, {0, 0}}};
constexpr vx_uint8 kDefaultIndexBase = 0;
constexpr vx_uint8 kDefaultIndexRange = 63;

void SetDefaults(vx_material *m)
{
    // Everything the script does not name is zero, whatever the default
    // material holds.
    char *identifier = m->identifier;
    // These two pointers were set before this call and must outlive the memset, so they are held
    // aside and put back after it.
    void *reserved = m->_reserved;
    std::memset(m, 0, sizeof *m);
    m->_reserved = reserved;
    m->identifier = identifier;
    m->colour = kDefaultColour;
    m->opacity = kDefaultOpacity;
    m->ka = kDefaultKa;
    m->kd = kDefaultKd;
    m->ks = kDefaultKs;
    m->power = kDefaultPower;
    m->flags = kDefaultFlags;
    m->map_transform = kDefaultMapTransform;
    m->index_base = kDefaultIndexBase;
    m->index_range = kDefaultIndexRange;
}

// Installed as the lexer's error handler, so both the lexer and the readers below report through
// it. The parsing code carries on after a report and does its own recovery.
void ReportError(vx_lexer *l, const char *message)
{
    char position[256];
    VxLexerPosition(l, position, sizeof position);
    VxFailure("%s%s", position, message);
}

// Advances past the token, or reports it missing and recovers to it.
void Expect(vx_lexer *l, vx_int32 kind)
{
    if (l->current != kind)
        VxLexerTokenError(l, kind);
    // Tested again because the token may have been there from the start or reached by the
    // recovery. If neither happened nothing is consumed, and the caller sees the token that
    // stopped it.
    if (l->current == kind)
        VxLexerAdvance(l);
}

// The current token as the script spells it.
const char *TokenText(vx_lexer *l, char *buffer, size_t size)
{
    // The result may be a literal, the caller's buffer or the lexer's own string, so use it before
    // the lexer advances.
    switch (l->current) {
    case VX_LT_EOF:
        return "";
    case VX_LT_INTEGER:
        VxSprintfN(buffer, size, "%d", l->value.integer);
        return buffer;
    case VX_LT_REAL:
        VxSprintfN(buffer, size, "%g", static_cast<double>(l->value.real));
        return buffer;
    default:
        // Single-character tokens are their own character code, '=' being 61, and cannot be
        // confused with keywords, which start at 128.
        if (l->current >= 32 && l->current <= 126) {
            VxSprintfN(buffer, size, "%c", static_cast<char>(l->current));
            return buffer;
        }
        return l->value.string;
    }
}

// A string value; a token of another kind is reported and passed over.
const char *ReadString(vx_lexer *l, char *buffer, size_t size)
{
    if (l->current != VX_LT_STRING) {
        // An error token was reported when it was read, and recovery from it
        // reports nothing more.
        if (l->current != VX_LT_ERROR) {
            l->error(l, "expected a string");
            // A ';' is left in place because ReadBlock expects it next. "identifier = ;" thus
            // gives one error and the member still closes, while in "identifier = 5;" the 5 is
            // passed over first.
            if (l->current != ';' && l->current != VX_LT_EOF)
                VxLexerAdvance(l);
        }
        // Null tells ReadMember to leave the field as it was.
        return nullptr;
    }
    // Copied before advancing, since the lexer's value belongs to the current token. Text that
    // does not fit the buffer is cut.
    VxSprintfN(buffer, size, "%s", l->value.string);
    VxLexerAdvance(l);
    return buffer;
}

// Packs red, green and blue from the top down: [255,128,0] becomes 0xFF8000. The caller supplies
// the message so that it can name the member at fault.
vx_uint32 ReadColour(vx_lexer *l, const char *too_few)
{
    // Starts at zero so that components missing from a short list count as 0.
    float rgb[3] = {};
    if (VxParseVectorFloat(l, rgb, 3) < 3)
        l->error(l, too_few);
    // Each component is only truncated: a value past 255 spills into the
    // component above.
    return static_cast<vx_uint32>(VxScalarTruncate32(rgb[0])) * 65536u |
           static_cast<vx_uint32>(VxScalarTruncate32(rgb[1])) * 256u |
           static_cast<vx_uint32>(VxScalarTruncate32(rgb[2]));
}

vx_uint32 ReadFlags(vx_lexer *l)
{
    if (l->current != '[') {
        VxLexerTokenError(l, '[');
        // With no list to read, the defaults stand, and the caller's wait for ';' deals with
        // whatever is left of the member.
        if (l->current != '[')
            return kDefaultFlags;
    }
    VxLexerAdvance(l);
    // Starts empty rather than from the defaults, so "[]" means no flags at all and "[prelit]"
    // turns light off.
    vx_uint32 flags = 0;
    while (l->current != ']') {
        // A list that runs into the end of its member line is closed there.
        if (l->current == ';' || l->current == VX_LT_EOF) {
            // The ';' is not consumed, since the caller expects it, and the flags gathered so far
            // are kept.
            l->error(l, "expected ']'");
            return flags;
        }
        // The range test has to come first, as it keeps the index inside the table. Keywords whose
        // entry is 0 are known to the lexer but are reported here like any other wrong token.
        if (l->current >= kLight && l->current <= kLastFlag && kFlagBits[l->current - kLight] != 0)
            flags |= kFlagBits[l->current - kLight];
        else
            l->error(l, "Unknown material flag");
        // Steps past wrong tokens as well, so that the loop moves on.
        VxLexerAdvance(l);
        // A comma may be followed directly by ']', so "[light,]" is accepted. A missing comma is
        // reported, but the next flag is still read.
        if (l->current == ',')
            VxLexerAdvance(l);
        else if (l->current != ']')
            l->error(l, "expected ','");
    }
    VxLexerAdvance(l);
    return flags;
}

// Called with the member's keyword and '=' already consumed; reads just the value and leaves the
// ';' to ReadBlock. A member given twice keeps the later value.
void ReadMember(vx_lexer *l, vx_material *m, vx_int32 member)
{
    char text[256];
    const char *name;
    // There is no default case because ReadBlock lets through only kIdentifier to kLastMember. A
    // keyword added to that range without a case here would leave its value unread, and the wait
    // for ';' would then fail.
    switch (member) {
    case kIdentifier:
    case kName:
        // The text lives on this function's stack, so the material needs its own copy.
        if ((name = ReadString(l, text, sizeof text)) != nullptr)
            m->identifier = VxResStrDup(m, name);
        break;
    case kFlags:
        m->flags = ReadFlags(l);
        break;
    case kColour:
        m->colour = ReadColour(l, "Colour has too few entries");
        break;
    case kOpacity:
        // Read as a real and truncated, so 127.9 gives 127. Nothing clamps it to the 0 to 255 the
        // field holds.
        m->opacity = static_cast<vx_uint8>(VxScalarTruncate32(VxParseFloat(l)));
        break;
    case kAmbient:
    case kKa:
        m->ka = VxParseFloat(l);
        break;
    case kDiffuse:
    case kKd:
        m->kd = VxParseFloat(l);
        break;
    case kSpecular:
    case kKs:
        m->ks = VxParseFloat(l);
        break;
    case kPower:
        m->power = VxParseFloat(l);
        break;
    case kMapTransform:
        // Filled as one flat run of six values, two to a row and three rows, the layout WriteBlock
        // produces.
        VxParseMatrixFloat(l, &m->map_transform.m[0][0], 2, 3);
        break;
    case kIndexBase:
        m->index_base = static_cast<vx_uint8>(VxParseInteger(l));
        break;
    case kIndexRange:
        m->index_range = static_cast<vx_uint8>(VxParseInteger(l));
        break;
    case kColourMap:
        // A script refers to a map by its identifier only. Whatever the lookup returns is stored,
        // and a value that is not a string leaves the field null.
        if ((name = ReadString(l, text, sizeof text)) != nullptr)
            m->colour_map = VxMapFind(name);
        break;
    case kScreenDoor:
        if ((name = ReadString(l, text, sizeof text)) != nullptr)
            m->screendoor = VxTableFind(name);
        break;
    case kIndexShade:
        if ((name = ReadString(l, text, sizeof text)) != nullptr)
            m->index_shade = VxTableFind(name);
        break;
    case kIndexBlend:
        if ((name = ReadString(l, text, sizeof text)) != nullptr)
            m->index_blend = VxTableFind(name);
        break;
    case kFogMin:
        m->fog_min = VxParseFloat(l);
        break;
    case kFogMax:
        m->fog_max = VxParseFloat(l);
        break;
    case kFogColour:
        m->fog_colour = ReadColour(l, "Fog colour has too few entries");
        break;
    case kIndexFog:
        if ((name = ReadString(l, text, sizeof text)) != nullptr)
            m->index_fog = VxTableFind(name);
        break;
    case kSubdivideTolerance:
        m->subdivide_tolerance = VxParseInteger(l);
        break;
    }
}

// One "material = [ ... ];" block; null only when no material can be made.
vx_material *ReadBlock(vx_lexer *l)
{
    vx_material *m = VxMaterialAllocate(nullptr);
    if (m == nullptr)
        return nullptr;
    SetDefaults(m);
    Expect(l, kMaterial);
    Expect(l, '=');
    Expect(l, '[');
    while (l->current != ']' && l->current != VX_LT_EOF) {
        // Rejects flag keywords used as members too: "light = 1;" has token 153, past kLastMember
        // at 152.
        if (l->current < kIdentifier || l->current > kLastMember) {
            char position[256], text[32];
            // Taken before skipping, while the lexer still stands at the wrong member.
            VxLexerPosition(l, position, sizeof position);
            VxWarning("In file %s", position);
            VxWarning("Incorrect material member '%s' ignored", TokenText(l, text, sizeof text));
            // Drops everything up to the next ';', a ']' included, so one bad member costs one
            // warning rather than one for each token.
            while (l->current != ';' && l->current != VX_LT_EOF)
                VxLexerAdvance(l);
            if (l->current == ';')
                VxLexerAdvance(l);
            continue;
        }
        // Saved now because advancing replaces the current token.
        vx_int32 member = l->current;
        VxLexerAdvance(l);
        Expect(l, '=');
        ReadMember(l, m, member);
        Expect(l, ';');
    }
    Expect(l, ']');
    // The ';' after the final block may be left out when the file ends there.
    if (l->current != VX_LT_EOF)
        Expect(l, ';');
    return m;
}

// The comparison is exact: a matrix that was never changed matches, and the slightest difference
// gets the whole matrix written.
bool IsDefaultMapTransform(const vx_matrix23 &t)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            if (t.m[r][c] != kDefaultMapTransform.m[r][c])
                return false;
    return true;
}

void WriteMapMember(vx_file *f, const char *keyword, const vx_pixelmap *pm)
{
    // A map without an identifier cannot be named in a script, so its member is left out.
    if (pm != nullptr && pm->identifier != nullptr)
        VxFilePrintf(f, "    %s = \"%s\";\n", keyword, pm->identifier);
}

// Writes one block in the syntax ReadBlock takes. An omitted member relies on SetDefaults to
// restore it on loading.
void WriteBlock(vx_file *f, const vx_material *m)
{
    VxFilePrintf(f, "\nmaterial = [\n");
    if (m->identifier != nullptr)
        VxFilePrintf(f, "    identifier = \"%s\";\n", m->identifier);
    // Flags of 0 differ from the default and are written as "flags = [];", which reads back as 0.
    // Skipping them would bring light back on loading.
    if (m->flags != kDefaultFlags) {
        VxFilePrintf(f, "    flags = [");
        // Empty for the first name only, giving for example "[light, smooth]".
        const char *separator = "";
        for (const FlagName &flag : kWrittenFlags) {
            if (m->flags & flag.bit) {
                VxFilePrintf(f, "%s%s", separator, flag.name);
                separator = ", ";
            }
        }
        VxFilePrintf(f, "];\n");
    }
    // Undoes the packing of ReadColour: 0xFF8000 is written as [255,128,0].
    if (m->colour != kDefaultColour)
        VxFilePrintf(f, "    colour = [%d,%d,%d];\n", (m->colour >> 16) & 0xFF, (m->colour >> 8) & 0xFF,
                     m->colour & 0xFF);
    if (m->opacity != kDefaultOpacity)
        VxFilePrintf(f, "    opacity = %d;\n", m->opacity);
    // Exact comparison against the constant SetDefaults assigned. The %f keeps six decimals, so
    // 0.25 is written as 0.250000 and finer digits are lost.
    if (m->ka != kDefaultKa)
        VxFilePrintf(f, "    ambient = %f;\n", static_cast<double>(m->ka));
    if (m->kd != kDefaultKd)
        VxFilePrintf(f, "    diffuse = %f;\n", static_cast<double>(m->kd));
    if (m->ks != kDefaultKs)
        VxFilePrintf(f, "    specular = %f;\n", static_cast<double>(m->ks));
    if (m->power != kDefaultPower)
        VxFilePrintf(f, "    power = %f;\n", static_cast<double>(m->power));
    if (m->index_base != kDefaultIndexBase)
        VxFilePrintf(f, "    index_base = %d;\n", m->index_base);
    if (m->index_range != kDefaultIndexRange)
        VxFilePrintf(f, "    index_range = %d;\n", m->index_range);
    if (!IsDefaultMapTransform(m->map_transform)) {
        VxFilePrintf(f, "    map_transform = [\n");
        // Rows are separated by commas, with none after the third.
        for (int r = 0; r < 3; ++r)
            VxFilePrintf(f, "                     [%f,%f]%s\n", static_cast<double>(m->map_transform.m[r][0]),
                         static_cast<double>(m->map_transform.m[r][1]), r < 2 ? "," : "");
        VxFilePrintf(f, "                    ];\n");
    }
    WriteMapMember(f, "colour_map", m->colour_map);
    // Written under the keyword the reader knows, so that it survives a
    // write and read back.
    WriteMapMember(f, "screen_door", m->screendoor);
    WriteMapMember(f, "index_shade", m->index_shade);
    WriteMapMember(f, "index_blend", m->index_blend);
    VxFilePrintf(f, "];\n");
}

vx_file *OpenForWriting(const char *name)
{
    vx_file *f = VxFileOpenWrite(name, VX_FS_MODE_TEXT);
    if (f == nullptr)
        return nullptr;
    // The header lines start with '#', which the loader sets as its comment character; otherwise
    // they would stand where it expects "material".
    VxFilePutLine("# Vexa Material Script", f);
    VxFilePutLine("#", f);
    return f;
}

// Adapts WriteBlock to the enumeration callback; the untyped argument is the open file passed by
// VxMaterialScriptSaveMany.
vx_uint32 WriteRegistered(vx_material *m, void *file)
{
    WriteBlock(static_cast<vx_file *>(file), m);
    return 0;
}

} // namespace

extern "C" {

// The array needs room for max entries. Returns how many were filled, and 0 also when the file
// cannot be opened.
vx_uint32 VxMaterialScriptLoadMany(const char *name, vx_material **materials, vx_uint16 max)
{
    vx_lexer *l = VxLexerAllocate(kKeywords, static_cast<vx_int32>(std::size(kKeywords)));
    if (l == nullptr)
        return 0;
    // The comment character and error handler are set before the first token is read, so they
    // apply from the top of the file.
    VxLexerCommentSet(l, '#');
    VxLexerErrorSet(l, ReportError);
    if (VxLexerPushFile(l, name) != VXE_OK) {
        VxLexerFree(l);
        return 0;
    }
    // Loads the first token; the readers all look at the current token before advancing.
    VxLexerAdvance(l);
    vx_uint32 count = 0;
    // Blocks beyond max are left unread, without a report.
    while (l->current != VX_LT_EOF && count < max) {
        vx_material *m = ReadBlock(l);
        // Materials read before a failed allocation stay in the array and are counted.
        if (m == nullptr)
            break;
        materials[count++] = m;
    }
    VxLexerFree(l);
    return count;
}

vx_material *VxMaterialScriptLoad(const char *name)
{
    vx_material *m = nullptr;
    // Reads the first block only; later ones in the file are ignored.
    return VxMaterialScriptLoadMany(name, &m, 1) == 1 ? m : nullptr;
}

// A null array selects the registered materials and ignores count. Returns the number written, so
// a script holding no materials gives 0, just as a failure does.
vx_uint32 VxMaterialScriptSaveMany(const char *name, vx_material **materials, vx_uint16 count)
{
    vx_file *f = OpenForWriting(name);
    if (f == nullptr)
        return 0;
    vx_uint32 written = 0;
    if (materials == nullptr) {
        VxMaterialEnum(nullptr, WriteRegistered, f);
        // The callback keeps no tally, so the number comes from the registry.
        written = VxMaterialCount(nullptr);
    } else {
        for (vx_uint16 i = 0; i < count; ++i) {
            // Null entries are skipped and not counted.
            if (materials[i] != nullptr) {
                WriteBlock(f, materials[i]);
                ++written;
            }
        }
    }
    // A script that could not be written whole leaves the one that was there.
    return VxFileCloseWrite(f, 1) ? written : 0;
}

vx_uint32 VxMaterialScriptSave(const char *name, vx_material *material)
{
    // The single pointer is passed as an array of one. A null material therefore does not select
    // the registered ones: it is skipped as a null entry, and the result is 0.
    return VxMaterialScriptSaveMany(name, &material, 1) != 0 ? 1 : 0;
}

} // extern "C"
