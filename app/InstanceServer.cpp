/*
 * Listens on a Unix stream socket in the user's private runtime folder and passes each record
 * another process sends to the receiver given at construction, answering with one byte. Listen
 * makes the socket and a read notifier. Each accepted connection becomes a Peer owned by the
 * server, with its own read notifier and a timer that drops it. OnReadable gathers bytes until a
 * 4-byte little-endian length and that many bytes have arrived, then answers and drops the peer.
 * RunningServer lets the same process answer itself without a socket, and the destructor clears it
 * and removes the socket file.
 */
#include "app/InstanceServer.h"

#include "app/InstanceOpenRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Set by a successful Listen and cleared only by that server's destructor; Running reads it.
InstanceServer* RunningServer = nullptr;

// A peer that has not sent its whole record by then is dropped.
constexpr int kPeerMilliseconds = 4000;

}  // namespace

// One connection: its socket, closed with it, and what it has sent so far.
class InstanceServer::Peer : public QObject {
public:
    Peer(int socket, QObject* parent) : QObject(parent), fd(socket) {}
    ~Peer() override { ::close(fd); }
    // Hangs up once control is back in the event loop; nothing more is read.
    void Drop()
    {
        done = true;
        // Disabled notifiers stop further activations from reaching OnReadable before the deferred
        // deletion, and done covers a call already on its way.
        for (QSocketNotifier* notifier : findChildren<QSocketNotifier*>())
            notifier->setEnabled(false);
        // Deferred, so a Drop made from the peer's own notifier or timer callback does not delete
        // the object whose slot is running; the destructor closes the socket then.
        deleteLater();
    }
    const int fd;
    QByteArray received;
    bool done = false;
};

InstanceServer::InstanceServer(Receiver receiver, QObject* parent) : QObject(parent), m_receiver(std::move(receiver))
{
}

InstanceServer::~InstanceServer()
{
    if (RunningServer == this)
        RunningServer = nullptr;
    // m_listener is set only after bind and listen succeed, so only a server that listened closes
    // a socket and removes a file.
    if (m_listener >= 0) {
        delete m_notifier;
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_path).constData());
    }
}

InstanceServer* InstanceServer::Running()
{
    return RunningServer;
}

QString InstanceServer::SocketFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return {};
    const QFileInfo info(folder);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Refuses a folder owned by someone else or with any group or other permission bit set, so
    // only this user can reach the sockets inside it.
    if (!info.isDir() || info.ownerId() != static_cast<uint>(getuid()) || (info.permissions() & others))
        return {};
    return folder;
}

QString InstanceServer::SocketName(qint64 pid)
{
    return QStringLiteral("vellumor-instance-%1").arg(pid);
}

bool InstanceServer::SocketAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray file = QFile::encodeName(path);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // sun_path must keep a terminating zero, which sockaddr_un{} already wrote, so a name of
    // sizeof sun_path bytes or more is refused.
    if (file.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, file.constData(), static_cast<size_t>(file.size()));
    return true;
}

bool InstanceServer::Listen()
{
    const QString folder = SocketFolder();
    if (folder.isEmpty() || m_listener >= 0)
        return false;
    // The name carries this process's id, which connecting copies read back to skip themselves and
    // to spot sockets whose process has gone.
    const QString path = QDir(folder).filePath(SocketName(QCoreApplication::applicationPid()));
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address;
    if (!SocketAddress(path, address))
        return false;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    // A socket left by an earlier process with this number is stale.
    ::unlink(file.constData());
    // The socket is made owner-only after bind; if any step fails, the socket is closed and its
    // file removed, so no half-made socket is left behind.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(file.constData(), S_IRWXU) != 0 || ::listen(listener, SOMAXCONN) != 0) {
        ::close(listener);
        ::unlink(file.constData());
        return false;
    }
    m_listener = listener;
    m_path = path;
    m_notifier = new QSocketNotifier(listener, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceServer::OnNewConnection);
    // Only from here on does Running return this server.
    RunningServer = this;
    return true;
}

bool InstanceServer::Answer(const QByteArray& record) const
{
    return m_receiver && m_receiver(record);
}

void InstanceServer::OnNewConnection()
{
    for (;;) {
        // Accepts until accept4 fails, which on this non-blocking listener includes an empty
        // queue, because one activation can stand for several waiting connections.
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        auto* peer = new Peer(fd, this);
        auto* readable = new QSocketNotifier(fd, QSocketNotifier::Read, peer);
        connect(readable, &QSocketNotifier::activated, peer, [this, peer] { OnReadable(peer); });
        // The timer is the peer's child and dies with it; a peer still connected after
        // kPeerMilliseconds is dropped, finished or not.
        QTimer::singleShot(kPeerMilliseconds, peer, [peer] { peer->Drop(); });
        // Bytes may have come with the connection.
        OnReadable(peer);
    }
}

void InstanceServer::OnReadable(Peer* peer)
{
    // done guards against calls arriving after Drop, such as a queued activation.
    if (peer->done)
        return;
    // Reads what has come, no more than the largest request and its length.
    bool ended = false;
    char block[4096];
    // Reading stops once the buffer exceeds 4 + kInstanceRequestLargest; one block can overshoot
    // by up to 4095 bytes, and bytes past the framed record are ignored.
    while (peer->received.size() <= 4 + kInstanceRequestLargest) {
        const ssize_t n = ::read(peer->fd, block, sizeof block);
        if (n > 0)
            peer->received.append(block, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else {
            // End of stream or a real error ends the peer; EAGAIN only means nothing more for now.
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
    }
    const QByteArray& bytes = peer->received;
    const uint32_t length = bytes.size() >= 4 ? ReadUint32LE(bytes.constData()) : 0;
    // The length is checked before the rest arrives, so an oversized frame is dropped at once
    // instead of being waited for.
    if (bytes.size() >= 4 && length > static_cast<uint32_t>(kInstanceRequestLargest)) {
        peer->Drop();
        return;
    }
    // A 30-byte record arrives as 34 bytes; with 20 received so far, this returns and waits for
    // the next activation.
    if (bytes.size() < 4 || bytes.size() < 4 + static_cast<qsizetype>(length)) {
        // A peer that hung up before its whole record is not answered.
        if (ended)
            peer->Drop();
        return;
    }
    // Only the length bytes after the prefix reach the receiver.
    const char answer = Answer(bytes.mid(4, length)) ? '1' : '0';
    ::send(peer->fd, &answer, 1, MSG_NOSIGNAL);
    // The answer is sent without waiting, and the peer is dropped either way.
    peer->Drop();
}
