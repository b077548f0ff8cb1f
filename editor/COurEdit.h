// The rich-text box of a text block (and of a table cell): a text edit in
// the equation pane whose keys, presses, pastes and height the pane and the
// document follow.
#pragma once

#include <QTextEdit>

#include <cstdint>

class COurEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit COurEdit(QWidget* parent = nullptr);
    ~COurEdit() override;

    // The last height the box asked for: its content's height plus a margin.
    int32_t requestedHeight = 5;
    // While set the box does not paint (the markup writer walks it).
    int32_t paintLock = 0;
    // The requested height when the current key came in.
    int32_t heightBeforeKey = 5;
    // Set while the reader fills the box (its edit block is open).
    bool beingRead = false;
    // Where the reader inserts and the format it runs with. The reader works
    // on this cursor rather than the box's own: each change of the box's
    // cursor has the box go over the whole paragraph again, which for a
    // paragraph of many marks made a read take time in the square of its
    // length. The box takes this cursor once the read ends.
    QTextCursor readCursor;
    // What the text a read put in the box takes of the toolkit's memory,
    // counted in the budget until the box is emptied or goes.
    double budgetCharge = 0;
    void ReleaseBudgetCharge();

    // Pasted text keeps its faces, sizes and effects, nothing else: no
    // colour, no vertical offset or script, no letter spacing.
    void OnNormalizePastedText();
    // A typed character, after the rules of tables and Ctrl shortcuts.
    void OnChar(QKeyEvent* event);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;

private:
    // The height changed since the key came in: the pane lays its lines out
    // again (and repaints where the box shrank).
    void FollowHeight();
    // A key or paste in the box: Undo takes the box's own edit back. A key
    // that may change the text first keeps the document as it was before
    // the box's run of edits, for Undo once other edits came after it.
    void RecordEdit(bool changesText = true);
};
