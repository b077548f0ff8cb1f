// The socket through which other copies of the program ask this one whether
// it shows a document. It lives in the user's private runtime folder and
// answers only the user's own processes; each request is one length-framed
// record (InstanceOpenRequest.h), each answer one byte.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;
struct sockaddr_un;

class InstanceServer : public QObject {
    Q_OBJECT
public:
    // Answers a record: true when this copy shows the path (and has come to
    // the front).
    using Receiver = std::function<bool(const QByteArray& record)>;

    explicit InstanceServer(Receiver receiver, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Starts listening under this process's name; false when there is no
    // private folder or the socket cannot be made.
    bool Listen();
    // This process's own answer, without a socket: a copy also asks itself.
    bool Answer(const QByteArray& record) const;

    // The user's runtime folder when it is the user's own and closed to
    // others; empty otherwise.
    static QString SocketFolder();
    static QString SocketName(qint64 pid);
    // The address of the socket at the path; false when the path is too long.
    static bool SocketAddress(const QString& path, sockaddr_un& address);
    // The listening server of this process, or null.
    static InstanceServer* Running();

private:
    class Peer;
    void OnNewConnection();
    void OnReadable(Peer* peer);

    // The listening socket; a plain one, not the toolkit's network module,
    // which a start would otherwise load for this alone.
    int m_listener = -1;
    QString m_path;
    QSocketNotifier* m_notifier = nullptr;
    Receiver m_receiver;
};
