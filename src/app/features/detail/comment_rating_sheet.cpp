/*
 * Lets the user pick one of five ratings in a bottom sheet and hands the pick back to the awaiting
 * caller. showCommentRatingSheet builds a RatingSheet, whose selector holds one tile per entry of
 * neskRateOptions. A click on a tile travels up through the selector's callback to the sheet,
 * which stores the value and pushes it back down with setValue; the tiles then fade to their new
 * look. The sheet's m_value is what the send button returns, while the close and cancel buttons
 * end the overlay without a value.
 */
#include "features/detail/comment_rating_sheet.h"

#include "core/theme.h"
#include "features/detail/comment_controls.h"
#include "features/detail/detail_looks.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/experience_scopes.h"
#include "shared/layout.h"
#include "shared/overlays.h"
#include "shared/scroll_content.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>

namespace {

using DetailLooks::mix;

constexpr int kSheetWidth = 520;
constexpr double kSheetHeightShare = 0.86;
constexpr int kTileFadeMs = 160;

QLabel *label(const QString &text, Theme::TextStyle style, const QColor &color, Qt::Alignment alignment,
              QFont::Weight weight = QFont::Normal);

// A label in one of the theme's text colours, following it.
QLabel *themedLabel(const QString &text, Theme::TextStyle style, QColor AppTheme::*role, Qt::Alignment alignment,
                    QFont::Weight weight = QFont::Normal)
{
    QLabel *result = label(text, style, AppTheme::plain().*role, alignment, weight);
    followThemeText(result, role);
    return result;
}

QLabel *label(const QString &text, Theme::TextStyle style, const QColor &color, Qt::Alignment alignment,
              QFont::Weight weight)
{
    auto *result = new QLabel(text);
    result->setTextFormat(Qt::PlainText);
    result->setWordWrap(true);
    result->setFont(Theme::font(style, weight));
    result->setAlignment(alignment);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    result->setPalette(palette);
    return result;
}

class RatingSheet : public QWidget {
public:
    RatingSheet(int preselected, QWidget *parent) : QWidget(parent), m_value(preselected)
    {
        setObjectName(QStringLiteral("comment-rating-sheet"));
        setMaximumWidth(kSheetWidth);
        auto *outer = new QHBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);

        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        column->addWidget(new SheetDragHandle);

        auto *heading = new QHBoxLayout;
        heading->addWidget(label(QStringLiteral("امتیاز به عنوان"), Theme::TextStyle::TitleMedium, Qt::white,
                                 Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, QFont::Bold),
                           1);
        auto *close = new IconButton(AppIcon::Close, QStringLiteral("بستن"), content, 36);
        close->setObjectName(QStringLiteral("comment-rating-close"));
        connect(close, &QAbstractButton::clicked, this, [this] { closeOverlay(this); });
        heading->addWidget(close);
        column->addLayout(heading);

        // The pick goes in a circle: the tile's click reaches this callback, which stores the
        // value for the send button and calls setValue to move the selection. setValue never calls
        // back, so the two cannot loop.
        m_selector = new NeskRateSelector(preselected, [this](int value) {
            m_value = value;
            m_selector->setValue(value);
        });
        column->addWidget(m_selector);

        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        auto *cancel = new OutlinedPillButton(QStringLiteral("انصراف"));
        cancel->setObjectName(QStringLiteral("comment-rating-cancel"));
        connect(cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(this); });
        auto *send = new AccentButton(QStringLiteral("ارسال دیدگاه"), AppIcon::Send, AccentButton::Kind::Filled);
        send->setObjectName(QStringLiteral("comment-rating-send"));
        // The one place where the overlay closes with a value; its int type matches the int that
        // showModalBottomSheet is asked for below.
        connect(send, &QAbstractButton::clicked, this, [this] { closeOverlay(this, m_value); });
        buttons->addWidget(cancel, 1);
        buttons->addWidget(send, 1);
        column->addLayout(buttons);

        GlassPanelOptions options;
        options.padding = {18, 8, 18, 18};
        options.radius = 24;
        // The sheet is this one panel: its glass hides the page under it, in the canvas of the
        // theme it opened under.
        options.tint = Theme::withAlpha(AppTheme::of(this).canvas, 0.95);
        auto *panel = new GlassPanel(content, options);
        panel->setObjectName(QStringLiteral("comment-rating-panel"));
        m_scroll = seeThroughScrollArea(panel);
        outer->addWidget(m_scroll);
        fitToWindow();
    }

protected:
    bool event(QEvent *event) override
    {
        // The cap depends on the window, which can change with the parent, so the height is worked
        // out again when the sheet is shown or reparented.
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
            fitToWindow();
        return QWidget::event(event);
    }

private:
    // Gives the scroll area its content's natural height, held to a share of the window's. With
    // content of 500 in a window 1000 high the cap is 860 and the sheet is 500 high; in a window
    // of 500 the cap is 430 and the content scrolls. A window without a height yet sets no cap.
    void fitToWindow()
    {
        const int windowHeight = window() ? window()->height() : 0;
        const int wanted = m_scroll->widget()->sizeHint().height();
        const int cap = windowHeight > 0 ? int(windowHeight * kSheetHeightShare) : wanted;
        m_scroll->setFixedHeight(std::min(wanted, cap));
    }

    int m_value;
    NeskRateSelector *m_selector = nullptr;
    QScrollArea *m_scroll = nullptr;
};

} // namespace

// Built once on the first call and shared afterwards, so the returned reference stays valid while
// the program runs. The order of the list is the order of the tiles, and the values are what the
// sheet returns.
const QList<NeskRateOption> &neskRateOptions()
{
    static const QList<NeskRateOption> options = {
        {1, QStringLiteral("ضعیف"), AppIcon::SentimentVeryDissatisfied},
        {2, QStringLiteral("معمولی"), AppIcon::SentimentDissatisfied},
        {3, QStringLiteral("خوب"), AppIcon::SentimentNeutral},
        {4, QStringLiteral("خیلی خوب"), AppIcon::SentimentSatisfied},
        {5, QStringLiteral("عالی"), AppIcon::Star},
    };
    return options;
}

// The blend starts at its end position, so a tile built as selected shows that look at once
// without fading in.
NeskRateOptionTile::NeskRateOptionTile(const NeskRateOption &option, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_option(option), m_selected(selected), m_blend(selected ? 1.0 : 0.0)
{
    setObjectName(QStringLiteral("nesk-rate-option-") + QString::number(option.value));
    setText(option.label);
    setAccessibleName(option.label);
    setFont(Theme::font(Theme::TextStyle::BodyLarge, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kTileFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_blend = value.toDouble();
        update();
    });
}

// m_selected flips at once, and with it the check mark and the text colour; fill, border and icon
// follow over the fade. The fade begins at the blend now shown, so a tile deselected while only at
// 0.4 runs from 0.4 back to 0 instead of jumping to 1 first. Setting the state it already has
// leaves a running fade alone.
void NeskRateOptionTile::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_fade->stop();
    m_fade->setStartValue(m_blend);
    m_fade->setEndValue(selected ? 1.0 : 0.0);
    m_fade->start();
    update();
}

QSize NeskRateOptionTile::sizeHint() const
{
    // The 100 is the room paintEvent takes around the text of a selected tile: 16 + 22 + 12 on the
    // icon's side and the same on the check's side. Change one with the other, or the text starts
    // to be elided.
    return {fontMetrics().horizontalAdvance(text()) + 100, 48};
}

void NeskRateOptionTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Read as it paints, so the tile follows the theme it was opened under.
    const AppTheme theme = AppTheme::of(this);
    const QColor primary = theme.primary;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    const QColor fill = mix(Theme::white(0.04), Theme::withAlpha(primary, 0.18), m_blend);
    const QColor border = mix(Theme::white(0.12), primary, m_blend);
    painter.setPen(QPen(border, 1.2));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::white(isDown() ? 0.1 : 0.05));
        painter.drawRoundedRect(box, radius, radius);
    }

    // The layout direction is applied by hand. In a selected right-to-left tile 300 wide the icon
    // sits at 262 to 284, the check at 16 to 38, and the text gets 200 from 50 to 250; unselected,
    // the check's room of 34 goes to the text, which is then 234 wide.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int iconSize = 22;
    const int pad = 16;
    const QRectF iconBox(rtl ? width() - pad - iconSize : pad, (height() - iconSize) / 2.0, iconSize, iconSize);
    paintIcon(painter, m_option.icon, iconBox, mix(theme.onSurfaceMuted, primary, m_blend));
    const int checkRoom = m_selected ? iconSize + 12 : 0;
    const QRectF checkBox(rtl ? pad : width() - pad - iconSize, (height() - iconSize) / 2.0, iconSize, iconSize);
    if (m_selected)
        paintIcon(painter, AppIcon::CheckCircle, checkBox, primary);
    const int textStart = pad + iconSize + 12;
    const int textWidth = std::max(0, width() - textStart - pad - checkRoom);
    const QRect textBox(rtl ? width() - textStart - textWidth : textStart, 0, textWidth, height());
    painter.setPen(m_selected ? QColor(Qt::white) : theme.bodyText);
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, textWidth);
    // AlignAbsolute because the side was already chosen from rtl; without it the painter would
    // mirror left and right once more.
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
    paintFocusRing(painter, this, box, radius);
}

// The selector only reports a click; it does not select the tile itself. The owner's callback has
// to call setValue for the pick to show, as the sheet's does. A value outside 1 to 5 leaves every
// tile unselected.
NeskRateSelector::NeskRateSelector(int value, std::function<void(int)> onPick, QWidget *parent)
    : QWidget(parent), m_value(value), m_onPick(std::move(onPick))
{
    setObjectName(QStringLiteral("nesk-rate-selector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 12);
    column->setSpacing(8);
    column->addWidget(themedLabel(QStringLiteral("امتیاز شما به این عنوان"), Theme::TextStyle::TitleMedium,
                                  &AppTheme::bodyText, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, QFont::Bold));
    for (const NeskRateOption &option : neskRateOptions()) {
        auto *tile = new NeskRateOptionTile(option, option.value == value, this);
        connect(tile, &QAbstractButton::clicked, this, [this, v = option.value] {
            if (m_onPick)
                m_onPick(v);
        });
        column->addWidget(tile);
        m_tiles << tile;
    }
    column->addWidget(themedLabel(QStringLiteral("برای ثبت دیدگاه، انتخاب امتیاز الزامی است."), Theme::TextStyle::BodySmall,
                                  &AppTheme::onSurfaceMuted, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter));
    new ExperienceScopeWatcher(this, [this] { restyle(); });
    DetailLooks::followDetailRoles(this, [this] { restyle(); });
    restyle();
}

// Passes the choice to every tile; at most one matches, and tiles whose state stays the same
// return early, so only the old and the new pick fade.
void NeskRateSelector::setValue(int value)
{
    m_value = value;
    for (NeskRateOptionTile *tile : std::as_const(m_tiles))
        tile->setSelected(tile->value() == value);
}

void NeskRateSelector::restyle()
{
    const DetailLook::Comments comments = DetailLook::of(this).comments;
    m_fill = comments.ratingFill;
    m_border = comments.ratingBorder;
    update();
}

void NeskRateSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_border, 1));
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

// The clamp keeps the sheet's start within the options, 0 becoming 1 and 9 becoming 5, so one tile
// is selected from the start and sending without a pick returns a listed value.
QCoro::Task<std::optional<int>> showCommentRatingSheet(QWidget *context, int preselected)
{
    return showModalBottomSheet<int>(context, [preselected](QWidget *parent) -> QWidget * {
        return new RatingSheet(std::clamp(preselected, 1, 5), parent);
    });
}
