// The module that links the toolkit's network stack: the version check loads
// it when it first runs (app/NetworkRoutines.h).
#include "app/NetworkRoutines.h"
#include "app/VersionReply.h"

#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kErrorTextLimit = 300;

// Runs one GET at a time on Qt's network stack. Get starts it, OnReadyRead collects the body up to
// kVersionReplyLimit, and both a normal end and the timer's abort reach OnFinished. OnFinished
// builds the result, calls Release and queues the callback. Release clears the per-request state,
// so the next Get can start.
class QtHttpClient : public HttpClient {
public:
    // The client owns the manager and the timer, and the destructor hands both to deleteLater.
    QtHttpClient() : m_manager(new QNetworkAccessManager), m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, m_manager, [this] {
            // The check makes a timeout with no request running do nothing. Otherwise the flag
            // tells OnFinished that the abort came from the time limit and not from the network.
            if (!m_reply)
                return;
            m_timedOut = true;
            // Ends the reply with an error; OnFinished reports it.
            m_reply->abort();
        });
    }
    ~QtHttpClient() override
    {
        // Abort calls Release first, so the aborted reply's finished signal is already
        // disconnected and the callback of a running request is dropped without being called.
        Abort();
        // The client may end inside its own reply's handling, or under a
        // dialog that handling opened: the objects go once control is back
        // there.
        m_timer->stop();
        m_timer->deleteLater();
        m_manager->deleteLater();
    }

    bool Get(const QString& url, int timeLimitMs, CHttp::Done done) override
    {
        // A second Get while a request runs returns false, and its callback is never called.
        if (m_reply)
            return false;
        m_errorText.clear();
        m_url = url;
        m_body.clear();
        m_oversized = m_timedOut = false;
        m_done = std::move(done);
        QNetworkRequest request{QUrl(url)};
        // Redirects could lead anywhere; the server answers at its address.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        m_reply = m_manager->get(request);
        QObject::connect(m_reply, &QNetworkReply::readyRead, m_manager, [this] { OnReadyRead(); });
        QObject::connect(m_reply, &QNetworkReply::finished, m_manager, [this] { OnFinished(); });
        // The limit counts from here and covers the whole reply, body included.
        m_timer->start(timeLimitMs);
        return true;
    }

    void Abort() override
    {
        if (!m_reply)
            return;
        QNetworkReply* reply = m_reply;
        Release();
        reply->abort();
    }

    bool IsRunning() const override { return m_reply != nullptr; }

private:
    void OnReadyRead()
    {
        if (!m_reply || !m_reply->isOpen())
            return;
        // Reads at most one byte past the limit. With limit L and 10 bytes held, it asks for L - 9
        // bytes, so reaching L + 1 bytes proves the reply too long without reading more.
        const QByteArray block = m_reply->read(static_cast<qint64>(kVersionReplyLimit) + 1 - m_body.size());
        m_body.append(block);
        if (static_cast<size_t>(m_body.size()) > kVersionReplyLimit) {
            m_oversized = true;
            m_reply->abort();
        }
    }

    void OnFinished()
    {
        if (!m_reply)
            return;
        // Picks up data still buffered at the end. After an overflow the body is thrown away
        // anyway.
        if (!m_oversized)
            OnReadyRead();
        HttpResult result;
        const QNetworkReply::NetworkError error = m_reply->error();
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (m_oversized) {
            m_errorText = QStringLiteral("The reply is too long.");
        } else if (m_timedOut) {
            m_errorText = QStringLiteral("Operation interrupted.");
            result.noConnection = true;
        } else if (error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError ||
                   error == QNetworkReply::TimeoutError || error == QNetworkReply::UnknownNetworkError ||
                   error == QNetworkReply::NetworkSessionFailedError ||
                   error == QNetworkReply::TemporaryNetworkFailureError ||
                   error == QNetworkReply::RemoteHostClosedError) {
            m_errorText = QStringLiteral("Request failed.  Can't connect to ") + m_url;
            // The connection counts as missing only if no HTTP status arrived.
            result.noConnection = status == 0;
        } else if (error != QNetworkReply::NoError && status == 0) {
            // Qt's text is kept only when no status came. An HTTP error status leaves the text
            // empty, and success is false.
            m_errorText = m_reply->errorString().left(kErrorTextLimit);
        }
        result.success = !m_oversized && !m_timedOut && error == QNetworkReply::NoError && status == 200;
        if (!m_oversized)
            result.body = m_body;
        // Taken before Release, which clears m_done.
        CHttp::Done done = std::move(m_done);
        Release();
        // Handled from the event loop, not inside the reply's signal.
        if (done)
            QMetaObject::invokeMethod(m_manager, [done, result] { done(result); }, Qt::QueuedConnection);
    }

    void Release()
    {
        m_timer->stop();
        if (m_reply) {
            // Cutting the signals first stops a later finished signal from reaching OnFinished for
            // a reply already handled.
            QObject::disconnect(m_reply, nullptr, m_manager, nullptr);
            m_reply->deleteLater();
            m_reply = nullptr;
        }
        m_done = nullptr;
    }

    QNetworkAccessManager* m_manager;
    QNetworkReply* m_reply = nullptr;
    QTimer* m_timer;
    QString m_url;
    QByteArray m_body;
    // Kept in the client and not shown.
    QString m_errorText;
    bool m_oversized = false;
    bool m_timedOut = false;
    CHttp::Done m_done;
};

HttpClient* NewClient()
{
    return new QtHttpClient;
}

bool Reachable()
{
    // The backend is loaded once per process. If none loads, reachability counts as unknown.
    static bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation* information = loaded ? QNetworkInformation::instance() : nullptr;
    // Only a definite Disconnected counts as unreachable; an unknown state lets the check go
    // ahead.
    return !information || information->reachability() != QNetworkInformation::Reachability::Disconnected;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* VellumorModuleEntry()
{
    static const NetworkRoutines routines{kNetworkRoutinesVersion, &NewClient, &Reachable};
    return &routines;
}
