/*
 * Hands out one ThemedLook, made on first use and never deleted.
 */
#include "shared/themed_look.h"

ThemedLook &themedLook()
{
    static auto *look = new ThemedLook;
    return *look;
}
