// The real main window driven as a person drives it: synthetic keys and
// mouse events only, the event loop and the idle work run between them, and
// every message box counted instead of shown.
#pragma once

#include "support/LoopRest.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class A2DGraphView;
class CGraphView;
class CMainFrame;
class COndrelApp;
class COndrelView;
struct DocState;

class MainWindowDriver {
public:
    // Starts the program with its settings in a fresh folder, on a document
    // when one is named (as a double click on it would); false when it
    // could not. After Stop it may start again, with the settings the last
    // run left. A width or height of 0 keeps the size the program chose.
    bool Start(const QString& document = QString(), int width = 800, int height = 600);
    void Stop();
    ~MainWindowDriver() { Stop(); }

    // Keys typed into the equation pane, one event a character; a few
    // names in braces stand for other keys: {R} Right, {L} Left, {U} Up,
    // {D} Down, {T} Tab, {RET} Return, {BS} Backspace, {DEL} Delete,
    // {HOME} Home, {END} End, {ESC} Escape, {PGDN} Page Down, {PGUP} Page
    // Up; C- before a key holds Ctrl with it ({C-z}, {C-RET}), S- Shift
    // ({S-T}), CS- Ctrl and Shift ({CS-d}). After {CS-t} (a new table) the cells follow up to a
    // '|', typed as TypeCells types them; a click in the equation pane's
    // first line comes after the table. Without a '|' the keys end in it.
    void Type(const QString& keys);
    // Each text typed as a line of its own, the first after a click into
    // the equation pane, the others after Ctrl+Enter: the lines' indices.
    std::vector<int32_t> TypeLines(const std::vector<QString>& lines);
    // The keys of each case that has them (a member keys, UTF-8, or null),
    // typed so; typed gets those cases, in the order of their lines.
    template <class Case>
    std::vector<int32_t> TypeCases(const std::vector<Case>& cases, std::vector<const Case*>& typed)
    {
        std::vector<QString> keys;
        for (const Case& c : cases) {
            if (c.keys) {
                typed.push_back(&c);
                keys.push_back(QString::fromUtf8(c.keys));
            }
        }
        return TypeLines(keys);
    }
    // Cells of a new table, typed into the box that edits the current
    // cell: \t Tab (the next cell, row by row), \n Return (the next row,
    // same column), ^ Up, > Table > Add Column.
    void TypeCells(const QString& cells);
    // Text put on the clipboard and pasted with Ctrl+V into the widget that
    // has the focus: rows of cells from a spreadsheet, a formula as text.
    void Paste(const QString& text);
    // Return, then the graphs, at least the number of statements' graphs
    // asked for; false when they do not come.
    bool Draw(int graphs = 1);
    // The command of the menu bar's menu, as a click on it runs it; false
    // when there is no such item or it is disabled.
    bool ChooseMenuItem(const QString& menu, const QString& item);
    // Until the frame is shown and is the active window again, as a person
    // finds it after a dialog closes: the window's shortcuts reach only an
    // active window. False when it never comes.
    bool ActivateFrame();
    // A click in the equation pane's first line, then the keys.
    void TypeEquation(const QString& keys);
    // Ctrl+S, as a person saves; a document without a file is given path
    // in the Save As dialog. The file's bytes once it is written.
    QByteArray Save(const QString& path);

    // Runs the event loop and the idle work until every graph is complete
    // and nothing is pending; false when that takes longer than seconds.
    // The limit only keeps a fault from hanging the test: a machine busy
    // many times over takes minutes where an idle one takes seconds.
    bool WaitForGraphs(double seconds = 300);
    // Runs the event loop for a while.
    void Run(int milliseconds);
    // One turn of the program's loop: events and deferred deletions. The
    // idle work is the program's own idle timer's, as for a person: a turn
    // that ran it too would hide a timer stopped while work remains.
    void Pass();
    // Sleeps until an event arrives, or at most milliseconds: a wait between
    // turns that leaves the processor to the threads being waited for.
    void Rest(int milliseconds);
    static constexpr int kRestTick = kLoopRestTick;
    // Runs the event loop and the idle work until done() holds; false when
    // it still does not after seconds.
    bool RunUntil(const std::function<bool()>& done, double seconds = 10);
    // The program's own loop, as the program runs it until it ends (after
    // its last window closed), begun with first; its exit code, -1 when it
    // had not ended after seconds.
    int RunProgramLoop(const std::function<void()>& first, double seconds = 20);
    // The value a line shows beside it ("= 385"), once the value task has
    // settled it; empty when the line shows none once the analysis and the
    // value task are done (or after the longer of seconds and ten minutes).
    std::u16string ShownValue(int32_t line, double seconds = 60);
    // After a scenario the program sleeps: no graph work, the idle timer
    // stopped, no paint pending, and little processor time over a while.
    // Returns the processor seconds used over that while (negative when
    // work was still pending).
    double IdleProcessorSeconds(int milliseconds = 600);
    // The same state, and the times the interface thread woke over that
    // while (negative when work was still pending): a program that sleeps
    // wakes for its caret's blink and little else, whatever the speed and
    // load of the machine; one that keeps working wakes without end.
    int IdleWakeups(int milliseconds = 1000);
    // The most wake-ups of a second a sleeping program has: some 8 for the
    // caret and the window's own, more where other programs on the display
    // take and give the focus; one that keeps working has thousands.
    static constexpr int kMostIdleWakeups = 50;

    // A new graph in space spins; a click on it stops it, as a person stops
    // it to look. The view is then turned to the starting rotation as the
    // test support works it out (StartingSpaceView), so that what a test
    // sees does not hang on how far it had turned. False when
    // nothing spun or the spin went on.
    bool StopTheSpin();

    QImage GraphPane() const;
    // The colour a line's graphs are drawn in (a solid colour's).
    QRgb LineColour(int line) const;
    A2DGraphView* View2D() const;
    CGraphView* GraphWindow() const;
    COndrelView* EquationWindow() const;
    CMainFrame* Frame() const;
    DocState* Doc() const;
    COndrelApp* App() const { return app_; }

    // Message boxes the program asked for, their texts in order.
    std::vector<std::u16string> messages;
    // Called as a message box is asked for, before it is answered: where a
    // test runs what the box's own loop would run meanwhile.
    std::function<void()> whileAsked;
    // Called by Start once the application exists, before the window opens
    // and the document is read: where a benchmark starts its own watch.
    std::function<void()> applicationCreated;

    // Keeps a picture for a look by eye when VL_ACCEPTANCE_PNG names a folder.
    static void Keep(const QImage& image, const QString& name);

private:
    // A while of the program's own loop: what it cost, how often the
    // interface thread woke, and whether work was still pending after it.
    struct IdleSpell {
        double processorSeconds = 0;
        int wakeups = 0;
        bool pending = false;
    };
    IdleSpell RestIdle(int milliseconds);

    COndrelApp* app_ = nullptr;
    QTemporaryDir settings_;
};
