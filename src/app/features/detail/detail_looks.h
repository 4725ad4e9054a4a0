#pragma once
// What the detail page, its header, hero and actions read of the look value above them. Internal to
// the detail page; the looks themselves are the themes' rows (open_detail_look.h).
#include "features/special_experience/open_detail_look.h"

#include <QColor>

#include <functional>

class QWidget;

namespace DetailLooks {

// The colour t of the way from a to b (0 gives a), for the looks' fades.
QColor mix(const QColor &a, const QColor &b, double t);

QColor pageColor(const DetailLook &look);
// The backdrop around the page's scrolling content (taken over).
QWidget *pageBackdrop(const DetailLook &look, QWidget *child);

struct HeaderColors {
    QColor fill;
    QColor border;
    QColor title;
};
// A look that does not fill its header at all times fills it only once collapsed.
HeaderColors headerColors(const DetailLook &look, bool collapsed);

QColor scrimBase(const DetailLook &look);
QColor playAccent(const DetailLook &look);

struct ActionColors {
    QColor accent;
    QColor icon;
    QColor fill;
    QColor border;
    qreal borderWidth = 1;
};
ActionColors actionColors(const DetailLook &look, bool active);

// Runs `onChange` whenever the detail page roles of the theme above `widget` change: once as a
// theme's blend begins, not on each step of it. The scopes' pieces are followed apart.
void followDetailRoles(QWidget *widget, std::function<void()> onChange);

} // namespace DetailLooks
