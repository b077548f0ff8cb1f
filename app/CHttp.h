// A small HTTP GET client for the version check. The request runs in the
// background of the interface thread's event loop: nothing here blocks.
// The body is capped at kVersionReplyLimit, and a request that has not
// ended within the time limit is abandoned. The client itself lives in the
// network module, loaded by the first request (NetworkRoutines.h).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class HttpClient;

struct HttpResult {
    // The server answered with status 200 and a body within the limit.
    bool success = false;
    // No answer came: the connection failed, was refused or timed out.
    bool noConnection = false;
    QByteArray body;
};

class CHttp {
public:
    using Done = std::function<void(const HttpResult&)>;

    CHttp();
    ~CHttp();
    CHttp(const CHttp&) = delete;
    CHttp& operator=(const CHttp&) = delete;

    // Starts the request; done runs once, later, from this thread's event
    // loop. After an abort it may still run with a failed result, so the
    // caller tells its requests apart. False when one already runs. Without
    // the network module, done hears that there was no connection.
    bool Get(const QString& url, Done done);
    // Abandons the running request.
    void Abort();
    bool IsRunning() const;

    // The whole request's time limit (30 s unless set).
    static void SetTimeLimit(int milliseconds);

private:
    std::unique_ptr<HttpClient> m_client;
};
