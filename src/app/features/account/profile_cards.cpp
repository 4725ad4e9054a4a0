/*
 * Paints and lays out the clickable cards and buttons of the profile page. A shared hover base
 * eases a value between 0 and 1 and turns Space into clicks; the paint code reads that state on
 * each repaint. Costly results are kept between paints: icon images in one hash for the whole
 * process, shaped text lines in each card, a rendered label picture in each button. Each is
 * guarded by a comparison or hash key, so a new input that changes the look must join it. The two
 * containers place or size their children from their own width on every resize.
 */
#include "features/account/profile_cards.h"

#include "core/theme.h"
#include "shared/controls.h"
#include "shared/flow_layout.h"
#include "shared/paint_cache.h"
#include "shared/text_bounds.h"

#include <QEnterEvent>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr int kHoverMs = 180;
// Both the cards' size hints and the grid's heightForWidth use this, so the height the grid
// reports matches the rows it holds.
constexpr int kCardHeight = 84;

const QColor kSignOutRed = QColor(0xEF, 0x44, 0x44);

} // namespace

ProfileHoverButton::ProfileHoverButton(QWidget *parent) : QAbstractButton(parent), m_hover(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_hover->setDuration(kHoverMs);
    m_hover->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverValue = value.toReal();
        update();
    });
}

// Starts from the current value rather than from 0 or 1, so a pointer leaving halfway through the
// fade turns it around without a jump. The duration stays 180 ms however short the remaining way
// is.
void ProfileHoverButton::animateTo(qreal target)
{
    m_hover->stop();
    m_hover->setStartValue(m_hoverValue);
    m_hover->setEndValue(target);
    m_hover->start();
}

void ProfileHoverButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // The flag flips at once while m_hoverValue eases after it, so painting can use either an
    // immediate or a gradual hover state.
    m_hovered = true;
    animateTo(1);
}

void ProfileHoverButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    animateTo(0);
}

bool ProfileHoverButton::isFocusHighlighted() const
{
    return showsKeyboardFocus(this);
}

void ProfileHoverButton::keyPressEvent(QKeyEvent *event)
{
    // Every press and every repeat of a held key is one activation (Enter reaches it as Space).
    if (event->key() == Qt::Key_Space) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ProfileHoverButton::keyReleaseEvent(QKeyEvent *event)
{
    // Space has already clicked on the press, so its release is consumed here and does not reach
    // the base class, whose own scheme clicks on release.
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

ProfileListCard::ProfileListCard(const QString &title, const QString &subtitle, AppIcon icon, std::function<void()> onTap,
                                 QWidget *parent)
    : ProfileHoverButton(parent), m_title(title), m_subtitle(subtitle), m_icon(icon)
{
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The callback moves into the connection, which lives as long as the card. An empty function
    // is allowed and makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

QSize ProfileListCard::sizeHint() const
{
    return {360, kCardHeight};
}

QSize ProfileListCard::minimumSizeHint() const
{
    return {160, kCardHeight};
}

namespace {

// The icon on its tinted square, and the chevron: the same on every card of a size, kept once.
const QImage &keptIcon(AppIcon icon, int side, qreal inset, const QColor &square, const QColor &color, bool rtl, qreal ratio)
{
    // Entries stay for the life of the process, one for each combination of arguments. The
    // returned reference points into the hash, and a later insertion may move its entries, so a
    // caller must finish with one image before asking for the next.
    static QHash<quint64, QImage> kept;
    const quint64 key = qHashMulti(0, int(icon), side, inset, square.rgba(), color.rgba(), rtl, ratio);
    auto found = kept.constFind(key);
    if (found != kept.constEnd())
        return *found;
    // The buffer is sized in device pixels while the drawing below stays in logical ones: a side
    // of 44 at ratio 1.5 gives a 66 by 66 image, still painted as 44 by 44.
    QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The chevron passes a transparent square colour and gets no background.
    if (square.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(square);
        p.drawRoundedRect(QRectF(0, 0, side, side), 14, 14);
    }
    paintIcon(p, icon, QRectF(0, 0, side, side).adjusted(inset, inset, -inset, -inset), color, rtl);
    // Painting has to end before the image goes into the hash: QImage shares its data on copy, but
    // makes a deep copy while a painter is active on it.
    p.end();
    return *kept.insert(key, image);
}

QStaticText staticLine(const QString &text, const QFont &font, Qt::LayoutDirection direction)
{
    QStaticText line(text);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    line.setTextOption(option);
    line.setTextFormat(Qt::PlainText);
    // Shapes the line ahead of painting. The painter must have this same font set when the line is
    // drawn, otherwise QStaticText lays it out again; paintEvent therefore sets m_titleFont and
    // m_subtitleFont first.
    line.prepare(QTransform(), font);
    return line;
}

} // namespace

// Brings the shaped lines up to date for a width, doing as little as possible: nothing when width,
// direction and fonts are unchanged, only a new stored width when both texts still fit, and a full
// reshaping otherwise. With advances of 120 and 200, going from 300 to 280 keeps the lines; going
// to 180 cuts the subtitle into at most two lines.
void ProfileListCard::layoutText(int width)
{
    const QFont titleFont = Theme::font(Theme::TextStyle::TitleMedium, QFont::Black);
    const QFont subtitleFont = Theme::font(Theme::TextStyle::BodySmall);
    const Qt::LayoutDirection direction = layoutDirection();
    const quint64 fonts = qHashMulti(0, qHash(titleFont), qHash(subtitleFont));
    if (m_textReady && m_textWidth == width && m_textDirection == direction && m_textFonts == fonts)
        return;
    if (m_textFonts != fonts || !m_textReady) {
        // Clearing the flag makes `keep` false below, so a font change reshapes the lines even
        // when both texts still fit.
        m_textReady = false;
        m_textFonts = fonts;
        m_titleFont = titleFont;
        m_subtitleFont = subtitleFont;
        m_titleHeight = QFontMetrics(titleFont).height();
        m_subtitleHeight = QFontMetrics(subtitleFont).height();
        m_titleAdvance = lineAdvance(QFontMetrics(titleFont), m_title);
        m_subtitleAdvance = lineAdvance(QFontMetrics(subtitleFont), m_subtitle);
    }
    // Most widths hold both texts whole: the shaped lines are then kept across resizes.
    const bool titleFits = m_titleAdvance < width;
    const bool subtitleFits = m_subtitleAdvance < width;
    // m_textWhole is needed as well as the fit: lines elided at a narrower width must be rebuilt
    // from the full texts once there is room again.
    const bool keep = m_textReady && m_textWhole && titleFits && subtitleFits && m_textDirection == direction;
    m_textWidth = width;
    if (keep)
        return;
    m_textReady = true;
    m_textDirection = direction;
    m_textWhole = titleFits && subtitleFits;
    const QStringList title = titleFits ? QStringList{m_title} : elidedTextLines(m_title, titleFont, width, 1, direction);
    const QStringList subtitle =
        subtitleFits ? QStringList{m_subtitle} : elidedTextLines(m_subtitle, subtitleFont, width, 2, direction);
    // value(0) gives an empty string instead of failing if the elision yields no line.
    m_titleLine = staticLine(title.value(0), titleFont, direction);
    m_subtitleLines.clear();
    for (const QString &line : subtitle)
        m_subtitleLines.push_back(staticLine(line, subtitleFont, direction));
}

void ProfileListCard::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF full = QRectF(rect()).adjusted(2, 2, -2, -2);
    const qreal s = scale();
    const bool lit = isHovered() || isFocusHighlighted();
    const qreal radius = 22;
    const QColor border = lit ? QColor(0x60, 0xA5, 0xFA, 120) : Theme::white(0.12);
    const QColor fill = lit ? QColor(0x33, 0x90, 0xEC, 46) : Theme::white(0.075);
    const qreal ratio = devicePixelRatioF();
    if (s != 1.0) {
        // Scales about the card's centre. The transform stays on the painter for the rest of the
        // paint, so icon, chevron and text scale with the box, while the text is still laid out
        // for the unscaled width and is not reshaped on each animation step.
        painter.translate(full.center());
        painter.scale(s, s);
        painter.translate(-full.center());
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(full, radius, radius);
    } else {
        // At rest the card is assembled from kept pieces: a grid resized on every frame stays cheap.
        drawSlicedRoundedBox(painter, rect().adjusted(2, 2, -2, -2), radius, border, fill, ratio, event->rect());
    }
    paintFocusRing(painter, this, full, radius);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF inner = full.adjusted(16, 14, -16, -14);
    const qreal square = 44;
    const QPointF iconAt(rtl ? inner.right() - square : inner.left(), inner.center().y() - square / 2);
    painter.drawImage(iconAt, keptIcon(m_icon, int(square), 11, QColor(0x33, 0x90, 0xEC, 60), QColor(0x93, 0xC5, 0xFD), rtl, ratio));
    const qreal chevron = 20;
    const QPointF chevronAt(rtl ? inner.left() : inner.right() - chevron, inner.center().y() - chevron / 2);
    painter.drawImage(chevronAt, keptIcon(AppIcon::ChevronEnd, int(chevron), 0, Qt::transparent,
                                          Theme::color(Theme::kOnSurfaceMuted), rtl, ratio));

    const qreal textStart = square + 14;
    const qreal textEnd = chevron + 10;
    // At a card width of 360 the inner box runs from 18 to 342. Left to right, the icon side takes
    // 58 and the chevron side 30, so the text runs from 76 to 312, 236 wide. Right to left swaps
    // the two margins.
    const QRectF textBox = inner.adjusted(rtl ? textEnd : textStart, 0, rtl ? -textStart : -textEnd, 0);
    layoutText(int(textBox.width()));
    const int titleHeight = m_titleHeight;
    const int subtitleHeight = m_subtitleHeight;
    // Title and subtitle are centred as one block. A title 22 high with one subtitle line of 16
    // totals 42, so it starts 21 above the centre; a second subtitle line moves the start up by
    // another 8.
    const qreal total = titleHeight + 4 + subtitleHeight * qreal(m_subtitleLines.size());
    qreal y = textBox.center().y() - total / 2;
    const auto place = [&](const QStaticText &line, int lineHeight) {
        const QSizeF size = line.size();
        // Static text is positioned by its left edge, so right-to-left lines are aligned by
        // subtracting their measured width from the right edge.
        const qreal x = rtl ? textBox.right() - size.width() : textBox.left();
        painter.drawStaticText(QPointF(x, y + (lineHeight - size.height()) / 2), line);
    };
    painter.setFont(m_titleFont);
    painter.setPen(Qt::white);
    place(m_titleLine, titleHeight);
    y += titleHeight + 4;
    painter.setFont(m_subtitleFont);
    painter.setPen(Theme::color(Theme::kOnSurfaceMuted));
    for (const QStaticText &line : m_subtitleLines) {
        place(line, subtitleHeight);
        y += subtitleHeight;
    }
}

ProfileActionGrid::ProfileActionGrid(std::vector<ProfileListCard *> cards, QWidget *parent)
    : QWidget(parent), m_cards(std::move(cards))
{
    setObjectName(QStringLiteral("profile-action-grid"));
    auto *flow = new FlowLayout(this, kColumnGap, kRowGap);
    flow->setContentsMargins(0, 0, 0, 0);
    // m_cards keeps plain pointers that every resize uses again, so no card may be deleted while
    // the grid is still in use.
    for (ProfileListCard *card : m_cards)
        flow->addWidget(card);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Gives the cards their first width before any real resize arrives. The null event tells the
    // handler to skip the base class call.
    resizeEvent(nullptr);
}

int ProfileActionGrid::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    // Rounds up, so five cards in two columns make (5 + 1) / 2 = 3 rows, with two gaps between
    // them. An empty grid gives 0 rows and returns 0 rather than a negative gap. columnsFor must
    // not return 0 here.
    const int rows = (int(m_cards.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : rows * kCardHeight + (rows - 1) * kRowGap;
}

QSize ProfileActionGrid::sizeHint() const
{
    return {720, heightForWidth(720)};
}

void ProfileActionGrid::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    const int w = width();
    // Uses the same columnsFor as heightForWidth, so widths and row count agree. The halving
    // rounds down, so two cards and their gap never exceed w.
    const int cardWidth = columnsFor(w) == 2 ? (w - kColumnGap) / 2 : w;
    for (ProfileListCard *card : m_cards)
        card->setFixedWidth(std::max(cardWidth, 1));
}

// Draws icon and text as one centred group from a kept picture. The text width is remeasured only
// when text or font changes; the picture is rendered again when anything in its key changes.
void ProfileButtonLabel::draw(QPainter &painter, const QAbstractButton &button, AppIcon icon, const QColor &color,
                              const QRectF &box)
{
    const QFont font = button.font();
    const QString text = button.text();
    const quint64 textKey = qHashMulti(0, text, qHash(font));
    if (textKey != m_textKey) {
        m_textKey = textKey;
        m_textWidth = lineAdvance(QFontMetrics(font), text);
    }
    const qreal iconSize = 20;
    const qreal total = iconSize + 8 + m_textWidth;
    const bool rtl = button.layoutDirection() == Qt::RightToLeft;
    const qreal start = box.center().x() - total / 2;
    // The picture is placed at a whole pixel and holds the fraction itself, so it matches a direct paint.
    const int left = int(std::floor(start));
    constexpr int slack = 4;
    const qreal ratio = button.devicePixelRatioF();
    // Only the fraction of the start position is in the key, not its whole part, so a button whose
    // label shifts by whole pixels reuses the picture.
    const quint64 key = qHashMulti(textKey, int(icon), color.rgba(), rtl, start - left, box.top(), box.height(),
                                   button.height(), ratio);
    // The null test covers the first call, when there is no picture yet whatever m_key holds.
    if (key != m_key || m_picture.isNull()) {
        m_key = key;
        // For a text 83 wide centred at 100, total is 111, start 44.5 and left 44. The picture is
        // 111 + 8 + 1 = 120 wide, the extra 1 making room for the fraction. The group begins at
        // 4.5 inside it, and drawing at 40 puts it back at 44.5.
        const QSize size(int(std::ceil(total)) + 2 * slack + 1, button.height());
        m_picture = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(slack - left, 0);
        paintIcon(p, icon, QRectF(rtl ? start + total - iconSize : start, box.center().y() - iconSize / 2, iconSize, iconSize),
                  color, rtl);
        p.setPen(color);
        p.setFont(font);
        p.setLayoutDirection(button.layoutDirection());
        p.drawText(QRectF(rtl ? start : start + iconSize + 8, box.top(), m_textWidth + 1, box.height()), Qt::AlignCenter, cutText(text, kLongestLine));
    }
    painter.drawImage(QPointF(left - slack, 0), m_picture);
}

ProfileGradientButton::ProfileGradientButton(const QString &label, AppIcon icon, std::function<void()> onTap,
                                             QWidget *parent)
    : ProfileHoverButton(parent), m_icon(icon)
{
    setText(label);
    setAccessibleName(label);
    setFont(Theme::font(Theme::TextStyle::LabelLarge, QFont::Black));
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

QSize ProfileGradientButton::sizeHint() const
{
    // Of the 72 extra, 28 are the icon and its gap to the text; the other 44 leave 22 on each
    // side, of which the glow takes up to 6.
    return {lineAdvance(QFontMetrics(font()), text()) + 72, 48};
}

void ProfileGradientButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The glow is 3 at rest and 6 when fully hovered. The box shrinks by the same amount, so the
    // outermost outline ends exactly at the widget's edge and is not clipped.
    const qreal glow = 3 + 3 * hoverValue();
    const QRectF box = QRectF(rect()).adjusted(glow, glow, -glow, -glow);
    const qreal radius = 16;
    // The glow: a few widening rounded outlines, stronger and wider while hovered.
    for (int i = 1; i <= 3; ++i) {
        const qreal grow = glow * i / 3.0;
        painter.setPen(Qt::NoPen);
        // The alphas go from 18, 9 and 6 at rest to 40, 20 and 13 when hovered. The three shapes
        // overlap, so the glow is densest next to the box and thins outwards.
        painter.setBrush(QColor(0x33, 0x90, 0xEC, int((18 + 22 * hoverValue()) / i)));
        painter.drawRoundedRect(box.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
    painter.setBrush(filledButtonGradient(box));
    painter.setPen(QPen(Theme::white(isFocusHighlighted() ? 0.85 : 0.18), isFocusHighlighted() ? 2 : 1));
    painter.drawRoundedRect(box, radius, radius);
    m_label.draw(painter, *this, m_icon, Qt::white, box);
    paintFocusRing(painter, this, box, radius);
}

// Takes no callback, unlike the gradient button: the owner connects to clicked itself, as
// ProfileHeroActions does.
ProfileOutlinedButton::ProfileOutlinedButton(const QString &label, AppIcon icon, const QColor &color, QWidget *parent)
    : ProfileHoverButton(parent), m_icon(icon), m_color(color)
{
    setText(label);
    setAccessibleName(label);
    setFont(Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold));
}

QSize ProfileOutlinedButton::sizeHint() const
{
    return {lineAdvance(QFontMetrics(font()), text()) + 64, 44};
}

void ProfileOutlinedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of the 1-wide border in the middle of a pixel, so the
    // line stays sharp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = m_color;
    border.setAlphaF(0.55);
    QColor fill = m_color;
    // The fill is fully transparent at rest and reaches a tenth of the colour's strength on hover.
    fill.setAlphaF(0.10 * hoverValue());
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 16, 16);
    paintFocusRing(painter, this, box, 16);
    m_label.draw(painter, *this, m_icon, m_color, box);
}

ProfileHeroActions::ProfileHeroActions(const Json &user, std::function<void()> onSignOut, std::function<void()> onRenew,
                                       QWidget *parent)
    : QWidget(parent), m_user(user)
{
    setObjectName(QStringLiteral("profile-hero-actions"));
    auto *signOut = new ProfileOutlinedButton(QStringLiteral("خروج از حساب"), AppIcon::Logout, kSignOutRed, this);
    signOut->setObjectName(QStringLiteral("profile-sign-out-button"));
    connect(signOut, &QAbstractButton::clicked, this, [onSignOut = std::move(onSignOut)] {
        if (onSignOut)
            onSignOut();
    });
    m_signOut = signOut;
    m_renew = new ProfileGradientButton(QStringLiteral("تمدید اشتراک"), AppIcon::AutoAwesome, std::move(onRenew), this);
    m_renew->setObjectName(QStringLiteral("profile-renew-button"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    place();
}

void ProfileHeroActions::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Positions both buttons by hand, as there is no layout here. It must run again after each change
// of width.
void ProfileHeroActions::place()
{
    const int w = width();
    const bool stacked = w < kRowWidth;
    if (stacked != m_stacked) {
        m_stacked = stacked;
        // Asks the parent layout to look at the size hints again, but only when the arrangement
        // flips; doing so on each resize would invalidate that layout every time.
        updateGeometry();
    }
    if (stacked) {
        // When stacked, renewal comes first and sign-out sits at 58, which is the height of 48
        // plus a gap of 10.
        m_renew->setGeometry(0, 0, w, 48);
        m_signOut->setGeometry(0, 58, w, 48);
        return;
    }
    const int half = (w - 10) / 2;
    // Sign-out at the start side: the right under right-to-left.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Each button is anchored to its own outer edge, so rounding lands in the gap: a width of 601
    // gives halves of 295 and a gap of 11 instead of 10.
    const QRect start(rtl ? w - half : 0, 0, half, 48);
    const QRect end(rtl ? 0 : w - half, 0, half, 48);
    m_signOut->setGeometry(start);
    m_renew->setGeometry(end);
}
