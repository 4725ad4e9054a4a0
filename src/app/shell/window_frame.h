#pragma once
// The custom title bar above every route of a window whose system title bar is hidden: a drag area
// with the product label and three window buttons, all through the window-control layer. It hides
// while the player is full screen. Thin edge areas resize the frameless window.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;
class TitleBarDragArea;
class WindowResizeEdge;

class WindowControlButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Glyph { Minimize, Maximize, Restore, Close };

    WindowControlButton(const QString &label, Glyph glyph, QColor hoverColor, std::function<void()> action,
                        QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return accessibleName(); }
    void setGlyph(Glyph glyph);
    Glyph glyph() const { return m_glyph; }
    bool isHovered() const { return m_hovered; }
    // The fill as drawn now (animating towards the hover colour or transparent).
    QColor currentFill() const;
    QColor iconColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);

    Glyph m_glyph;
    QColor m_hoverColor;
    bool m_hovered = false;
    QVariantAnimation *m_fade;
};

class DesktopWindowFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 34;
    static constexpr int kButtonsWidth = 132;
    static constexpr int kResizeEdge = 6;

    explicit DesktopWindowFrame(QWidget *child, QWidget *parent = nullptr);
    ~DesktopWindowFrame() override;

    QWidget *child() const { return m_child; }
    QWidget *titleBar() const { return m_bar; }
    bool isMaximizedFlag() const { return m_maximized; }
    WindowControlButton *minimizeButton() const { return m_minimize; }
    WindowControlButton *maximizeButton() const { return m_maximizeOrRestore; }
    WindowControlButton *closeButton() const { return m_close; }
    QWidget *dragArea() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TitleBarDragArea;
    void toggleMaximize();
    void refreshMaximized();
    void updateBarSlot();
    void placeResizeEdges();

    QPointer<QWidget> m_child;
    QWidget *m_bar;
    TitleBarDragArea *m_dragArea;
    WindowControlButton *m_minimize;
    WindowControlButton *m_maximizeOrRestore;
    WindowControlButton *m_close;
    QList<WindowResizeEdge *> m_edges;
    bool m_maximized = false;
};
