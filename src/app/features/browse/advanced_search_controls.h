#pragma once
// The controls the advanced search sheet is built from: a titled section, a two-column grid, a
// dropdown over constant options, a score range card and a check tile. None holds a filter value;
// each reports a change through its callback and is updated by its owner through setters.
#include "features/browse/advanced_search_state.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;
class QCheckBox;
class QLabel;
class QMenu;
class RangeSlider;

// A title, an optional grey caption and the content: one child as it is, more in a wrap.
class AdvancedFilterSection : public QWidget {
    Q_OBJECT
public:
    AdvancedFilterSection(const QString &title, const QList<QWidget *> &children, const QString &caption = {},
                          QWidget *parent = nullptr);
    QString title() const;
    QString caption() const;

private:
    QLabel *m_title;
    QLabel *m_caption = nullptr;
};

// Two to a row from 300 pixels of width, each (width - 12) / 2 wide, 12 apart; one a row below.
class AdvancedTwoColumnGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoColumnWidth = 300;
    static constexpr int kGap = 12;
    explicit AdvancedTwoColumnGrid(const QList<QWidget *> &children, QWidget *parent = nullptr);
};

// The 48-high bar of a dropdown: an arrow, then the label; its border in the accent colour while
// the section holds a value. Inert unless tappable.
class AdvancedDropdownShell : public QAbstractButton {
    Q_OBJECT
public:
    AdvancedDropdownShell(const QString &label, bool highlighted, bool expanded, bool tappable, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const { return text(); }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    QColor borderColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_highlighted;
    bool m_expanded;
    bool m_hovered = false;
};

// A titled dropdown over constant options; the menu's entries are 48 high.
class AdvancedStaticDropdownSection : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const std::optional<QString> &)>;
    // The menu value of the option without a value.
    static const QString kNullMarker;

    AdvancedStaticDropdownSection(const QString &title, const std::optional<QString> &value, const QString &placeholder,
                                  QList<AdvancedDropdownOption> options, OnChanged onChanged, QWidget *parent = nullptr);
    void setValue(const std::optional<QString> &value);
    std::optional<QString> value() const { return m_value; }
    QString shownLabel() const;
    AdvancedDropdownShell *shell() const { return m_shell; }
    // The menu of the current options (built on each opening).
    QMenu *openMenu();
    // A menu entry chosen by its menu value.
    void choose(const QString &menuValue);

private:
    std::optional<QString> m_value;
    QString m_placeholder;
    QList<AdvancedDropdownOption> m_options;
    OnChanged m_onChanged;
    QAbstractButton *m_button;
    AdvancedDropdownShell *m_shell;
};

// A card with the range's two ends as scores and a slider of 20 divisions from min to max.
class AdvancedRangeFilterCard : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(ScoreRange)>;
    static constexpr int kDivisions = 20;

    AdvancedRangeFilterCard(const QString &title, ScoreRange values, double min, double max, OnChanged onChanged,
                            QWidget *parent = nullptr);
    void setValues(ScoreRange values);
    void setBounds(double min, double max);
    QString startText() const;
    QString endText() const;
    RangeSlider *slider() const { return m_slider; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    ScoreRange m_values;
    double m_min;
    double m_max;
    OnChanged m_onChanged;
    QLabel *m_start;
    QLabel *m_end;
    RangeSlider *m_slider;
};

// A 60-high tile with a check box at the start and the label at the end; a tap anywhere flips it.
class AdvancedCheckTile : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(bool)>;
    AdvancedCheckTile(const QString &label, bool value, OnChanged onChanged, QWidget *parent = nullptr);
    void setValue(bool value);
    bool value() const { return m_value; }
    QCheckBox *checkBox() const { return m_box; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void report(bool value);

    bool m_value;
    OnChanged m_onChanged;
    QCheckBox *m_box;
    bool m_pressed = false;
};
