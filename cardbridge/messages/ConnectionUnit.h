#pragma once
// The one thing a handler may do with its connection: write the reply bytes once.
#include <string>

class TConnection {
public:
    virtual ~TConnection() = default;
    // Writes all bytes in one operation; throws std::runtime_error when the peer is gone.
    virtual void Write(const std::string& bytes) = 0;
};
