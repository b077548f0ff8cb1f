// The end of a desktop session. At logout the session manager asks first: a
// changed document is offered for saving, and Cancel keeps the session.
// SIGTERM and SIGHUP (a shutdown, a closed terminal) leave no time to ask:
// the changed document is written to a recovery file in the user's state
// folder, which the next start offers to reopen, and the program ends.
#pragma once

#include <QObject>
#include <QString>

class COndrelApp;
class QSessionManager;
class QSocketNotifier;

class SessionEnd : public QObject {
    Q_OBJECT

public:
    // Catches SIGTERM and SIGHUP and hears the session manager; one at a
    // time, until destroyed (the signals then take their default action).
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
// nothing to keep or it could not be written.
QString KeepRecoveryCopy();
// At a start without a document named: the oldest recovery file is offered;
// Yes opens it under its former name, marked changed. Either way it goes.
// True when one was opened.
bool OfferRecoveredDocument(COndrelApp* app);
