/*
 * Holds the interface kind: it is 0 until set, which matches no kind.
 */
#include "InterfaceKindUnit.h"

std::atomic<int32_t> GInterfaceKind{0};
