/* The system configuration: the search path, the drivers, the devices and the
 * default device, gathered at start from the registry, the INI file and the
 * environment. */
#ifndef VEXA_SYSCONF_H
#define VEXA_SYSCONF_H

#include "base.h"
#include "token.h"

VX_BEGIN_DECLS

/* The valid tokens are VXT_VEXA_PATH_STR, VXT_VEXA_DRIVERS_STR,
 * VXT_DEFAULT_DEVICE_STR and VXT_VEXA_DEVICES_STR. */
vx_error VxSystemConfigBegin(void);
vx_error VxSystemConfigSetString(vx_token t, const char *string);
/* Copies the value, cut to size - 1 characters; an unset value gives "" and
 * VXE_FAIL. */
vx_error VxSystemConfigQueryString(vx_token t, char *buffer, vx_uint32 size);
/* Reloads from one source: VXT_REGISTRY_STR with a key path and a root key
 * (VX_HKEY_*, null for local machine), or VXT_INI_STR with an INI file and
 * its section. */
vx_error VxSystemConfigLoad(vx_token t, const char *name, void *param);

VX_END_DECLS

#endif
