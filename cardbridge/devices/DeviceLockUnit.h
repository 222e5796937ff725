#pragma once
// One user at a time for the device of the current kind and the record store, requests and dialogs alike.
#include <mutex>

extern std::mutex GDeviceLock;
