/*
 * Gives out the one process-wide hooks object, built on first call.
 */
#include "controller/ApiHooks.h"

ApiHooks &ApiHooks::instance()
{
    static ApiHooks hooks;
    return hooks;
}
