/* The engine functions every driver object calls (allocation, templates,
 * the generic query and container operations), as one list a driver
 * expands twice: into its record of function slots and into its import
 * table. C and C++ drivers alike. */
#ifndef QUON_DRV_IMPORTS_H
#define QUON_DRV_IMPORTS_H

#include <vexa/driver.h>

#define DRV_OBJECT_FUNCTIONS(X)                                                                            \
    X(VxResAllocate) X(VxResFree) X(VxResSizeTotal) X(VxObjectListAllocate) X(VxTVTemplateAllocate)      \
    X(_M_vx_object_query) X(_M_vx_object_queryBuffer) X(_M_vx_object_queryMany)                          \
    X(_M_vx_object_queryManySize) X(_M_vx_object_queryAll) X(_M_vx_object_queryAllSize)                  \
    X(_M_vx_object_container_addFront) X(_M_vx_object_container_removeFront)                             \
    X(_M_vx_object_container_remove) X(_M_vx_object_container_find) X(_M_vx_object_container_findMany)  \
    X(_M_vx_object_container_count) X(_M_vx_object_container_tokensMatchBegin)                           \
    X(_M_vx_object_container_tokensMatch) X(_M_vx_object_container_tokensMatchEnd)

/* A slot of the record, and its entry in the table for a record named
 * by DRV_IMPORTS_RECORD (the driver defines it before the table). */
#define DRV_CORE_SLOT(function) VX_DRV1_SLOT(function);
#define DRV_CORE_IMPORT(function) VX_DRV1_IMPORT("VXCORE1", DRV_IMPORTS_RECORD, function),

#endif
