#pragma once
// What the door-lock and police handler tests share: a connection whose writes fail (the device-lock
// probe comes with it).
#include "ConnectionUnit.h"
#include "DeviceLockSupport.h"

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
