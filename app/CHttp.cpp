/*
 * Sends a GET through a client made on first use from the network module; when no module is
 * available, it still reports later from the event loop, as a connection that failed, so the
 * caller always hears back asynchronously.
 */
#include "app/CHttp.h"

#include "app/NetworkRoutines.h"

#include <QCoreApplication>

namespace {

// Shared by every CHttp and read as each request starts, so a new limit applies only to later
// requests.
int TimeLimit = 30000;

}  // namespace

void CHttp::SetTimeLimit(int milliseconds)
{
    TimeLimit = milliseconds;
}

CHttp::CHttp() = default;

CHttp::~CHttp() = default;

bool CHttp::Get(const QString& url, Done done)
{
    if (!m_client) {
        if (const NetworkRoutines* network = GetNetworkRoutines())
            m_client.reset(network->newClient());
    }
    if (m_client)
        return m_client->Get(url, TimeLimit, std::move(done));
    // As a request that could not connect, handled from the event loop.
    HttpResult result;
    result.noConnection = true;
    if (done)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, result] { done(result); }, Qt::QueuedConnection);
    return true;
}

void CHttp::Abort()
{
    if (m_client)
        m_client->Abort();
}

bool CHttp::IsRunning() const
{
    return m_client && m_client->IsRunning();
}
