// The system configuration: four texts in an associative array, gathered at
// start from the registry, then the INI file, then the environment.
#include <cstdio>
#include <cstring>

#include <vexa/assocarr.h>
#include <vexa/fw.h>
#include <vexa/host.h>
#include <vexa/std.h>
#include <vexa/sysconf.h>

#include "std/std_private.h"

namespace {

// Keeps the configuration texts in fw.sys_config, an array keyed by token. VxSystemConfigBegin has
// to run first: it allocates the array, looks up each start name with StartValue, stores what it
// finds through VxSystemConfigSetString, and then fills the default device and search path if they
// are still empty. VxSystemConfigLoad can later overwrite texts from one registry key or one INI
// section through the same setter. The setter and the query share one token check, and SearchPath
// reads the path back through the query.
constexpr char kModule[] = "sys_conf";

constexpr char kRegistryKey[] = "SOFTWARE\\Meridane\\Vexa";
constexpr int kVersionMajor = 1, kVersionMinor = 3, kVersionPatch = 0;
constexpr char kIniFile[] = "Vexa.ini";
constexpr char kIniSection[] = "Vexa";
// Stored when no start source gives a path. The relative entries climb as far as four directories
// up, first for dat and then for dll.
constexpr char kDefaultSearchPath[] =
    "dat;../dat;../../dat;../../../dat;../../../../dat;dll;../dll;../../dll;../../../dll;../../../../dll";

// Values read from the registry and INI files are at most this long.
constexpr vx_uint32 kValueSize = 256;

// Several names may feed one token, which is how alternative spellings of a setting are accepted.
struct Source {
    const char *name;
    vx_token token;
};

// Read in this order at start; a later line that finds a value replaces
// what an earlier one stored for the same token.
constexpr Source kStartSources[] = {
    {"VEXA_PATH", VXT_VEXA_PATH_STR},
    {"VEXA_DRIVERS", VXT_VEXA_DRIVERS_STR},
    {"VX_DRIVERS", VXT_VEXA_DRIVERS_STR},
    {"VEXA_DEVICES", VXT_VEXA_DEVICES_STR},
    {"VX_DEVICES", VXT_VEXA_DEVICES_STR},
    {"VEXA_DOS_GFX", VXT_DEFAULT_DEVICE_STR},
    {"VEXA_DEFAULT_DEVICE", VXT_DEFAULT_DEVICE_STR},
    {"VX_DEFAULT_DEVICE", VXT_DEFAULT_DEVICE_STR},
};

// What an explicit reload reads from its one source.
constexpr Source kLoadSources[] = {
    {"VEXA_PATH", VXT_VEXA_PATH_STR},
    {"VEXA_DRIVERS", VXT_VEXA_DRIVERS_STR},
    {"VEXA_DEVICES", VXT_VEXA_DEVICES_STR},
    {"VEXA_DOS_GFX", VXT_DEFAULT_DEVICE_STR},
    {"VX_DEFAULT_DEVICE", VXT_DEFAULT_DEVICE_STR},
};

bool IsConfigToken(vx_token t)
{
    // Has to cover the tokens used in the two source tables, since the setter refuses any token
    // that fails this test.
    return t == VXT_VEXA_PATH_STR || t == VXT_VEXA_DRIVERS_STR || t == VXT_DEFAULT_DEVICE_STR ||
           t == VXT_VEXA_DEVICES_STR;
}

bool CheckToken(vx_token t)
{
    if (IsConfigToken(t))
        return true;
    VxFailure("Not a valid system configuration token.\n");
    return false;
}

bool RegistryValue(void *root, const char *key, const char *name, char *value)
{
    // The call wants somewhere to put the length, but only the status decides here, so unlike an
    // INI value a registry value is not rejected for its length.
    vx_uint16 length;
    return VxHostRegistryRead(root, key, name, value, kValueSize, &length) == VXE_OK;
}

// An empty or missing INI key counts as absent.
bool IniValue(const char *file, const char *section, const char *name, char *value)
{
    // Starts at zero so that a read which leaves it untouched counts as absent.
    vx_uint16 length = 0;
    VxHostIniRead(file, section, name, value, kValueSize, &length);
    return length > 0;
}

// The value of one name from the first source that has it, or null.
const char *StartValue(const char *key, const char *name, char *value)
{
    // The INI file is read only when the registry had nothing, since both write to the same
    // buffer. The result may point into that buffer, so it has to be used before the next name is
    // looked up.
    if (RegistryValue(nullptr, key, name, value) || IniValue(kIniFile, kIniSection, name, value))
        return value;
    return VxGetEnv(name);
}

bool IsEmpty(vx_token t)
{
    // One character and its terminator are enough to tell. A failed query leaves an empty text
    // here, so a value that was never stored also counts as empty.
    char first[2];
    VxSystemConfigQueryString(t, first, sizeof first);
    return first[0] == '\0';
}

} // namespace

namespace vx::sys {

bool SearchPath(char *out, size_t size)
{
    // Testing the array first lets a call made before VxSystemConfigBegin return false without
    // reaching the assertion in the query.
    return fw.sys_config != nullptr &&
           VxSystemConfigQueryString(VXT_VEXA_PATH_STR, out, static_cast<vx_uint32>(size)) == VXE_OK;
}

} // namespace vx::sys

extern "C" {

vx_error VxSystemConfigBegin(void)
{
    fw.sys_config = VxAssociativeArrayAllocate();
    if (fw.sys_config == nullptr) {
        VxFailure("System config associative array allocate failed.\n");
        return VXE_FAIL;
    }

    char key[128];
    // The version becomes the last part of the key, ending in \1.3.0 with the constants above.
    std::snprintf(key, sizeof key, "%s\\%d.%d.%d", kRegistryKey, kVersionMajor, kVersionMinor, kVersionPatch);
    char value[kValueSize];
    // Source precedence holds per name, not per token: VX_DRIVERS from the environment replaces
    // VEXA_DRIVERS from the registry, because its line comes later.
    for (const Source &s : kStartSources)
        if (const char *found = StartValue(key, s.name, value))
            VxSystemConfigSetString(s.token, found);

    // The defaults come after the loop so that they fill gaps only. Drivers and devices get none
    // and may stay unset.
    if (IsEmpty(VXT_DEFAULT_DEVICE_STR))
        VxSystemConfigSetString(VXT_DEFAULT_DEVICE_STR, VxHostDefaultDevice());
    if (IsEmpty(VXT_VEXA_PATH_STR))
        VxSystemConfigSetString(VXT_VEXA_PATH_STR, kDefaultSearchPath);
    return VXE_OK;
}

vx_error VxSystemConfigSetString(vx_token t, const char *string)
{
    VX_ASSERT_TEXT(kModule, "fw.sys_config", fw.sys_config != nullptr);
    VX_ASSERT_TEXT(kModule, "string", string != nullptr);
    if (fw.sys_config == nullptr || string == nullptr || !CheckToken(t))
        return VXE_FAIL;
    vx_value v{};
    v.cstr = string;
    return VxAssociativeArraySetEntry(fw.sys_config, t, v);
}

vx_error VxSystemConfigQueryString(vx_token t, char *buffer, vx_uint32 size)
{
    VX_ASSERT_TEXT(kModule, "fw.sys_config", fw.sys_config != nullptr);
    // Emptied before the checks below, so a failing call still leaves a terminated text; IsEmpty
    // depends on this.
    if (buffer && size > 0)
        buffer[0] = '\0';
    if (fw.sys_config == nullptr || !CheckToken(t) || buffer == nullptr || size == 0)
        return VXE_FAIL;
    vx_value v{};
    if (VxAssociativeArrayQuery(fw.sys_config, t, &v) != VXE_OK || v.cstr == nullptr)
        return VXE_FAIL;
    // Passing the text as an argument, not as the format, keeps percent signs in it literal.
    VxSprintfN(buffer, size, "%s", v.cstr);
    return VXE_OK;
}

// The meaning of name and param depends on t: for the registry they are the key and its root, for
// an INI file the file and its section.
vx_error VxSystemConfigLoad(vx_token t, const char *name, void *param)
{
    VX_ASSERT_TEXT(kModule, "fw.sys_config", fw.sys_config != nullptr);
    VX_ASSERT_TEXT(kModule, "Param1", name != nullptr);
    if (fw.sys_config == nullptr || name == nullptr)
        return VXE_FAIL;
    char value[kValueSize];

    if (t == VXT_REGISTRY_STR) {
        for (const Source &s : kLoadSources) {
            // A registry load needs every listed name. The first one missing ends it with
            // VXE_FAIL, while the texts stored before it stay.
            if (!RegistryValue(param, name, s.name, value))
                return VXE_FAIL;
            VxSystemConfigSetString(s.token, value);
        }
        return VXE_OK;
    }

    if (t == VXT_INI_STR) {
        auto *section = static_cast<const char *>(param);
        if (section == nullptr || !VxHostIniSectionTest(name, section))
            return VXE_FAIL;
        // Names missing from the section are skipped and keep their present text, so the load
        // succeeds even if none is found.
        for (const Source &s : kLoadSources)
            if (IniValue(name, section, s.name, value))
                VxSystemConfigSetString(s.token, value);
        return VXE_OK;
    }

    VxFailure("Invalid system config load token. Must be REGISTRY or INI");
    return VXE_FAIL;
}

} // extern "C"
