/*
 * Asks a version server whether a newer release of the program exists, either on request or on a
 * schedule kept in the preferences. CheckForNewVersion decides whether a check is due and may
 * first ask the user through AskVersionCheck; StartVersionCheck then sends a single GET request.
 * Its reply goes to OnVersionCheckReply, which records the check time and any interval the server
 * sends, and offers a newer release through ShowNewVersionDialog. Only one request is held at a
 * time, in Request; StopVersionCheck or the application's quit drops it. Every dialog, browser
 * launch and message box goes through the Ui table, which SetVersionCheckUi can replace.
 */
#include "app/VersionCheck.h"

#include "app/CHttp.h"
#include "app/CKoviCheckVersionDlg.h"
#include "app/CKoviNewVersionDlg.h"
#include "app/KoviPrefs.h"
#include "app/NetworkRoutines.h"
#include "app/VersionReply.h"
#include "platform/CDLLVersion.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLocale>
#include <QMessageBox>
#include <QUrl>

#include <ctime>
#include <memory>

const char kNoInternetText[] = "No internet access is available on this computer.";

namespace {

// The request that runs; null when none.
struct VersionCheckRequest {
    // Tells this request's reply from that of an earlier, stopped one.
    uint64_t id = 0;
    std::string url;
    CHttp client;
    bool manual = false;
};

// Resetting this destroys the request's client with it. A reply that arrives later finds Request
// null or carrying a different id, and is ignored.
std::unique_ptr<VersionCheckRequest> Request;
std::string ServerAddress = "https://www.kestrane.com";
bool AutomaticEnabled = false;

int AskWithDialog(bool* dontAsk)
{
    CKoviCheckVersionDlg dialog(*dontAsk);
    const int result = dialog.exec();
    *dontAsk = dialog.DontAsk();
    return result;
}

int OfferWithDialog(const QString& message)
{
    CKoviNewVersionDlg dialog(message);
    return dialog.exec();
}

void OpenWithShell(const QString& url)
{
    QDesktopServices::openUrl(QUrl(url));
}

void TellWithBox(const QString& text)
{
    QMessageBox::information(nullptr, QStringLiteral("Vellumor"), text);
}

// These default hooks show the real dialogs. Any hook may be replaced, and a null ask or offer
// hook counts as Rejected, while a null tell or openAddress hook is skipped.
VersionCheckUi Ui{&AskWithDialog, &OfferWithDialog, &OpenWithShell, &TellWithBox};

int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

void NoteCheckTime()
{
    // Only the low 32 bits of the time are kept, reached through uint32_t and then stored as
    // int32_t.
    GetKoviPrefs().lastCheck = static_cast<int32_t>(static_cast<uint32_t>(Now()));
}

std::string CountryCode()
{
    // The territory's code, capped at five characters.
    return QLocale::territoryToCode(QLocale::system().territory()).left(5).toStdString();
}

std::string VersionQuery()
{
    const CDLLVersion version = CDLLVersion::Program();
    const uint32_t numbers[4] = {version.major, version.minor, version.third, version.fourth};
    std::string os;
    GetOSVersionTag(os);
    return BuildVersionQuery(ServerAddress, numbers, CountryCode(), os);
}

bool StartVersionCheck(const std::string& url, bool manual)
{
    if (Request)
        return false;
    // The quit hook is connected once, the first time an application object exists, so a pending
    // request is dropped when the application quits.
    static bool quitWatched = false;
    if (!quitWatched && QCoreApplication::instance()) {
        quitWatched = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { Request.reset(); });
    }
    static uint64_t lastId = 0;
    // Ids start at 1 and rise by one for each request, so the reply of a stopped request never
    // matches the one that replaced it.
    const uint64_t id = ++lastId;
    Request = std::make_unique<VersionCheckRequest>();
    Request->id = id;
    Request->url = url;
    Request->manual = manual;
    return Request->client.Get(QString::fromStdString(url), [id](const HttpResult& result) {
        if (!Request || Request->id != id)
            return;
        // This is read before OnVersionCheckReply, because that call resets Request through
        // StopVersionCheck.
        const bool manualRequest = Request->manual;
        OnVersionCheckReply(result.body.constData(), static_cast<size_t>(result.body.size()), result.success);
        // Asked for, silence would look like a hang.
        if (manualRequest && result.noConnection && Ui.tell)
            Ui.tell(QString::fromLatin1(kNoInternetText));
    });
}

}  // namespace

void SetVersionCheckUi(const VersionCheckUi& ui)
{
    Ui = ui;
}

void SetVersionServerAddress(const std::string& address)
{
    ServerAddress = address;
}

void EnableAutomaticVersionCheck(bool enable)
{
    AutomaticEnabled = enable;
}

bool IsVersionCheckRunning()
{
    return Request != nullptr;
}

bool IsInternetConnected()
{
    // Without the network module, the request itself finds out.
    const NetworkRoutines* network = GetNetworkRoutines();
    return !network || network->reachable();
}

void CheckForNewVersion(bool manual)
{
    if ((!manual && !AutomaticEnabled) || Request)
        return;
    KoviPrefs& prefs = GetKoviPrefs();
    const int64_t now = Now();
    // The stored schedule is read before the network is asked about: asking
    // loads the network stack, which a start whose check is not due never
    // needs. Read once here; the first run and a check that is due go on as
    // before.
    static bool storedRead = false;
    // The stored preferences are read here at most once, and only while lastCheck in memory is
    // still 0.
    if (prefs.lastCheck == 0 && !storedRead) {
        storedRead = true;
        ReadKoviPrefs();
    }
    // An automatic check that is not due ends here, before the network is asked about.
    if (!manual && prefs.lastCheck != 0 && !IsAutomaticCheckDue(prefs, now))
        return;
    // Still 0 after this read means nothing was stored: this is the first run.
    if (prefs.lastCheck == 0 && !ReadKoviPrefs()) {
        // First run: the schedule starts now, and nothing is asked yet, so
        // the network stack stays unloaded.
        prefs = FirstRunKoviPrefs(now);
        WriteKoviPrefs();
        return;
    }
    if (!IsInternetConnected())
        return;
    // The due test is repeated because the preferences may have only just been read at the line
    // above.
    if (!manual && !IsAutomaticCheckDue(prefs, now))
        return;
    StopVersionCheck();
    if (prefs.askFirst || manual) {
        NoteCheckTime();
        if (!AskVersionCheck())
            return;
    }
    StartVersionCheck(VersionQuery(), manual);
}

void OnCheckForUpdates()
{
    if (!IsInternetConnected()) {
        if (Ui.tell)
            Ui.tell(QString::fromLatin1(kNoInternetText));
        return;
    }
    CheckForNewVersion(true);
}

bool StopVersionCheck()
{
    Request.reset();
    return true;
}

bool AskVersionCheck()
{
    KoviPrefs& prefs = GetKoviPrefs();
    // The dialog starts from the current choice: dontAsk is true when askFirst is 0. The dialog
    // then writes back the user's choice.
    bool dontAsk = prefs.askFirst == 0;
    const int result = Ui.ask ? Ui.ask(&dontAsk) : QDialog::Rejected;
    prefs.notAskedYet = 0;
    prefs.askFirst = !dontAsk;
    // Only kDisableCheckingResult turns checking off; any other result leaves it on.
    prefs.enabled = result != kDisableCheckingResult;
    NoteCheckTime();
    WriteKoviPrefs();
    return result == QDialog::Accepted;
}

void OnVersionCheckReply(const char* bytes, size_t size, bool success)
{
    KoviPrefs& prefs = GetKoviPrefs();
    // The check time is recorded for every reply, failed ones too, so the schedule moves on even
    // when the server gives no answer.
    NoteCheckTime();
    WriteKoviPrefs();
    VersionReply reply;
    // An error page of a proxy or of the server is no answer.
    if (success && ParseVersionReply(bytes, size, &reply)) {
        if (reply.hasInterval) {
            prefs.interval = reply.intervalSeconds;
            WriteKoviPrefs();
        }
        int32_t release[4];
        const CDLLVersion program = CDLLVersion::Program();
        const uint32_t mine[4] = {program.major, program.minor, program.third, program.fourth};
        // A release is offered only when its version parses, the program's own version is valid,
        // and IsNewerRelease finds the release newer.
        if (ParseReleaseVersion(reply.releaseVersion, release) && program.valid && IsNewerRelease(mine, release)) {
            // The request ends before the dialog, which runs its own loop.
            StopVersionCheck();
            ShowNewVersionDialog(QStringLiteral("%1.%2.%3.%4").arg(release[0]).arg(release[1]).arg(release[2]).arg(
                                     release[3]),
                                 QString::fromStdString(reply.releaseUrl));
        }
    }
    // This covers every other path; after the earlier stop, Request is already null here.
    StopVersionCheck();
}

void ShowNewVersionDialog(const QString& version, const QString& url)
{
    const QString message =
        QStringLiteral("Vellumor just checked with the version server and it says a new version (%1) is now available.")
            .arg(version);
    const int result = Ui.offer ? Ui.offer(message) : QDialog::Rejected;
    if (result == kDisableCheckingResult) {
        GetKoviPrefs().enabled = 0;
        WriteKoviPrefs();
    } else if (result == QDialog::Accepted && IsDownloadAddress(url.toStdString()) && Ui.openAddress) {
        Ui.openAddress(url);
    }
}
