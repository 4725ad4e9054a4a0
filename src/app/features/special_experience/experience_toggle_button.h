#pragma once
// The toggle of a theme in the page's action row. Without the theme's scope above it, it is an empty
// box that takes no room; otherwise a button of the theme's size, with the gap on its start side,
// whose press calls the scope's toggle unless the theme holds it back meanwhile. The theme gives
// the face for the scope's state and paints the button.
#include "shared/experience_scopes.h"

#include <QAbstractButton>

template<typename Scope>
class ExperienceToggleButton : public QAbstractButton {
public:
    struct Face {
        QString label;        // what a press does now: the accessible name and the tooltip
        QString tooltip{};    // where the tooltip reads otherwise
        bool held = false;    // no action meanwhile (busy, transitioning)
    };

protected:
    // `startGap` is kept inside the box as a margin: painting keeps to contentsRect().
    ExperienceToggleButton(const QString &key, QSize size, int startGap, QWidget *parent)
        : QAbstractButton(parent), m_size(size), m_startGap(startGap)
    {
        setObjectName(key);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(0, 0);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (Scope *scope = Scope::maybeOf(this); scope && !face(*scope).held && scope->onToggle)
                scope->onToggle();
        });
    }

    // Called last in the theme's constructor: from then on the button follows the scope.
    void follow()
    {
        new ExperienceScopeWatcher(this, [this] { refresh(); });
        refresh();
    }

    virtual Face face(const Scope &scope) const = 0;
    // After each refresh, with the scope or null without one: what the theme keeps of its own.
    virtual void refreshed(const Scope *) {}

private:
    void refresh()
    {
        const Scope *scope = Scope::maybeOf(this);
        if (!scope) {
            setFixedSize(0, 0);
            setEnabled(false);
            refreshed(nullptr);
            return;
        }
        // The gap on the start side keeps it apart from the row's other buttons.
        setContentsMargins(isRightToLeft() ? 0 : m_startGap, 0, isRightToLeft() ? m_startGap : 0, 0);
        setFixedSize(m_size);
        const Face shown = face(*scope);
        setToolTip(shown.tooltip.isEmpty() ? shown.label : shown.tooltip);
        setAccessibleName(shown.label);
        setText(shown.label);
        setEnabled(!shown.held);
        refreshed(scope);
        update();
    }

    QSize m_size;
    int m_startGap;
};
