// The floating key palette: 31 buttons that type letters, symbols,
// functions and templates into the formula and run the symbolic commands.
// Each button only names an editor command; the frame hands it to the
// equation view. Two toggles switch the function keys to their inverse and
// hyperbolic forms.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>

class COdXPStyleButton;

// What a key shows and posts with the toggles as given.
struct KeyPaletteKey {
    QString face;
    int32_t code;  // 0 for the two toggles
};
KeyPaletteKey KeyPaletteKeyAt(int32_t index, bool inverse, bool hyperbolic, char variable);
constexpr int32_t kKeyPaletteKeys = 31;
constexpr int32_t kKeyInverse = 12;     // index of the inverse toggle
constexpr int32_t kKeyHyperbolic = 13;  // index of the hyperbolic toggle

class CKeyPalette : public QWidget {
    Q_OBJECT
public:
    explicit CKeyPalette(QWidget* owner);
    ~CKeyPalette() override;

    // Makes the buttons; the stored position and visibility are applied.
    bool CreatePalette(const QString& title);
    // The equation view, which receives the keys typed at the palette.
    void SetEditWindow(QWidget* window) { m_editWindow = window; }
    void SetAnimationVariableKeyText(const QString& text);
    COdXPStyleButton* Key(int32_t index) const { return m_keys[index]; }
    bool IsInverse() const { return m_inverse; }
    bool IsHyperbolic() const { return m_hyperbolic; }
    void OnKeyInverse();
    void OnKeyHyperbolic();
    // A stored position is used when it lies on the screen (an unsigned
    // comparison, so negative values are ignored too).
    static bool IsStoredPositionUsable(int64_t x, int64_t y, const QSize& screen);
    // Where a palette of the size opens without a stored place: beside the
    // window on the side with room, else inside it under its menus; always
    // within the area.
    static QPoint PlaceBeside(const QRect& window, int menuBottom, const QSize& palette, const QRect& area);
    // The palette's width: the keys' 143 pixels, or more where the title
    // and the title bar's buttons need it to be read whole.
    static int WidthForTitle(int titleWidth);

signals:
    // An editor command code, or a character code.
    void KeyCommand(int32_t code);
    // The close box hides the palette through the frame.
    void HideRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    // The palette is dragged by any place between its keys, as by its title.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnKey(int32_t index);
    // Once the window manager has put its border on, a palette placed by
    // the program is brought wholly onto the screen.
    void SettleOnScreen();
    void Relabel();

    COdXPStyleButton* m_keys[kKeyPaletteKeys] = {};
    QPointer<QWidget> m_editWindow;
    char m_variable = 'n';
    bool m_inverse = false;
    bool m_hyperbolic = false;
    // Set once the palette has a place of its own: a stored one, or one
    // chosen beside the window as it first shows.
    bool m_placed = false;
    // Set while a place the program chose may still be pushed off the
    // screen by the border the window manager adds.
    bool m_settling = false;
    // The pointer's offset from the palette's corner while it drags it;
    // unset when no drag is under way.
    std::optional<QPoint> m_dragOffset;
};
