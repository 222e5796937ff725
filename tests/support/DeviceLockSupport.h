#pragma once
// Whether the device lock is held, asked from another thread so the caller may be the holder.
#include "DeviceLockUnit.h"

#include <future>

inline bool DeviceLockHeld() {
    return std::async(std::launch::async,
                      [] {
                          if (!GDeviceLock.try_lock())
                              return true;
                          GDeviceLock.unlock();
                          return false;
                      })
        .get();
}
