// --help and --version, answered alike by every program so that help2man
// can make their manual pages from them.
#ifndef QUON_TOOLS_STANDARD_OPTIONS_H
#define QUON_TOOLS_STANDARD_OPTIONS_H

#include <cstdio>
#include <cstring>
#include <optional>

#include "quon/version.h"

namespace quon::tools {

inline void VersionPrint(const char *program)
{
    std::printf("%s (quon) %s\n", program, QUON_VERSION);
}

// The exit status when the only argument is --help or -h (the usage on
// standard output) or --version; nothing for anything else, which the
// program reads itself.
inline std::optional<int> StandardOptions(int argc, char **argv, const char *program, const char *usage)
{
    if (argc != 2)
        return std::nullopt;
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        VersionPrint(program);
        return 0;
    }
    return std::nullopt;
}

} // namespace quon::tools

#endif
