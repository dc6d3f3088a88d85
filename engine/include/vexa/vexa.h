/* Everything the engine offers programs and drivers. */
#ifndef VEXA_VEXA_H
#define VEXA_VEXA_H

#include "assocarr.h"
#include "base.h"
#include "bswap.h"
#include "datafile.h"
#include "device.h"
#include "file.h"
#include "fw.h"
#include "host.h"
#include "image.h"
#include "lexer.h"
#include "list.h"
#include "matrix.h"
#include "object.h"
#include "pixelmap.h"
#include "pixelmap_device.h"
#include "pmfile.h"
#include "resource.h"
#include "scalar.h"
#include "std.h"
#include "sysconf.h"
#include "tga.h"
#include "token.h"
#include "tokenval.h"
#include "transform.h"
#include "vector.h"

#endif
