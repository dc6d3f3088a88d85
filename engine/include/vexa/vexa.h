/* Everything the engine offers programs and drivers. */
#ifndef VEXA_VEXA_H
#define VEXA_VEXA_H

#include "base.h"
#include "fw.h"
#include "list.h"
#include "resource.h"
#include "std.h"

#endif
