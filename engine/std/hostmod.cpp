// Host modules: drivers built as shared objects, loaded by the system loader.
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include <vexa/fw.h>
#include <vexa/host.h>

#include "std/std_private.h"

namespace {

// Loads one host path. The loader is only ever given a path (never a bare
// name it would look up in the system's library directories).
void *LoadPath(const char *path)
{
    char resolved[vx::sys::kPathMax];
    if (access(path, F_OK) != 0) {
        if (!vx::sys::ResolveCase(path, resolved, sizeof resolved, false))
            return nullptr;
        path = resolved;
    }
    char with_dir[vx::sys::kPathMax + 2];
    if (std::strchr(path, '/') == nullptr) {
        std::snprintf(with_dir, sizeof with_dir, "./%s", path);
        path = with_dir;
    }
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char *why = dlerror();
        VxWarning("Could not load %s: %s", path, why ? why : "unknown error");
    }
    return module;
}

void *LoadSearched(const char *joined, void *)
{
    char path[vx::sys::kPathMax];
    return vx::sys::MapName(joined, path, sizeof path) ? LoadPath(path) : nullptr;
}

// Where drivers lie relative to the running program: beside it in the build
// tree, and in the library directory of an installed tree (bin/ beside lib/).
constexpr const char *kProgramDriverDirs[] = {"drivers/", "../lib/quon/drivers/"};

// The directory of the running program, with its separator.
bool ProgramDir(char *out, size_t size)
{
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    if (n <= 0)
        return false;
    out[n] = '\0';
    char *slash = std::strrchr(out, '/');
    if (slash == nullptr)
        return false;
    slash[1] = '\0';
    return true;
}

} // namespace

extern "C" {

void *VxHostModuleLoad(const char *name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    char path[vx::sys::kPathMax];
    if (std::strpbrk(name, "/\\:")) {
        if (!vx::sys::MapName(name, path, sizeof path))
            return nullptr;
        return LoadPath(path);
    }

    // Driver names map to files in lower case with ".so".
    char file[256];
    size_t n = std::strlen(name);
    if (n + 4 > sizeof file)
        return nullptr;
    for (size_t i = 0; i <= n; i++)
        file[i] = (name[i] >= 'A' && name[i] <= 'Z') ? static_cast<char>(name[i] + 32) : name[i];
    if (n < 3 || std::strcmp(file + n - 3, ".so") != 0)
        std::strcat(file, ".so");

    char dir[vx::sys::kPathMax];
    if (ProgramDir(dir, sizeof dir)) {
        for (const char *below : kProgramDriverDirs) {
            int m = std::snprintf(path, sizeof path, "%s%s%s", dir, below, file);
            if (m > 0 && static_cast<size_t>(m) < sizeof path)
                if (void *module = LoadPath(path))
                    return module;
        }
    }
    return vx::sys::SearchAlongPath(file, LoadSearched, nullptr);
}

void *VxHostModuleSymbol(void *module, const char *name, vx_uint32)
{
    if (module == nullptr || name == nullptr)
        return nullptr;
    return dlsym(module, name);
}

void *VxHostModuleOrdinal(void *, vx_uint32)
{
    return nullptr;
}

void VxHostModuleRelease(void *)
{
}

} // extern "C"
