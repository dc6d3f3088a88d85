/* Basic types, error codes and linkage macros shared by every engine header. */
#ifndef VEXA_BASE_H
#define VEXA_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VX_BEGIN_DECLS extern "C" {
#define VX_END_DECLS }
#else
#define VX_BEGIN_DECLS
#define VX_END_DECLS
#endif

#if defined(__GNUC__)
#define VX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#define VX_NORETURN __attribute__((noreturn))
#else
#define VX_PRINTF(fmt, args)
#define VX_NORETURN
#endif

VX_BEGIN_DECLS

typedef int8_t vx_int8;
typedef uint8_t vx_uint8;
typedef int16_t vx_int16;
typedef uint16_t vx_uint16;
typedef int32_t vx_int32;
typedef uint32_t vx_uint32;
typedef int32_t vx_bool;

/* Result of every engine function that can fail; 0 is success. */
typedef vx_uint32 vx_error;

enum {
    VXE_OK = 0,
    VXE_UNKNOWN = 0x1001,        /* token not known to the object or template */
    VXE_FAIL = 0x1002,           /* not found, could not open, did not start */
    VXE_NO_MEMORY = 0x1003,      /* an allocation for the operation failed */
    VXE_OVERFLOW = 0x1004,       /* caller's buffer or count too small */
    /* 0x1005 is not used */
    VXE_NOT_ACTIVE = 0x1006,     /* end or release of something never begun */
    VXE_ALREADY_ACTIVE = 0x1007, /* begin called twice */
    VXE_UNSUPPORTED = 0x1008     /* the object does not implement the operation */
};

VX_END_DECLS

#endif
