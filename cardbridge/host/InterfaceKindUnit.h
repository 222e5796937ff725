#pragma once
// Which interface the host runs as: 1 door lock, 2 police, 3 member card.
#include <atomic>
#include <cstdint>

// Set once by the start routine before the server starts; read on every thread.
extern std::atomic<int32_t> GInterfaceKind;
