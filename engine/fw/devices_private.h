// What the device modules share among themselves.
#ifndef VEXA_FW_DEVICES_PRIVATE_H
#define VEXA_FW_DEVICES_PRIVATE_H

#include <cstddef>

#include <vexa/device.h>

namespace vx::fw {

// A configuration text; false (and an empty text) when it is not set.
bool ConfigString(vx_token t, char *buffer, size_t size);

// Splits "name<sep>arguments" in place at the first of the separators: the
// name with white space cut, and the arguments (null when there are none).
void SplitEntry(char *entry, const char *separators, char **pname, char **pargs);

// Calls visit(entry) for each ';'-separated entry of the text, in place.
template <typename Visit>
void ForEachEntry(char *text, Visit visit)
{
    char *entry = text;
    for (;;) {
        char *end = entry;
        while (*end && *end != ';')
            end++;
        bool last = *end == '\0';
        *end = '\0';
        if (!visit(entry) || last)
            return;
        entry = end + 1;
    }
}

// Loads the configured drivers, once per framework start.
void LoadConfiguredDrivers();

// Closes every open device and forgets the last begun screen.
void DevicesCloseAll();

} // namespace vx::fw

#endif
