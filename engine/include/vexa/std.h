/* The engine's layer over the C library, exported to drivers as well, so a
 * driver formats, compares and allocates the way the engine does. */
#ifndef VEXA_STD_H
#define VEXA_STD_H

#include <setjmp.h>
#include <stdarg.h>

#include "base.h"

VX_BEGIN_DECLS

int VxMemCmp(const void *a, const void *b, size_t n); /* -1, 0 or 1 */
void *VxMemCpy(void *dst, const void *src, size_t n);  /* overlap allowed */
void *VxMemSet(void *dst, int value, size_t n);

char *VxStrCat(char *dst, const char *src);
char *VxStrCpy(char *dst, const char *src);
size_t VxStrLen(const char *text);
int VxStrCmp(const char *a, const char *b);
int VxStrNCmp(const char *a, const char *b, size_t n);
char *VxStrNCpy(char *dst, const char *src, size_t n);
char *VxStrRChr(const char *text, int c);
int VxStrICmp(const char *a, const char *b);
int VxStrNICmp(const char *a, const char *b, size_t n);

int VxIsAlpha(int c);
int VxIsDigit(int c);
int VxIsSpace(int c);
int VxIsPrint(int c);

long VxStrToL(const char *text, char **pend, int base);
unsigned long VxStrToUL(const char *text, char **pend, int base);
double VxStrToD(const char *text, char **pend);
float VxStrToF(const char *text, char **pend);

int VxVSprintf(char *buffer, const char *format, va_list args);
int VxSprintf(char *buffer, const char *format, ...) VX_PRINTF(2, 3);
/* Bounded: at most size - 1 characters, always terminated; returns the
 * number of characters written. */
int VxVSprintfN(char *buffer, size_t size, const char *format, va_list args);
int VxSprintfN(char *buffer, size_t size, const char *format, ...) VX_PRINTF(3, 4);

/* Standard scanning with at most 16 conversion arguments. */
int VxVSScanf(const char *text, const char *format, va_list args);
int VxSScanf(const char *text, const char *format, ...);

char *VxGetEnv(const char *name);
void VxQsort(void *base, size_t n, size_t size, int (*compare)(const void *, const void *));

/* Float helpers of the math code, each computed in double precision. The square
 * root takes the float by its bits. */
float VxFloatSqrt(vx_uint32 bits);
float VxFloatFloor(float x);
float VxFloatCeil(float x);
float VxFloatPow(float x, float y);
float VxFloatAtan2(float y, float x);

/* Exceptions for drivers: a stack of handler records. The caller of
 * _VxExceptionBegin saves its context with setjmp(record->context) and runs
 * the guarded code; a throw resumes there with the thrown type. */
typedef struct vx_exception_handler {
    struct vx_exception_handler *prev;
    jmp_buf context;
    void *value;
} vx_exception_handler;

vx_exception_handler *_VxExceptionBegin(void);
void _VxExceptionEnd(void);
void _VxExceptionThrow(vx_int32 type, void *value);
vx_int32 _VxExceptionValueFetch(vx_int32 type, void **pvalue);
vx_exception_handler *_VxExceptionResource(void);

/* Call hooks for drivers compiled with them: they do nothing. */
void _PRO(void);
void _EPI(void);

VX_END_DECLS

#endif
