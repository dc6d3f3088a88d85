// Name patterns, used by every lookup by name.
#include <vexa/list.h>

namespace {

char Fold(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool PatternEnd(char c)
{
    return c == '\0' || c == '/';
}

} // namespace

extern "C" vx_bool VxNamePatternMatch(const char *pattern, const char *name)
{
    if (pattern == nullptr)
        return 1;
    if (name == nullptr)
        return 0;

    // Backtracking over the last '*' only: a later star always subsumes an
    // earlier one, so this answers the same as trying every split, in linear time.
    const char *star = nullptr;
    const char *star_name = nullptr;
    for (;;) {
        char p = *pattern;
        if (p == '*') {
            star = ++pattern;
            star_name = name;
            continue;
        }
        if (PatternEnd(p) && *name == '\0')
            return 1;
        if (!PatternEnd(p) && *name != '\0' && (p == '?' || Fold(p) == Fold(*name))) {
            ++pattern;
            ++name;
            continue;
        }
        if (star == nullptr || *star_name == '\0')
            return 0;
        pattern = star;
        name = ++star_name;
    }
}
