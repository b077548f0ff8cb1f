// The rich-text box of a text block (and of a table cell): a text edit in
// the equation pane whose keys, presses, pastes and height the pane and the
// document follow.
#pragma once

#include <QTextEdit>

#include <cstdint>

struct TextBlock;

class COurEdit : public QTextEdit {
    Q_OBJECT
public:
    // The box of the block, showing and editing its text.
    explicit COurEdit(TextBlock* block, QWidget* parent = nullptr);
    ~COurEdit() override;

    // Null once the block went while the box was inside its own handler.
    TextBlock* block;
    // While set the box does not paint (the markup writer walks it).
    int32_t paintLock = 0;
    // The block's requested height when the current key came in.
    int32_t heightBeforeKey = 5;

    // Pasted text keeps its faces, sizes and effects, nothing else: no
    // colour, no vertical offset or script, no letter spacing.
    void OnNormalizePastedText();
    // A typed character, after the rules of tables and Ctrl shortcuts.
    void OnChar(QKeyEvent* event);

    // A key, paste or menu command that changes the box's text: Undo takes
    // the box's own edit back, and the document as it was before the box's
    // run of edits is kept for Undo once other edits came after it. A key
    // that changes nothing records nothing and leaves the document unmarked.
    void RecordEdit(bool changesText = true);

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
};
