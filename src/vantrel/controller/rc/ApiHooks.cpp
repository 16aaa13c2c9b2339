/*
 * Hands out one shared ApiHooks object, built on first call.
 */
#include "controller/rc/ApiHooks.h"

ApiHooks &ApiHooks::instance()
{
    static ApiHooks hooks;
    return hooks;
}
