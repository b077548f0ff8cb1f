// The end of a desktop session. At logout the session manager asks first: a
// changed document is offered for saving, and Cancel keeps the session.
// SIGTERM, SIGHUP and SIGINT (a shutdown, a closed terminal, Ctrl+C in it)
// leave no time to ask: the changed document is written to a recovery file
// in the user's state folder, which the next start offers to reopen, and the
// program ends. A display that is lost (its server ended, a forwarded
// connection dropped) keeps it the same way, and the process then ends at
// once, before anything the graph workers use is freed; an exit() during a
// session keeps it and stops the workers first. A copy that cannot be
// written is said on standard error and in the log, and the next start
// names it.
#pragma once

#include <QObject>
#include <QString>

class COndrelApp;
class QSessionManager;
class QSocketNotifier;

class SessionEnd : public QObject {
    Q_OBJECT

public:
    // Catches the stop signals, hears the session manager and watches the
    // display; one at a time, until destroyed (the signals then take their
    // default action).
    explicit SessionEnd(COndrelApp* app);
    ~SessionEnd() override;

    // The logout's question: false when the user chose to stay. Without
    // leave to ask, a changed document is kept in a recovery file instead.
    bool AnswerLogout(bool mayAsk);
    // A stop by signal, on the user-interface thread: the changed document
    // kept, then the program ends with 128 + the signal's number.
    void OnStopSignal(int signal);

private:
    void OnSignalPipe();
    void OnCommitData(QSessionManager& manager);

    COndrelApp* m_app;
    QSocketNotifier* m_notifier = nullptr;
    // The user let the changes go at logout: the stop that follows keeps
    // nothing.
    bool m_changesLetGo = false;
    // A stop is being handled; another is the same stop.
    bool m_stopping = false;
};

// The folder the recovery files go to: "Recovery" in the state folder.
QString RecoveryFolder();
// Writes the current document, when it is changed, to a new recovery file
// beside a note of its own path; the file's path, empty when there was
// nothing to keep or it could not be written. One that cannot be written is
// said at once and noted for the next start.
QString KeepRecoveryCopy();
// Ends the process at once with the code, the changed document kept first
// when the user-interface thread asks: no destructor runs, so no graph
// worker meets a freed object.
[[noreturn]] void EndSessionAtOnce(int code);
// At a start: the copy an earlier session could not keep is named once.
// True when it was.
bool TellUnkeptRecoveryCopy();
// Says, at start, that the state folder cannot be written (a file in its
// place, a folder nobody may write); false when it can.
bool TellUnwritableStateFolder();
// At a start without a document named: the oldest recovery file is offered;
// Yes opens it under its former name, marked changed. Either way it goes.
// True when one was opened.
bool OfferRecoveredDocument(COndrelApp* app);
