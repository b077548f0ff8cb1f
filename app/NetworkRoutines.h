// What the module that links the toolkit's network stack offers: the version
// check's HTTP client and the system's word on whether a network can be
// reached. Loaded when the version check first runs, so that a start maps
// none of that stack.
#pragma once

#include "app/CHttp.h"

#include <cstdint>

// One request at a time, as CHttp describes; made by the module.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual bool Get(const QString& url, int timeLimitMs, CHttp::Done done) = 0;
    virtual void Abort() = 0;
    virtual bool IsRunning() const = 0;
};

struct NetworkRoutines {
    int32_t version;
    HttpClient* (*newClient)();
    // False only when the system reports that no network is reachable.
    bool (*reachable)();
};
constexpr int32_t kNetworkRoutinesVersion = 1;

// Null, reported once, when the module cannot be loaded.
const NetworkRoutines* GetNetworkRoutines();
