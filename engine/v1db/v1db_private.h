// What the scene database's modules share.
#ifndef VEXA_V1DB_PRIVATE_H
#define VEXA_V1DB_PRIVATE_H

#include <vexa/v1db.h>

namespace vx::db {

// Combining the class of a product of transforms with one more transform.
vx_uint8 CombineClasses(vx_uint8 a, vx_uint8 b);

// Takes a freed actor out of the enabled tables and the environment.
void ActorDisableAll(vx_actor *a);

} // namespace vx::db

#endif
