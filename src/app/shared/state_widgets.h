#pragma once
// What a screen shows while data loads, when a load fails and when a result is empty, and the panels
// that tie a load to them.
#include "shared/layout.h"

#include <QWidget>

#include <functional>

// Fills the page: a progress indicator and "loading" on a panel in the centre.
class PageLoadingState : public QWidget {
    Q_OBJECT
public:
    explicit PageLoadingState(QWidget *parent = nullptr);
};

// A loading panel for a slot inside a page: indicator over the text in a narrow slot (below 220
// pixels), side by side on one line from 220 pixels up.
class InlineLoadingState : public QWidget {
    Q_OBJECT
public:
    explicit InlineLoadingState(QWidget *parent = nullptr);
    bool isStacked() const { return m_stacked; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool stacked);

    bool m_stacked = false;
    QWidget *m_spinner;
    class ElidedLabel *m_text;
    class QBoxLayout *m_box;
};

// A film icon and a message; an action button only when both its label and action are given.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    explicit EmptyState(const QString &message, const QString &actionLabel = {}, std::function<void()> onAction = {},
                        QWidget *parent = nullptr);
};
