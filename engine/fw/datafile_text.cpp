// The text form: one line per piece, member lines with their type word and
// a comment naming the member.
#include <cstdio>
#include <cstring>

#include <vexa/datafile.h>
#include <vexa/file.h>
#include <vexa/fw.h>
#include <vexa/resource.h>
#include <vexa/scalar.h>
#include <vexa/std.h>

#include "fw/datafile_private.h"

namespace vx::df {
namespace {

// Indexed by type code, so the order has to follow the DF_TYPE values. The reader compares these
// same words with the first word of a member line: changing one makes files written with the old
// word fail to match, and a blank inside one would split it.
constexpr const char *kMemberTypeNames[DF_TYPE_MAX] = {
    "int_8", "uint_8", "int_16", "uint_16", "int_32", "uint_32", "fixed", "angle",
    "float", "double", "scalar", "fraction", "ufraction", "enum_8", "enum_16", "enum_32",
    "struct", "asciz", "colour", "vector2", "vector3", "vector4", "fixed_fraction", "fixed_ufraction",
    "float_fraction", "float_ufraction", "fixed_vector2", "fixed_vector3", "fixed_vector4", "float_vector2",
    "float_vector3", "float_vector4",
};

constexpr int kHexLineBytes = 32;

const char *TypeName(int type)
{
    // A code outside the table prints as "?", which keeps the lookup in bounds.
    return type >= 0 && type < DF_TYPE_MAX ? kMemberTypeNames[type] : "?";
}

// Copies the bytes rather than casting the pointer, so a member may lie at an offset that is not
// aligned for T.
template <typename T>
T Field(const void *record, uint32_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const char *>(record) + offset, sizeof v);
    return v;
}

template <typename T>
void SetField(void *record, uint32_t offset, T v)
{
    std::memcpy(static_cast<char *>(record) + offset, &v, sizeof v);
}

// The type word of a member line in its 10 columns. A word of 10 letters or
// more still gets a blank after it: run into its value it could not be
// read back.
const char *TypeWord(int type)
{
    // One buffer serves all calls, so a result holds only until the next call; print it before
    // asking for another. "int_8" is padded to 10 columns, while "float_ufraction" takes 16 with
    // its blank.
    static char word[32];
    VxSprintfN(word, sizeof word, "%-9s ", TypeName(type));
    return word;
}

bool Blank(char c)
{
    return c == ' ' || c == '\t';
}

// Reading lines -------------------------------------------------------------

// Splits the next non-blank line into identifier and value; false at the end
// of the file. A line longer than the buffer is cut and its rest read over.
bool NextLine(vx_datafile *df)
{
    Datafile *st = State(df);
    // Looked at before the end-of-file test, so a last line that was handed back is still
    // delivered. Its ident and value still point into the untouched line buffer and need no new
    // split.
    if (st->line_pending) {
        st->line_pending = false;
        return true;
    }
    const int size = static_cast<int>(sizeof st->line);
    for (;;) {
        if (VxFileEof(df->h))
            return false;
        int n = VxFileGetLine(st->line, sizeof st->line, df->h);
        // A full buffer may hold only the start of the line. The rest is read in pieces until one
        // comes back short, so that it is not taken for a line of its own; the warning needs a
        // further read that brought characters.
        if (n >= size - 1) {
            char rest[256];
            bool cut = false;
            for (int m; (m = VxFileGetLine(rest, sizeof rest, df->h)) > 0;) {
                cut = true;
                if (m < static_cast<int>(sizeof rest) - 1)
                    break;
            }
            if (cut)
                VxWarning("Text line longer than %d characters cut", size - 1);
        }
        // Files with CR LF ends leave a '\r' here. Blank does not count it, so it would stick to
        // the last word and spoil the comparisons.
        if (n > 0 && st->line[n - 1] == '\r')
            st->line[--n] = '\0';
        char *p = st->line;
        while (Blank(*p))
            ++p;
        if (*p == '\0')
            continue;
        // The split is done in place: ident and value point into the line buffer and are
        // overwritten by the next line read. A line of one word leaves value as an empty string,
        // not null.
        st->ident = p;
        while (*p && !Blank(*p))
            ++p;
        if (*p)
            *p++ = '\0';
        while (Blank(*p))
            ++p;
        st->value = p;
        // A quoted value keeps its opening quote, by which the readers tell a string from a bare
        // word such as NULL, and runs to the next quote, blanks included. Thus name "ab c" gives
        // the value "ab c without the closing quote. If there is no closing quote it runs to the
        // end of the line.
        if (*p == '"') {
            char *close = std::strchr(p + 1, '"');
            if (close)
                *close = '\0';
        } else {
            // A bare value ends at the first blank, which drops the padding and the # comment
            // after it. Values written without quotes must therefore hold no blanks.
            while (*p && !Blank(*p))
                ++p;
            *p = '\0';
        }
        return true;
    }
}

// The line just split is read again by the next NextLine.
void HandBack(vx_datafile *df)
{
    // Holds one line only, and only after NextLine returned true: at the end of the file ident and
    // value still belong to an earlier line. That is why callers test the result of NextLine
    // first.
    State(df)->line_pending = true;
}

const char *Ident(vx_datafile *df)
{
    return State(df)->ident;
}

const char *Value(vx_datafile *df)
{
    return State(df)->value;
}

bool IsChunkLine(vx_datafile *df)
{
    return Ident(df)[0] == '*';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // The terminating zero also gives -1, so loops over digits stop at the end of the string.
    return -1;
}

bool IsHexLine(vx_datafile *df)
{
    // Recognises the address word of a block line, such as "00000020:", by its first and last
    // characters. The address itself is checked in BlockReadText.
    const char *id = Ident(df);
    size_t n = std::strlen(id);
    return n > 1 && id[n - 1] == ':' && HexDigit(id[0]) >= 0;
}

// Member values ---------------------------------------------------------------

void FormatVector(char *out, size_t size, const void *record, uint32_t off, int n, bool fixed)
{
    int used = 0;
    // Components lie 4 bytes apart in both kinds and are joined by commas without blanks, since a
    // bare value ends at the first blank when read back. The test on used keeps size - used above
    // zero.
    for (int i = 0; i < n && used < static_cast<int>(size); ++i) {
        double v = fixed ? Field<int32_t>(record, off + 4 * i) / 65536.0
                         : double{Field<float>(record, off + 4 * i)};
        used += VxSprintfN(out + used, size - used, i ? ",%g" : "%g", v);
    }
}

// The value text of a member that is neither a string nor a structure.
void FormatValue(const vx_file_struct_member &m, int type, const void *record, char *out, size_t size)
{
    // Here type is the resolved type, which picks the layout in the record; m.type may still be an
    // abstract one such as scalar.
    uint32_t off = m.offset;
    switch (type) {
    case DF_TYPE_INT_8:
        VxSprintfN(out, size, "%d", Field<int8_t>(record, off));
        break;
    case DF_TYPE_UINT_8:
        VxSprintfN(out, size, "%u", Field<uint8_t>(record, off));
        break;
    case DF_TYPE_INT_16:
        VxSprintfN(out, size, "%d", Field<int16_t>(record, off));
        break;
    case DF_TYPE_UINT_16:
        VxSprintfN(out, size, "%u", Field<uint16_t>(record, off));
        break;
    case DF_TYPE_INT_32:
        VxSprintfN(out, size, "%d", Field<int32_t>(record, off));
        break;
    case DF_TYPE_UINT_32:
        VxSprintfN(out, size, "%u", Field<uint32_t>(record, off));
        break;
    case DF_TYPE_FIXED:
        // Fixed point with 16 fraction bits: a stored 98304 prints as 1.5.
        VxSprintfN(out, size, "%g", Field<int32_t>(record, off) / 65536.0);
        break;
    case DF_TYPE_ANGLE:
        // A full turn is 65536 units, so 16384 prints as 90 degrees.
        VxSprintfN(out, size, "%g", Field<uint16_t>(record, off) * 360.0 / 65536.0);
        break;
    case DF_TYPE_FLOAT:
    case DF_TYPE_FLOAT_FRACTION:
    case DF_TYPE_FLOAT_UFRACTION:
        VxSprintfN(out, size, "%g", double{Field<float>(record, off)});
        break;
    case DF_TYPE_DOUBLE:
        VxSprintfN(out, size, "%g", Field<double>(record, off));
        break;
    case DF_TYPE_FIXED_FRACTION:
        VxSprintfN(out, size, "%g", Field<int16_t>(record, off) / 32768.0);
        break;
    case DF_TYPE_FIXED_UFRACTION:
        VxSprintfN(out, size, "%g", Field<uint16_t>(record, off) / 65536.0);
        break;
    case DF_TYPE_ENUM_8:
    case DF_TYPE_ENUM_16:
    case DF_TYPE_ENUM_32: {
        // The narrow enums are widened as unsigned, so their members are compared as 0 to 255 or 0
        // to 65535; only the 32-bit form can match a negative value.
        int32_t v = type == DF_TYPE_ENUM_8    ? Field<uint8_t>(record, off)
                    : type == DF_TYPE_ENUM_16 ? Field<uint16_t>(record, off)
                                              : Field<int32_t>(record, off);
        auto *e = static_cast<const vx_file_enum *>(m.extra);
        for (vx_uint32 i = 0; e && i < e->nmembers; ++i)
            if (e->members[i].value == v) {
                VxSprintfN(out, size, "%s", e->members[i].name);
                return;
            }
        VxFailure("Unknown enum %d", v);
        VxSprintfN(out, size, "%d", v);
        break;
    }
    case DF_TYPE_COLOUR: {
        uint32_t c = Field<uint32_t>(record, off);
        // Red, green and blue from the high bits down: 0x00ff8000 prints as 255,128,0. The top
        // byte is not written, and ReadColour returns it as 0.
        VxSprintfN(out, size, "%d,%d,%d", (c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
        break;
    }
    case DF_TYPE_FIXED_VECTOR2:
    case DF_TYPE_FIXED_VECTOR3:
    case DF_TYPE_FIXED_VECTOR4:
        // The component count comes from the distance between type codes, so the 2, 3 and 4 forms
        // must stay consecutive in the enumeration; the float vectors below rely on the same.
        FormatVector(out, size, record, off, type - DF_TYPE_FIXED_VECTOR2 + 2, true);
        break;
    case DF_TYPE_FLOAT_VECTOR2:
    case DF_TYPE_FLOAT_VECTOR3:
    case DF_TYPE_FLOAT_VECTOR4:
        FormatVector(out, size, record, off, type - DF_TYPE_FLOAT_VECTOR2 + 2, false);
        break;
    default:
        out[0] = '\0';
        break;
    }
}

void ReadVector(const char *value, void *record, uint32_t off, int n, bool fixed)
{
    const char *p = value;
    for (int i = 0; i < n; ++i) {
        while (Blank(*p) || *p == ',')
            ++p;
        // Too few components is a failure: those already stored stay, and the rest of the vector
        // in the record is left as it was.
        if (*p == '\0') {
            VxFailure("Incorrect vector");
            return;
        }
        char *end;
        double v = VxStrToD(p, &end);
        if (fixed)
            SetField<int32_t>(record, off + 4 * i, VxScalarTruncate32(v * 65536.0));
        else
            SetField<float>(record, off + 4 * i, static_cast<float>(v));
        p = end;
        // Anything left over after the number is passed up to the next separator, so the loop
        // moves on even where the text did not convert.
        while (*p && !Blank(*p) && *p != ',')
            ++p;
    }
}

uint32_t ReadColour(const char *value)
{
    uint32_t parts[3] = {};
    const char *p = value;
    for (int i = 0; i < 3; ++i) {
        char *end;
        // Only the low 8 bits of a part are kept, so that it cannot spill into its neighbour: 300
        // becomes 44. Base 0 also takes parts written as 0x values.
        parts[i] = static_cast<uint32_t>(VxStrToUL(p, &end, 0)) & 0xff;
        p = end;
        if (i < 2) {
            // A missing comma ends the colour with the remaining parts 0: "255" alone gives
            // 0xff0000 after the failure.
            if (*p != ',') {
                VxFailure("Incorrect colour");
                parts[i + 1] = 0;
                break;
            }
            ++p;
        }
    }
    return parts[0] << 16 | parts[1] << 8 | parts[2];
}

void ReadValue(vx_datafile *df, const vx_file_struct_member &m, int type, const char *value, void *record)
{
    uint32_t off = m.offset;
    char *end;
    switch (type) {
    case DF_TYPE_INT_8:
    case DF_TYPE_INT_16:
    case DF_TYPE_INT_32: {
        // Base 0 takes the base from the prefix, so 0x10 reads as 16 and 010 as 8. The casts below
        // keep the low bits of a value too large for the member: 300 in an int_8 is stored as 44.
        long v = VxStrToL(value, &end, 0);
        if (type == DF_TYPE_INT_8)
            SetField<int8_t>(record, off, static_cast<int8_t>(v));
        else if (type == DF_TYPE_INT_16)
            SetField<int16_t>(record, off, static_cast<int16_t>(v));
        else
            SetField<int32_t>(record, off, static_cast<int32_t>(v));
        break;
    }
    case DF_TYPE_UINT_8:
    case DF_TYPE_UINT_16:
    case DF_TYPE_UINT_32: {
        unsigned long v = VxStrToUL(value, &end, 0);
        if (type == DF_TYPE_UINT_8)
            SetField<uint8_t>(record, off, static_cast<uint8_t>(v));
        else if (type == DF_TYPE_UINT_16)
            SetField<uint16_t>(record, off, static_cast<uint16_t>(v));
        else
            SetField<uint32_t>(record, off, static_cast<uint32_t>(v));
        break;
    }
    case DF_TYPE_FIXED:
        // The inverse of FormatValue, truncated rather than rounded: 1.5 is stored as 98304.
        SetField<int32_t>(record, off, VxScalarTruncate32(VxStrToD(value, &end) * 65536.0));
        break;
    case DF_TYPE_ANGLE:
        SetField<uint16_t>(record, off, AngleFromDegrees(VxStrToD(value, &end)));
        break;
    case DF_TYPE_FLOAT:
    case DF_TYPE_FLOAT_FRACTION:
    case DF_TYPE_FLOAT_UFRACTION:
        SetField<float>(record, off, VxStrToF(value, &end));
        break;
    case DF_TYPE_DOUBLE:
        SetField<double>(record, off, VxStrToD(value, &end));
        break;
    case DF_TYPE_FIXED_FRACTION:
        SetField<int16_t>(record, off, FractionFrom(VxStrToD(value, &end)));
        break;
    case DF_TYPE_FIXED_UFRACTION:
        SetField<uint16_t>(record, off, UFractionFrom(VxStrToD(value, &end)));
        break;
    case DF_TYPE_ENUM_8:
    case DF_TYPE_ENUM_16:
    case DF_TYPE_ENUM_32: {
        // Stays 0 when no name matches, so an unknown name is reported and the member still gets a
        // defined value.
        int32_t v = 0;
        bool found = false;
        auto *e = static_cast<const vx_file_enum *>(m.extra);
        for (vx_uint32 i = 0; e && i < e->nmembers && !found; ++i)
            if (std::strcmp(e->members[i].name, value) == 0) {
                v = e->members[i].value;
                found = true;
            }
        if (!found)
            VxFailure("Unknown enum string: %s", value);
        if (type == DF_TYPE_ENUM_8)
            SetField<uint8_t>(record, off, static_cast<uint8_t>(v));
        else if (type == DF_TYPE_ENUM_16)
            SetField<uint16_t>(record, off, static_cast<uint16_t>(v));
        else
            SetField<int32_t>(record, off, v);
        break;
    }
    case DF_TYPE_ASCIZ:
        // The closing quote was already removed by NextLine, and value + 1 passes the opening one.
        // Text without a quote, such as the bare NULL the writer prints, gives a null pointer. The
        // copy is needed because value points into the line buffer, which the next line
        // overwrites.
        SetField<char *>(record, off,
                         value[0] == '"' ? StringDup(df, value + 1, std::strlen(value + 1)) : nullptr);
        break;
    case DF_TYPE_COLOUR:
        SetField<uint32_t>(record, off, ReadColour(value));
        break;
    case DF_TYPE_FIXED_VECTOR2:
    case DF_TYPE_FIXED_VECTOR3:
    case DF_TYPE_FIXED_VECTOR4:
        ReadVector(value, record, off, type - DF_TYPE_FIXED_VECTOR2 + 2, true);
        break;
    case DF_TYPE_FLOAT_VECTOR2:
    case DF_TYPE_FLOAT_VECTOR3:
    case DF_TYPE_FLOAT_VECTOR4:
        ReadVector(value, record, off, type - DF_TYPE_FLOAT_VECTOR2 + 2, false);
        break;
    default:
        break;
    }
}

// Structures ------------------------------------------------------------------

void PrintMember(vx_datafile *df, int indent, int declared, const char *value, const char *name)
{
    // The value is padded to 40 columns to line up the comments. The member name is for people
    // only: the reader goes by order and type word, so renaming a member leaves old files
    // readable.
    VxFilePrintf(df->h, "%*s%s%-40s # %s\n", indent, "", TypeWord(declared), value, name ? name : "");
}

void StructWriteMembers(vx_datafile *df, const vx_file_struct *str, const void *record, int indent)
{
    for (vx_uint32 i = 0; i < str->nmembers; ++i) {
        const vx_file_struct_member &m = str->members[i];
        // The resolved type picks the value's layout, while the line carries the declared type
        // m.type. A scalar member thus has the same word whatever the file's scalar kind, and the
        // reader compares against that declared word too.
        int type = ResolveType(df, m.type);
        if (type == DF_TYPE_STRUCT) {
            auto *sub = static_cast<const vx_file_struct *>(m.extra);
            PrintMember(df, indent, m.type, sub->name, m.name);
            // The nested structure lies inside the record at m.offset, and its members follow its
            // own line. The deeper indent is only for looks, as NextLine passes leading blanks.
            StructWriteMembers(df, sub, static_cast<const char *>(record) + m.offset, indent + 2);
        } else if (type == DF_TYPE_ASCIZ) {
            const char *s = Field<const char *>(record, m.offset);
            if (s == nullptr) {
                PrintMember(df, indent, m.type, "NULL", m.name);
            } else {
                // Strings are not limited in length: the quotes and padding
                // are printed around the text rather than copied with it.
                int pad = 40 - static_cast<int>(std::strlen(s)) - 2;
                VxFilePrintf(df->h, "%*s%s\"", indent, "", TypeWord(m.type));
                // Written by length, so the text is not read as a format. The padding after it
                // fills the same 40 columns as PrintMember: five letters and two quotes leave 33
                // blanks, and from 38 letters on there are none.
                VxFileWrite(s, 1, std::strlen(s), df->h);
                VxFilePrintf(df->h, "\"%*s # %s\n", pad > 0 ? pad : 0, "", m.name ? m.name : "");
            }
        } else {
            char value[160] = "";
            // An unresolved type leaves the value empty, but the line is still printed, so the
            // number of lines stays what StructSizeText counts.
            if (type >= 0)
                FormatValue(m, type, record, value, sizeof value);
            PrintMember(df, indent, m.type, value, m.name);
        }
    }
}

int StructWriteText(vx_datafile *df, const vx_file_struct *str, const void *record)
{
    VxFilePrintf(df->h, "  struct    %s\n", str->name);
    StructWriteMembers(df, str, record, 4);
    return 0;
}

// false when the structure ended early (the failure is reported).
bool StructReadMembers(vx_datafile *df, const vx_file_struct *str, void *record)
{
    // Takes one line per member in the order of the description. Members read before an early end
    // stay stored in the record.
    for (vx_uint32 i = 0; i < str->nmembers; ++i) {
        const vx_file_struct_member &m = str->members[i];
        if (!NextLine(df)) {
            VxFailure("Unexpected EOF in strructure");
            return false;
        }
        // A wrong type word is reported, but the line still counts as this member's and its value
        // is read as the declared type. That keeps the following members in step with their lines.
        if (std::strcmp(Ident(df), TypeName(m.type)) != 0) {
            VxFailure("Unknown member identifer \"%s\"", Ident(df));
            // The next chunk's header stays for the chunk reader.
            if (IsChunkLine(df)) {
                HandBack(df);
                return false;
            }
        }
        int type = ResolveType(df, m.type);
        if (type == DF_TYPE_STRUCT) {
            auto *sub = static_cast<const vx_file_struct *>(m.extra);
            if (std::strcmp(Value(df), sub->name) != 0)
                VxFailure("Incorrect structure name \"%s\"", Value(df));
            // An early end inside a nested structure ends the outer ones too, since the next line
            // no longer belongs to any of them.
            if (!StructReadMembers(df, sub, static_cast<char *>(record) + m.offset))
                return false;
        } else if (type >= 0) {
            ReadValue(df, m, type, Value(df), record);
        }
    }
    return true;
}

int StructReadText(vx_datafile *df, const vx_file_struct *str, void *record)
{
    if (!NextLine(df)) {
        VxFailure("Unexpected EOF in strructure");
        return 0;
    }
    // The result is the number of structures read, 1 or 0. A wrong name or a broken header is
    // reported and the members are still read; only a chunk header or the end of the file gives 0.
    if (std::strcmp(Ident(df), "struct") != 0) {
        VxFailure("Unknown text identifer \"%s\"", Ident(df));
        // A broken header line is read over; the next chunk's header stays.
        if (IsChunkLine(df)) {
            HandBack(df);
            return 0;
        }
    } else if (std::strcmp(Value(df), str->name) != 0) {
        VxFailure("Incorrect structure name \"%s\"", Value(df));
    }
    return StructReadMembers(df, str, record) ? 1 : 0;
}

vx_uint32 MemberLines(vx_datafile *df, const vx_file_struct *str)
{
    // A structure member costs its own line plus those of its members. One integer and one nested
    // structure of two members make 1 + 1 + 2 = 4, and StructSizeText adds the header line for 5.
    vx_uint32 lines = 0;
    for (vx_uint32 i = 0; i < str->nmembers; ++i) {
        ++lines;
        if (str->members[i].type == DF_TYPE_STRUCT)
            lines += MemberLines(df, static_cast<const vx_file_struct *>(str->members[i].extra));
    }
    return lines;
}

// Sizes in the text form count lines, not bytes, so the record's contents do not matter: a string
// takes one line whatever its length.
vx_uint32 StructSizeText(vx_datafile *df, const vx_file_struct *str, const void *)
{
    return 1 + MemberLines(df, str);
}

// Chunks, counts, names ---------------------------------------------------------

int SkipText(vx_datafile *df, vx_uint32 length)
{
    // The length is in non-blank lines, because NextLine passes over blank ones. A line handed
    // back counts as the first, and the end of the file stops the loop quietly.
    for (vx_uint32 i = 0; i < length && NextLine(df); ++i) {
    }
    return 0;
}

int ChunkWriteText(vx_datafile *df, vx_uint32 id, vx_uint32 length)
{
    // An id without a name is written in hexadecimal, such as *0x0000001f. ChunkReadText knows
    // that form by its leading 0, so a chunk name must not begin with that digit.
    if (const char *name = DfChunkName(id))
        VxFilePrintf(df->h, "*%-16s %u\n", name, length);
    else
        VxFilePrintf(df->h, "*0x%08x %u\n", id, length);
    return 0;
}

int ChunkReadText(vx_datafile *df, vx_uint32 *plength)
{
    bool stray = false;
    for (;;) {
        // Cleared on each pass, so that the end of the file reports length 0 along with -1 and not
        // the length of a chunk just skipped.
        if (plength)
            *plength = 0;
        if (!NextLine(df))
            return -1;
        const char *ident = Ident(df);
        if (ident[0] != '*') {
            // Reading goes on at the next chunk header; one report for each
            // run of stray lines.
            if (!stray)
                VxWarning("Chunk ID not found");
            stray = true;
            continue;
        }
        char *end;
        vx_uint32 length = static_cast<vx_uint32>(VxStrToUL(Value(df), &end, 0));
        if (plength)
            *plength = length;
        const char *name = ident + 1;
        if (name[0] == '0')
            return static_cast<int>(static_cast<vx_uint32>(VxStrToUL(name, &end, 0)));
        // The id is the position in the name table, which ends at the first id without a name; a
        // gap in the table would hide the names after it.
        for (vx_uint32 id = 0; DfChunkName(id); ++id)
            if (std::strcmp(DfChunkName(id), name) == 0)
                return static_cast<int>(id);
        // Its length is known, so the file reads on after it.
        VxFailure("Chunk ID not known: %s", name);
        // Comes after the failure message because reading on overwrites the line that name points
        // into. The loop then looks for the next header.
        SkipText(df, length);
    }
}

int CountWriteText(vx_datafile *df, vx_uint32 count)
{
    VxFilePrintf(df->h, " count %u\n", count);
    return 0;
}

vx_uint32 CountReadText(vx_datafile *df)
{
    bool line = NextLine(df);
    // The test of line comes first because at the end of the file Ident still shows an earlier
    // line. A line that is not a count is handed back for whoever reads next.
    if (!line || std::strcmp(Ident(df), "count") != 0) {
        VxFailure("no element count for chunk");
        if (line)
            HandBack(df);
        return 0;
    }
    char *end;
    return static_cast<vx_uint32>(VxStrToUL(Value(df), &end, 0));
}

vx_uint32 OneLine(vx_datafile *)
{
    return 1;
}

int NameWriteText(vx_datafile *df, const char *name)
{
    // A null name is written in quotes and so comes back as the text NULL, unlike a null string
    // member, which is written bare and comes back as a null pointer.
    VxFilePrintf(df->h, "  name \"%s\"\n", name ? name : "NULL");
    return 0;
}

// A name line into name; false (the line handed back) when the next line
// is not one.
bool NameLine(vx_datafile *df, char *name)
{
    // The caller's buffer must hold kNameMax + 1 characters. It is emptied first, so it is a valid
    // string on every way out.
    name[0] = '\0';
    if (!NextLine(df))
        return false;
    if (std::strcmp(Ident(df), "name") != 0) {
        HandBack(df);
        return false;
    }
    const char *value = Value(df);
    // A name line without a quoted text is used up and gives an empty name. The result is true
    // because the line was one of the names, so a list goes on after it.
    if (value[0] != '"') {
        VxFailure("no name string");
        return true;
    }
    size_t n = std::strlen(value + 1);
    if (n > kNameMax) {
        WarnCut("Name");
        n = kNameMax;
    }
    std::memcpy(name, value + 1, n);
    name[n] = '\0';
    return true;
}

char *NameReadText(vx_datafile *df, char *name)
{
    // The failure leaves name empty, and the buffer is returned all the same.
    if (!NameLine(df, name))
        VxFailure("no name");
    return name;
}

vx_uint32 NameSizeText(vx_datafile *, const char *)
{
    return 1;
}

// Blocks ------------------------------------------------------------------------

int BlockWriteText(vx_datafile *df, const void *base, vx_uint32 row_elements, vx_int32 stride, vx_uint32 rows,
                   vx_uint32 size)
{
    uint64_t bytes = BlockBytes(row_elements, rows, size);
    // The block line holds the total element count, not rows, as the rows are gathered into one
    // run. With no bytes to write, the block consists of its two header lines.
    VxFilePrintf(df->h, "  block %u\n", static_cast<vx_uint32>(uint64_t{row_elements} * rows));
    VxFilePrintf(df->h, "  size %u\n", size);
    if (bytes == 0)
        return 0;
    bool held;
    const unsigned char *data = BlockGather(base, row_elements, stride, rows, size, &held);
    if (data == nullptr)
        return 0;
    static constexpr char kHex[] = "0123456789abcdef";
    // Room for the indent, eight address digits, colon and blank, 64 digits and the newline: 79
    // characters. There is no terminating zero, so the line is written by its length n.
    char line[4 + 8 + 2 + 2 * kHexLineBytes + 1];
    for (uint64_t at = 0; at < bytes; at += kHexLineBytes) {
        int n = VxSprintfN(line, sizeof line, "    %08x: ", static_cast<unsigned>(at));
        // The last line may be short: 40 bytes give a line at 00000000 with 32 bytes and one at
        // 00000020 with 8.
        uint64_t end = at + kHexLineBytes < bytes ? at + kHexLineBytes : bytes;
        for (uint64_t i = at; i < end; ++i) {
            line[n++] = kHex[data[i] >> 4];
            line[n++] = kHex[data[i] & 15];
        }
        line[n++] = '\n';
        VxFileWrite(line, 1, n, df->h);
    }
    // When held is false, data is the caller's own memory and must not be freed here.
    if (held)
        VxScratchFree(const_cast<unsigned char *>(data));
    return 0;
}

// Reads over the hex lines of a block that is not kept.
void SkipHexLines(vx_datafile *df)
{
    while (NextLine(df))
        if (!IsHexLine(df)) {
            // The first line that is not part of the block goes back, so the next reader finds it.
            HandBack(df);
            return;
        }
}

void *BlockReadText(vx_datafile *df, void *base, vx_uint32 *pcount, vx_uint32 size, vx_uint8 res_class)
{
    // On entry *pcount is the room in base, in elements, and counts only when base is given; on
    // return it is the number of elements read. It is cleared before anything is read, so the
    // early returns report none.
    vx_uint32 capacity = base ? *pcount : 0;
    *pcount = 0;
    char *end;
    bool line = NextLine(df);
    if (!line || std::strcmp(Ident(df), "block") != 0) {
        VxFailure("no block");
        if (line)
            HandBack(df);
        return base;
    }
    vx_uint32 n = static_cast<vx_uint32>(VxStrToUL(Value(df), &end, 0));
    line = NextLine(df);
    if (!line || std::strcmp(Ident(df), "size") != 0) {
        VxFailure("no size");
        if (line)
            HandBack(df);
        return base;
    }
    vx_uint32 s = static_cast<vx_uint32>(VxStrToUL(Value(df), &end, 0));
    if (s != size) {
        VxFailure("block size mismatch");
        // The block's lines are read over even though it is refused, so that reading goes on with
        // what follows it.
        SkipHexLines(df);
        return base;
    }
    // Multiplied in 64 bits, since the count comes from the file and a 32-bit product could wrap
    // to a small size that passes the limit.
    uint64_t bytes = uint64_t{n} * size;
    uint64_t keep = n;
    if (base == nullptr && bytes > kBlockLimit) {
        VxFailure("DfBlockReadText: block too long: %d", static_cast<int>(n));
        SkipHexLines(df);
        return nullptr;
    }
    if (base != nullptr && n > capacity) {
        VxFailure("DfBlockReadText: block too long: %d", static_cast<int>(n));
        // The caller's memory takes what fits and the rest is parsed but not stored. With room for
        // 4 of 10 two-byte elements, stored is 8 of 20 bytes and *pcount ends as 4.
        keep = capacity;
    }
    uint64_t stored = keep * size; // bytes beyond this are read over, never stored
    GrowingBlock grown{ReadParent(df), res_class, stored};
    auto *out = static_cast<unsigned char *>(base);
    uint64_t at = 0;
    while (at < bytes) {
        // A file that ends here loses the whole block: the result is null even when the caller
        // gave base, and *pcount is still 0.
        if (!NextLine(df)) {
            WarnBlockCut();
            if (grown.data != nullptr)
                VxResFree(grown.data);
            return nullptr;
        }
        // The address must equal the bytes read so far, which shows a lost or repeated line: after
        // 32 bytes only 00000020 will do.
        if (!IsHexLine(df) || VxStrToUL(Ident(df), &end, 16) != at) {
            // What came before the broken line is kept, in whole elements.
            VxFailure("block address mismatch");
            // Handed back first so that SkipHexLines judges the broken line too: a hex line is
            // read over, any other stays for the next reader.
            HandBack(df);
            SkipHexLines(df);
            // Rounds down to whole elements: 6 good bytes of 4-byte elements keep 4, so keep is 1.
            // The size cannot be 0 here, as bytes would then be 0 and the loop not entered.
            stored = at < stored ? at - at % size : stored;
            keep = stored / size;
            break;
        }
        const char *p = Value(df);
        // Takes digit pairs until one is incomplete or the claimed bytes are reached. p[1] is
        // looked at only after p[0] proved to be a digit, so the test does not go past the
        // terminating zero.
        for (int hi, lo; at < bytes && (hi = HexDigit(p[0])) >= 0 && (lo = HexDigit(p[1])) >= 0; p += 2, ++at) {
            if (at >= stored)
                continue;
            // Room is asked for only when the next byte needs it, so the memory follows the bytes
            // that really arrive and not the count in the header.
            if (base == nullptr && at >= grown.room && !BlockRoom(grown, at + 1)) {
                VxFailure("DfBlockReadText: block too long: %d", static_cast<int>(n));
                if (grown.data != nullptr) // no memory for the first part
                    VxResFree(grown.data);
                SkipHexLines(df);
                return nullptr;
            }
            (base ? out : grown.data)[at] = static_cast<unsigned char>(hi << 4 | lo);
        }
    }
    // An empty block gets a resource of length 0 instead of the null that a failed read returns.
    if (base == nullptr)
        base = stored ? grown.data : VxResAllocate(ReadParent(df), 0, res_class);
    // The file holds big-endian elements. They are turned only now, when whole elements are in
    // place, and only the kept ones, so the rest of the caller's memory is not touched.
    BlockToHost(base, keep, size);
    *pcount = static_cast<vx_uint32>(keep);
    return base;
}

vx_uint32 BlockSizeText(vx_datafile *, const void *, vx_uint32 row_elements, vx_int32, vx_uint32 rows,
                        vx_uint32 size)
{
    // Hex lines rounded up, plus the block and size lines: 40 bytes give (40 + 31) / 32 = 2, and 4
    // in all. No bytes give 2, as BlockWriteText then writes only the header lines.
    return static_cast<vx_uint32>((BlockBytes(row_elements, rows, size) + kHexLineBytes - 1) / kHexLineBytes + 2);
}

} // namespace

vx_uint32 NameListReadText(vx_datafile *df, vx_uint32 count, vx_uint32 length, NameTaker take, void *arg)
{
    // The buffer is used again for each name, so take must copy what it wants to keep. The loop
    // tests i + 1 < length, so a length of 5 allows 4 names and a length of 0 none. NameLine is
    // tested last, so no line is read once a limit is reached.
    char name[kNameMax + 1];
    vx_uint32 i = 0;
    // A line for the count, then one for each name.
    for (; i < count && i + 1 < length && NameLine(df, name); ++i)
        take(arg, i, name);
    return i;
}

bool AtEnd(vx_datafile *df)
{
    // The other forms ask the file itself. In the text form blank lines may remain after the last
    // piece, so only looking for another non-blank line can tell; it is handed back, which makes
    // repeated calls harmless.
    if (df->prims != &kReadText)
        return VxFileEof(df->h) != 0;
    if (!NextLine(df))
        return true;
    HandBack(df);
    return false;
}

// The slots for writing report the call and return 0. Their template arguments spell out the
// parameters so that the signatures match the table.
const vx_file_primitives kReadText{
    .identifier = "Read Text",
    .skip = SkipText,
    .chunk_write = Invalid<0, vx_uint32, vx_uint32>,
    .chunk_read = ChunkReadText,
    .count_write = Invalid<0, vx_uint32>,
    .count_read = CountReadText,
    .count_size = OneLine,
    .struct_write = Invalid<0, const vx_file_struct *, const void *>,
    .struct_read = StructReadText,
    .struct_size = StructSizeText,
    .block_write = Invalid<0, const void *, vx_uint32, vx_int32, vx_uint32, vx_uint32>,
    .block_read = BlockReadText,
    .block_size = BlockSizeText,
    .name_write = Invalid<0, const char *>,
    .name_read = NameReadText,
    .name_size = NameSizeText,
};

// The slots for reading return what the readers give when there is nothing: -1 for a chunk, as at
// the end of a file, 0 for counts and structures, and null for blocks and names.
const vx_file_primitives kWriteText{
    .identifier = "Write Text",
    .skip = SkipText,
    .chunk_write = ChunkWriteText,
    .chunk_read = Invalid<-1, vx_uint32 *>,
    .count_write = CountWriteText,
    .count_read = Invalid<0u>,
    .count_size = OneLine,
    .struct_write = StructWriteText,
    .struct_read = Invalid<0, const vx_file_struct *, void *>,
    .struct_size = StructSizeText,
    .block_write = BlockWriteText,
    .block_read = Invalid<static_cast<void *>(nullptr), void *, vx_uint32 *, vx_uint32, vx_uint8>,
    .block_size = BlockSizeText,
    .name_write = NameWriteText,
    .name_read = Invalid<static_cast<char *>(nullptr), char *>,
    .name_size = NameSizeText,
};

} // namespace vx::df
