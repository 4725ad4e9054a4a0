#pragma once
// The pieces of the downloads page, seen by the page and its benchmark.
#include "data/download_manager.h"
#include "features/downloads/download_glyphs.h"
#include "features/downloads/download_labels.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class ElidedLabel;
class FlowLayout;
class PaintedLine;
class QVariantAnimation;
class RoundGlyphButton;

namespace downloadspage {

struct StateLook {
    QString label;
    DownloadGlyph glyph;
    QColor color;
};
StateLook stateLook(DownloadState state);

class SummaryTile : public QAbstractButton {
    Q_OBJECT
public:
    SummaryTile(DownloadListFilter filter, QWidget *parent = nullptr);
    DownloadListFilter filter() const { return m_filter; }
    void setCount(int count);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // 0 to 1 while the selection animates.
    double selection() const { return m_selection; }
    // The header decides the width from the room it has; the tile never holds the row wider.
    void setPreferredWidth(int width);
    QSize sizeHint() const override { return {m_width, 64}; }
    QSize minimumSizeHint() const override { return {0, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAccessibleName();

    DownloadListFilter m_filter;
    int m_count = 0;
    bool m_selected = false;
    double m_selection = 0;
    int m_width = 160;
    QVariantAnimation *m_animation;
};

class Header : public QWidget {
    Q_OBJECT
public:
    explicit Header(std::function<void(DownloadListFilter)> onFilter, QWidget *parent = nullptr);
    // Counts of the active, completed, attention and all filters.
    void setState(const std::array<int, 4> &counts, DownloadListFilter current, bool canPauseAll, bool canClear);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitTiles();

    QWidget *m_tileRow;
    QList<SummaryTile *> m_tiles;
    RoundGlyphButton *m_pauseAll;
    RoundGlyphButton *m_clear;
};

class ProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit ProgressLine(QWidget *parent = nullptr);
    void set(std::optional<double> value, const QColor &color);
    std::optional<double> value() const { return m_value; }
    QSize sizeHint() const override { return {120, 8}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncAnimation();

    std::optional<double> m_value = 0.0;
    QColor m_color;
    QVariantAnimation *m_sweep;
};

class StatusChip : public QWidget {
    Q_OBJECT
public:
    StatusChip(QWidget *parent = nullptr);
    void set(const QString &text, std::optional<DownloadGlyph> glyph, const QColor &color);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::optional<DownloadGlyph> m_glyph;
    QColor m_color;
};

class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(ManagedDownloadPtr item, QWidget *parent = nullptr);
    const ManagedDownloadPtr &item() const { return m_item; }
    // Brings the card to the item's current values; rebuilds its actions only for a new state.
    void sync();

    // The card holds its panel without a layout, so a list of hundreds asks each card once per width
    // rather than walking every card's nested layouts on each change.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // Something inside changed the card's height.
    void heightChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void contentChanged();

    void syncProgress();
    void rebuildActions();
    QCoro::Task<> playOffline();

    ManagedDownloadPtr m_item;
    std::optional<DownloadState> m_shownState;
    std::array<qint64, 4> m_shownProgress{-1, -1, -1, -1};
    DownloadGlyphView *m_badge;
    ElidedLabel *m_title;
    StatusChip *m_chip;
    StatusChip *m_subtitleChip;
    QWidget *m_progressRow;
    ProgressLine *m_bar;
    PaintedLine *m_percent;
    PaintedLine *m_sizes;
    ElidedLabel *m_error;
    QWidget *m_actions;
    FlowLayout *m_actionFlow;
    QWidget *m_panel;
    // Layouts ask at more than one width (the minimum and the real one): a few recent answers.
    mutable std::array<std::pair<int, int>, 4> m_heights{};
    mutable size_t m_nextHeight = 0;
};

// The cards, one under the other. It places them itself from each card's remembered height, so a
// card that grows or shrinks moves the ones below it without a layout pass over hundreds of cards.
class CardColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 10;
    explicit CardColumn(QWidget *parent = nullptr);
    void setCards(const QList<Card *> &cards);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // One pass over remembered heights; cheap enough to run for each card that changed.
    void relayout();

    QList<QPointer<Card>> m_cards;
    int m_height = 0;
};

} // namespace downloadspage
