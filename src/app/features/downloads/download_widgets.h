#pragma once
// Small painted controls of the downloads page and its sheet: round glyph buttons, one-line texts
// that repaint without asking for a new layout, pill buttons and choice chips.
#include "features/downloads/download_glyphs.h"

#include <QAbstractButton>
#include <QFont>

#include <optional>

class RoundGlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    RoundGlyphButton(DownloadGlyph glyph, const QString &tooltip, QWidget *parent = nullptr, int diameter = 40);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }
    void setTonal(bool tonal);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DownloadGlyph m_glyph;
    int m_diameter;
    bool m_tonal = false;
};

// One line of plain text; a new text repaints only, since its height is fixed by its font.
class PaintedLine : public QWidget {
    Q_OBJECT
public:
    PaintedLine(const QFont &font, const QColor &color, Qt::LayoutDirection direction, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const QColor &color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    Qt::LayoutDirection m_direction;
};

// A rounded button of a label and an optional leading glyph.
class PillButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Outlined, Filled, Tonal };
    PillButton(const QString &label, std::optional<DownloadGlyph> glyph, const QColor &color, Kind kind,
               QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<DownloadGlyph> m_glyph;
    QColor m_color;
    Kind m_kind;
};

// A choice chip: checked draws it selected; clicking never unchecks it by itself.
class ChoiceChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChoiceChip(const QString &label, std::optional<DownloadGlyph> glyph = std::nullopt, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<DownloadGlyph> m_glyph;
};
