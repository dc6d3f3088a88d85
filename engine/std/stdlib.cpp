// The engine's thin layer over the C library.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <vexa/std.h>

extern "C" {

// Wraps C library calls under the engine's own C names, for the most part unchanged. The
// differences lie in the results: comparison of memory gives just -1, 0 or 1, copying allows
// overlap, integer conversions stay within 32 bits, and bounded formatting returns what was
// stored. The functions keep no state of their own between calls, but the integer conversions work
// through errno.
int VxMemCmp(const void *a, const void *b, size_t n)
{
    int r = std::memcmp(a, b, n);
    return (r > 0) - (r < 0);
}

// memmove rather than memcpy, so the two ranges may overlap.
void *VxMemCpy(void *dst, const void *src, size_t n) { return std::memmove(dst, src, n); }
void *VxMemSet(void *dst, int value, size_t n) { return std::memset(dst, value, n); }

char *VxStrCat(char *dst, const char *src) { return std::strcat(dst, src); }
char *VxStrCpy(char *dst, const char *src) { return std::strcpy(dst, src); }
size_t VxStrLen(const char *text) { return std::strlen(text); }
int VxStrCmp(const char *a, const char *b) { return std::strcmp(a, b); }
int VxStrNCmp(const char *a, const char *b, size_t n) { return std::strncmp(a, b, n); }
// When src has n characters or more, dst gets no terminator; a shorter one is padded with zeros up
// to n.
char *VxStrNCpy(char *dst, const char *src, size_t n) { return std::strncpy(dst, src, n); }
char *VxStrRChr(const char *text, int c) { return const_cast<char *>(std::strrchr(text, c)); }
int VxStrICmp(const char *a, const char *b) { return strcasecmp(a, b); }
int VxStrNICmp(const char *a, const char *b, size_t n) { return strncasecmp(a, b, n); }

// As in C, c must be EOF or fit an unsigned char; a negative char has to be cast first. The same
// holds for the next three.
int VxIsAlpha(int c) { return std::isalpha(c); }
int VxIsDigit(int c) { return std::isdigit(c); }
int VxIsSpace(int c) { return std::isspace(c); }
int VxIsPrint(int c) { return std::isprint(c); }

// Both conversions keep to 32 bits, as callers narrow their results to 32
// bits: text beyond the range is held to its end (with ERANGE) rather than
// wrapping when narrowed.
long VxStrToL(const char *text, char **pend, int base)
{
    // errno is cleared to tell an error of this call from an older one, and put back when there
    // was none.
    int saved = errno;
    errno = 0;
    long v = std::strtol(text, pend, base);
    if (v > INT32_MAX || v < INT32_MIN) {
        errno = ERANGE;
        return v > 0 ? INT32_MAX : INT32_MIN;
    }
    if (errno == 0)
        errno = saved;
    return v;
}

// "-1" has magnitude 1 and gives 4294967295; "4294967296" and "-4294967296" are both out of range
// and give 4294967295 with ERANGE.
unsigned long VxStrToUL(const char *text, char **pend, int base)
{
    int saved = errno;
    errno = 0;
    unsigned long v = std::strtoul(text, pend, base);
    // Skips the white space strtoul skips, to find the sign.
    const char *p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    // A minus sign negates the magnitude within 32 bits.
    unsigned long magnitude = *p == '-' ? 0 - v : v;
    if (errno == ERANGE || magnitude > UINT32_MAX) {
        errno = ERANGE;
        return UINT32_MAX;
    }
    errno = saved;
    return *p == '-' ? static_cast<vx_uint32>(0u - static_cast<vx_uint32>(magnitude)) : magnitude;
}
double VxStrToD(const char *text, char **pend) { return std::strtod(text, pend); }
float VxStrToF(const char *text, char **pend) { return static_cast<float>(std::strtod(text, pend)); }

int VxVSprintf(char *buffer, const char *format, va_list args)
{
    return std::vsprintf(buffer, format, args);
}

int VxSprintf(char *buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsprintf(buffer, format, args);
    va_end(args);
    return n;
}

// Returns the length stored, not the length wanted: 12 characters into a size of 8 give 7. A size
// of 0 writes nothing, not even a terminator.
int VxVSprintfN(char *buffer, size_t size, const char *format, va_list args)
{
    if (size == 0)
        return 0;
    int n = std::vsnprintf(buffer, size, format, args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

int VxSprintfN(char *buffer, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = VxVSprintfN(buffer, size, format, args);
    va_end(args);
    return n;
}

int VxVSScanf(const char *text, const char *format, va_list args)
{
    return std::vsscanf(text, format, args);
}

int VxSScanf(const char *text, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsscanf(text, format, args);
    va_end(args);
    return n;
}

char *VxGetEnv(const char *name) { return std::getenv(name); }

void VxQsort(void *base, size_t n, size_t size, int (*compare)(const void *, const void *))
{
    std::qsort(base, n, size, compare);
}

void _PRO(void) {}
void _EPI(void) {}

} // extern "C"
