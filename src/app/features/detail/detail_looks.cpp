/*
 * Turns a DetailLook and a state, collapsed for the header or active for an action, into the
 * concrete colours a widget paints with. These readers keep nothing between calls.
 * followDetailRoles is the exception: its watcher remembers the roles it last saw and compares
 * against them at each notification.
 */
#include "features/detail/detail_looks.h"

#include "shared/app_theme.h"
#include "shared/layout.h"

#include <memory>

using Theme::withAlpha;

namespace DetailLooks {

QColor mix(const QColor &a, const QColor &b, double t)
{
    return mixColors(a, b, t);
}

QColor pageColor(const DetailLook &look)
{
    return look.page;
}

QWidget *pageBackdrop(const DetailLook &look, QWidget *child)
{
    if (look.backdrop)
        return look.backdrop(child);
    return new CinematicBackground(child);
}

HeaderColors headerColors(const DetailLook &look, bool collapsed)
{
    HeaderColors colors{look.header.fill, look.header.border, look.header.title};
    if (!collapsed && !look.header.alwaysFilled) {
        colors.fill = Qt::transparent;
        colors.border = Qt::transparent;
    }
    return colors;
}

QColor scrimBase(const DetailLook &look)
{
    return look.scrim;
}

QColor playAccent(const DetailLook &look)
{
    return look.playAccent;
}

ActionColors actionColors(const DetailLook &look, bool active)
{
    ActionColors colors;
    colors.accent = look.actions.accent;
    // The || binds before the ?:, so an inactive icon is white unless the look asks for the
    // accent.
    colors.icon = active || look.actions.accentIcon ? colors.accent : QColor(Qt::white);
    colors.borderWidth = look.actions.borderWidth;
    if (active) {
        colors.fill = withAlpha(colors.accent, 0.22);
        colors.border = withAlpha(colors.accent, 0.48);
    } else {
        colors.fill = look.actions.fill;
        colors.border = look.actions.border;
    }
    return colors;
}

void followDetailRoles(QWidget *widget, std::function<void()> onChange)
{
    // Held by shared_ptr so that copies of the callback compare against, and update, one snapshot.
    auto shown = std::make_shared<DetailPageRoles>(DetailLook::rolesOf(widget));
    new AppThemeWatcher(widget, [widget, shown, onChange = std::move(onChange)] {
        DetailPageRoles roles = DetailLook::rolesOf(widget);
        if (roles == *shown)
            return;
        *shown = std::move(roles);
        // The snapshot is stored before this call, so a notification raised from inside onChange
        // finds equal roles and stops.
        onChange();
    });
}

} // namespace DetailLooks
