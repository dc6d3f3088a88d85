// Names that imported files give the engine's objects.
#ifndef VEXA_FMT_NAMES_H
#define VEXA_FMT_NAMES_H

namespace vx::fmt {

// Whether a byte of a name survives the files a level goes through. Names
// are written in double quotes to material scripts and text data files;
// their strings have no escape and end at the next quote or line end, so a
// quote or a line break would cut the name and spoil the file. The other
// control characters go too: no name needs them, and they garble the lines
// that show names. Every other byte, those above 0x7F included, is read
// back as it was written.
constexpr bool NameByteKept(unsigned char c)
{
    return c >= 0x20 && c != 0x7F && c != '"';
}

// Replaces each byte of the name that would not survive with '_', in place.
void NameSanitise(char *name);

} // namespace vx::fmt

#endif
