#pragma once
// What the door-lock and police handler tests share: a connection whose writes fail and a probe for the
// device lock.
#include "ConnectionUnit.h"
#include "DeviceLockUnit.h"

#include <future>
#include <stdexcept>
#include <string>

// A connection that has lost its client: every write fails.
class TBrokenConnection : public TConnection {
public:
    int Writes = 0;
    void Write(const std::string&) override {
        ++Writes;
        throw std::runtime_error("connection reset by peer");
    }
};

// True when some thread holds GDeviceLock; asked from another thread, so the caller may hold it.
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
