#include "app/InstanceHandOver.h"

#include "app/InstanceOpenRequest.h"
#include "app/InstanceServer.h"
#include "platform/SystemErrorBox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kPeerMilliseconds = 4000;

std::function<int(const QStringList&)>& StartHook()
{
    static std::function<int(const QStringList&)> hook;
    return hook;
}

// The number in a socket's name, or 0.
qint64 SocketPid(const QString& name)
{
    const QString prefix = InstanceServer::SocketName(0).chopped(1);
    bool ok = false;
    const qint64 pid = name.startsWith(prefix) ? name.mid(prefix.size()).toLongLong(&ok) : 0;
    return ok && pid > 0 ? pid : 0;
}

// Waits for the socket to be ready for the events; false once the deadline
// has passed.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int n = ::poll(&entry, 1, static_cast<int>(deadline.remainingTime()));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// Asks the copy behind the socket through a plain socket, as its server
// listens on one (InstanceServer).
bool AskPeer(const QString& socketPath, const QByteArray& record)
{
    QDeadlineTimer deadline(kPeerMilliseconds);
    sockaddr_un address;
    if (!InstanceServer::SocketAddress(socketPath, address))
        return false;
    // Not blocking: a copy whose queue is full is not waited for.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    QByteArray frame;
    AppendUint32LE(frame, static_cast<uint32_t>(record.size()));
    frame.append(record);
    bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    for (qsizetype done = 0; sent && done < frame.size();) {
        const ssize_t n = ::send(fd, frame.constData() + done, static_cast<size_t>(frame.size() - done),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            sent = (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, deadline);
    }
    char answer = 0;
    bool answered = false;
    while (sent && !answered && WaitFor(fd, POLLIN, deadline)) {
        const ssize_t n = ::recv(fd, &answer, 1, MSG_DONTWAIT);
        answered = n == 1;
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            break;
    }
    ::close(fd);
    return answered && answer == '1';
}

}  // namespace

bool SendOpenToRunningInstance(const QString& path)
{
    // The copy that answers runs in a folder of its own: a name relative to
    // this one's would name another file there.
    const QString bare = StripPathQuotes(path);
    const QString absolute = bare.isEmpty() ? bare : QDir::cleanPath(QFileInfo(bare).absoluteFilePath());
    const QByteArray record = MakeInstanceOpenRequest(absolute);
    if (record.isEmpty())
        return false;
    InstanceServer* own = InstanceServer::Running();
    if (own && own->Answer(record))
        return true;
    const QString folder = InstanceServer::SocketFolder();
    if (folder.isEmpty())
        return false;
    const qint64 self = QCoreApplication::applicationPid();
    const QDir dir(folder);
    const QString pattern = InstanceServer::SocketName(0).chopped(1) + QLatin1Char('*');
    for (const QFileInfo& entry : dir.entryInfoList({pattern}, QDir::System | QDir::Files, QDir::Name)) {
        const qint64 pid = SocketPid(entry.fileName());
        if (pid == 0 || pid == self || entry.ownerId() != static_cast<uint>(getuid()))
            continue;
        // A socket whose process has gone is left over from a crash.
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            QFile::remove(entry.filePath());
            continue;
        }
        if (AskPeer(entry.filePath(), record))
            return true;
    }
    return false;
}

void SetStartInstanceHook(std::function<int(const QStringList&)> hook)
{
    StartHook() = std::move(hook);
}

int StartNewInstance(const QStringList& arguments)
{
    if (StartHook())
        return StartHook()(arguments);
    if (QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments))
        return 0;
    const int error = errno != 0 ? errno : ENOENT;
    ShowSystemErrorBox("The program could not be started again", error, __FILE__, __LINE__);
    return error;
}
