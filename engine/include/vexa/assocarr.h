/* Associative arrays: small tables from tokens to values, searched in
 * insertion order. They hold the system configuration. */
#ifndef VEXA_ASSOCARR_H
#define VEXA_ASSOCARR_H

#include "base.h"
#include "token.h"

VX_BEGIN_DECLS

/* Values of STRING tokens are copies the array owns; other values are
 * stored as given. */
typedef struct vx_associative_array {
    vx_token_value *tv;
    vx_uint16 num_elements;
    vx_uint16 max_elements;
} vx_associative_array;

vx_associative_array *VxAssociativeArrayAllocate(void);
vx_error VxAssociativeArraySetEntry(vx_associative_array *array, vx_token t, vx_value value);
vx_error VxAssociativeArrayQuery(vx_associative_array *array, vx_token t, vx_value *pvalue);

VX_END_DECLS

#endif
