#pragma once
// The pieces the lab console and the completion bar are built from: the drops' looks, the lab's
// labels and buttons, the drop cards and the dose choices that lay them out.
#include "features/special_experience/breaking_bad/breaking_bad_puzzle.h"
#include "shared/icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;

namespace LabParts {

struct DropLook {
    LabDrop drop;
    QRgb color;
    const char16_t *name;
    const char *key;
};
inline constexpr DropLook kDrops[] = {
    {LabDrop::blue, 0xFF70C5EF, u"آبی", "lab-drop-blue"},
    {LabDrop::yellow, 0xFFE3CA74, u"زرد", "lab-drop-yellow"},
    {LabDrop::clear, 0xFFCCDDD3, u"شفاف", "lab-drop-clear"},
};

QColor alpha(QRgb rgb, qreal a);
// "0" and the drop's place, in Persian digits.
QString orderLabel(int index);
QLabel *label(const QString &text, QRgb color, qreal px, int weight = QFont::Normal);

// A round icon or text button painted in the lab's colours.
class LabButton : public QAbstractButton {
public:
    LabButton(AppIcon icon, const QString &text, QRgb color, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    std::function<void(QPainter &, const QRectF &)> customIcon;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    QRgb m_color;
};

class LabDropCard : public QAbstractButton {
public:
    LabDropCard(const DropLook &look, qreal textScale, QWidget *parent = nullptr);
    void setState(bool added, bool isNext, int index);
    // Stacked cards show their content in one row.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    bool isAdded() const { return m_added; }
    int naturalHeight(bool compact) const;
    QSize sizeHint() const override;
    const DropLook &look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont nameFont() const;
    QFont orderFont() const;

    const DropLook &m_look;
    qreal m_textScale;
    bool m_added = false;
    bool m_next = false;
    bool m_compact = false;
};

// The three drop cards: side by side, equally wide, or stacked in a narrow panel with large text.
class LabDoseChoices : public QWidget {
public:
    static constexpr int kGap = 8;
    LabDoseChoices(qreal textScale, QWidget *parent = nullptr);
    void addCard(LabDropCard *card);
    // Narrower than 380 px while the text scale turns 14 px into more than 20.
    static bool compactFor(int width, qreal textScale);
    bool isCompact() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal m_textScale;
    QList<LabDropCard *> m_cards;
};

// The drop a card hands to the flask while dragged: a water drop in its colour.
QPixmap dropDragImage(QRgb color, qreal ratio);

} // namespace LabParts
