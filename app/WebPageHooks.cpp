/*
 * Keeps the program's one set of hooks, made on first use.
 */
#include "app/WebPageHooks.h"

WebPageHooks& WebPageHooks::installed() {
    static WebPageHooks hooks;
    return hooks;
}
