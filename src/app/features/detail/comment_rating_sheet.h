#pragma once
// The rating every comment and reply carries: a sheet with the five options, preselected, that
// answers the value sent or nothing when closed another way.
#include "shared/icons.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;
class ExperienceScopeWatcher;

struct NeskRateOption {
    int value;
    QString label;
    AppIcon icon;
};
// The options from 1 to 5.
const QList<NeskRateOption> &neskRateOptions();

// One option: a full-width pill whose fill and border ease to the selected look.
class NeskRateOptionTile : public QAbstractButton {
    Q_OBJECT
public:
    NeskRateOptionTile(const NeskRateOption &option, bool selected, QWidget *parent = nullptr);
    int value() const { return m_option.value; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Whether the check-circle is drawn (only when selected).
    bool showsCheck() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NeskRateOption m_option;
    bool m_selected;
    double m_blend;   // 0 neutral, 1 selected
    QVariantAnimation *m_fade;
};

// The five options under a title, with the note that a rating is required.
class NeskRateSelector : public QWidget {
    Q_OBJECT
public:
    NeskRateSelector(int value, std::function<void(int)> onPick, QWidget *parent = nullptr);
    int value() const { return m_value; }
    void setValue(int value);
    QList<NeskRateOptionTile *> tiles() const { return m_tiles; }
    // The box's colours: neutral, or the house's under an active wizard experience.
    QColor fillColor() const { return m_fill; }
    QColor borderColor() const { return m_border; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    int m_value;
    std::function<void(int)> m_onPick;
    QList<NeskRateOptionTile *> m_tiles;
    QColor m_fill;
    QColor m_border;
};

// Opens the sheet over the window of `context` with `preselected` chosen; the value sent, or nothing.
QCoro::Task<std::optional<int>> showCommentRatingSheet(QWidget *context, int preselected);
