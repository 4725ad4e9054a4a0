/*
 * Builds the shared page furniture: the painted backdrop, glass panels, section headings, pills,
 * the page frame and its intro box. Looks depend on the experience scopes around a widget:
 * GlassPanel, SectionHeader and InfoPill call restyle once while being built and again from an
 * ExperienceScopeWatcher, and restyle stores the choices that painting reads later. Panels and
 * headings replace child widgets only when their look needs other ones, while the backdrop and
 * pills keep finished pictures. Presses reach GlassPanel itself, and an overlay above its content
 * shows the ripple, hover and focus.
 */
#include "shared/layout.h"

#include "shared/app_theme.h"
#include "shared/backdrop_blur.h"
#include "shared/controls.h"
#include "shared/feature_hooks.h"
#include "shared/ink_ripple.h"
#include "shared/paint_cache.h"
#include "shared/navigation.h"
#include "shared/screens.h"
#include "shared/text_bounds.h"
#include "shared/window_width.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

QVBoxLayout *fillLayout(QWidget *widget)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

CinematicBackground::CinematicBackground(QWidget *child, QWidget *parent) : QWidget(parent)
{
    fillLayout(this);
    setChild(child);
}

// Owns its child: the previous one is deleted at once, which also takes it out of the layout.
// Passing the current child again must return early, or the widget being installed would be the
// one deleted. Null leaves the background empty.
void CinematicBackground::setChild(QWidget *child)
{
    if (child == m_child)
        return;
    delete m_child;
    m_child = child;
    if (child)
        layout()->addWidget(child);
}

// Only the outermost background paints. One nested inside another, at any depth, leaves the
// picture to its ancestor, so glow and shade are not laid down twice.
bool CinematicBackground::paintsBackground() const
{
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const CinematicBackground *>(w))
            return false;
    }
    return true;
}

const QPixmap &CinematicBackground::picture() const
{
    // A page that scrolls over the background draws it on every frame; the picture follows the
    // size and the nearest theme, which a themed page blends for a moment.
    const qreal ratio = devicePixelRatioF();
    const AppTheme theme = AppTheme::of(this);
    // An empty size returns whatever picture is held, since a pixmap without pixels cannot be
    // painted on. Otherwise size, pixel ratio and theme must all match for the kept picture to be
    // reused.
    if (size().isEmpty() || (m_picture.deviceIndependentSize().toSize() == size() && m_picture.devicePixelRatio() == ratio
                             && m_pictureTheme == theme))
        return m_picture;
    // The pixmap is sized in device pixels: 800 by 600 at a ratio of 1.5 makes 1200 by 900.
    // Setting the ratio on it lets the painting below keep using widget coordinates, and makes the
    // size comparison above come out at 800 by 600 again.
    QPixmap picture((QSizeF(size()) * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    const QRectF box(QPointF(0, 0), QSizeF(size()));
    painter.fillRect(box, theme.background);
    // The glow comes from the top right whatever the reading direction.
    const qreal reach = std::max(box.width(), box.height()) * 0.85;
    // The radius follows the longer side: a 1600 by 900 page gets a glow reaching 1360 from its
    // corner, and the last stop is fully transparent so no edge shows there.
    QRadialGradient glow(box.topRight(), reach);
    glow.setColorAt(0, Theme::withAlpha(theme.primary, 0.20));
    glow.setColorAt(0.45, Theme::withAlpha(theme.tertiary, 0.07));
    glow.setColorAt(1, Theme::withAlpha(theme.background, 0));
    painter.fillRect(box, glow);
    // Drawn after the glow, so it covers it more and more towards the bottom, where the page ends
    // in the plain background colour.
    QLinearGradient shade(box.topLeft(), box.bottomLeft());
    shade.setColorAt(0, Theme::withAlpha(theme.background, 0));
    shade.setColorAt(1, theme.background);
    painter.fillRect(box, shade);
    // Painting must end before the pixmap is assigned to the member: copying one that is still
    // being painted on makes a full copy of its pixels instead of sharing them.
    painter.end();
    m_picture = picture;
    m_pictureTheme = theme;
    return m_picture;
}

void CinematicBackground::paintEvent(QPaintEvent *)
{
    if (!paintsBackground())
        return;
    QPainter(this).drawPixmap(0, 0, picture());
}

// The press ripple and hover highlight of a tappable panel, drawn above its content.
class GlassPanelInk : public QWidget {
public:
    explicit GlassPanelInk(GlassPanel *panel) : QWidget(panel), m_panel(panel)
    {
        // The overlay covers the whole panel, so without this it would take the presses meant for
        // the panel and its content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool rippling = m_panel->m_ripple && m_panel->m_ripple->isRunning();
        if (!m_panel->m_hovered && !rippling && !showsKeyboardFocus(m_panel))
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_panel->m_radius, m_panel->m_radius);
        // This clip rounds the highlight's corners. The ripple intersects its own clip with it and
        // restores the painter afterwards, so both stay inside the panel's shape.
        painter.setClipPath(clip);
        if (m_panel->m_hovered || showsKeyboardFocus(m_panel))
            painter.fillRect(rect(), Theme::white(0.04));
        if (rippling)
            m_panel->m_ripple->paint(painter, clip, Theme::white(0.12));
        paintFocusRing(painter, m_panel, QRectF(rect()), m_panel->m_radius);
    }

private:
    GlassPanel *m_panel;
};

// The order matters. The content is wrapped in m_padded first, because restyle moves that wrapper
// between skins. The ink exists before the ripple, which repaints it as its target, and before the
// first restyle, which raises it above the frame.
GlassPanel::GlassPanel(QWidget *child, GlassPanelOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_child(child)
{
    fillLayout(this);
    m_padded = new QWidget;
    auto *padding = fillLayout(m_padded);
    padding->setContentsMargins(m_options.padding);
    if (child)
        padding->addWidget(child);

    if (const double sigma = PerformanceTuning::blurSigma(m_options.blurSigma); sigma > 0)
        m_blur = std::make_unique<BackdropBlur>(this, sigma);
    // Only a panel with an action gets the hand cursor, keyboard focus, ink and ripple. Elsewhere
    // m_ink and m_ripple stay null, so code using them checks for that or for isTappable first.
    if (m_options.onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        m_ink = new GlassPanelInk(this);
        m_ripple = new InkRipple(m_ink, 200);
    }
    restyle();
    new ExperienceScopeWatcher(this, [this] { restyle(); });
}

GlassPanel::~GlassPanel() = default;

QColor GlassPanel::borderColor() const
{
    // Outside the two experiences that recolour it, the box is edged in the theme's outline.
    return m_border.value_or(AppTheme::of(this).outline);
}

double GlassPanel::backdropBlurSigma() const
{
    return m_blur ? m_blur->sigma() : 0.0;
}

// Reads the scopes around the panel and settles radius, skin and colours, then swaps the frame
// only if it must. A change of fill or border alone ends in a plain repaint, leaving the content
// where it is.
void GlassPanel::restyle()
{
    const bool silo = SiloScope::isActive(this);
    const bool dragon = HouseDragonScope::isThemed(this);
    const bool heist = MoneyHeistScope::isThemed(this);
    const bool interstellar = InterstellarScope::isThemed(this);
    const bool rickMorty = RickMortyScope::isThemed(this);
    const std::optional<RickMortyWorld> world = RickMortyScope::worldOf(this);

    // The radius and the skin are decided in different orders, as the experiences expect.
    qreal radius = m_options.radius;
    // The scopes only tighten the radius: 24 becomes 9 under the first group and 14 under the
    // second, while 6 stays 6.
    if (silo || dragon || heist)
        radius = std::min<qreal>(radius, 9);
    else if (interstellar)
        radius = std::min<qreal>(radius, 14);

    // With the heist and interstellar scopes both active, the radius is 9 from the heist, yet the
    // skin is InterstellarGlass because that test comes earlier here. Merging the two chains would
    // change such overlaps.
    PanelSkin skin = PanelSkin::Plain;
    if (dragon)
        skin = PanelSkin::DragonForged;
    else if (interstellar)
        skin = PanelSkin::InterstellarGlass;
    else if (heist)
        skin = PanelSkin::MoneyHeistVault;
    else if (rickMorty && world)
        skin = PanelSkin::RickMortyPortal;
    else if (silo)
        skin = PanelSkin::SiloSteel;

    // These colours are painted only while the skin is Plain; paintEvent returns before using them
    // under any other skin.
    if (BreakingBadScope::isThemed(this)) {
        const auto palette = themedLook().labPanelPalette();
        m_fill = palette.fill;
        m_border = palette.border;
    } else if (HarryPotterScope::isActive(this)) {
        const auto palette = themedLook().housePanelPalette(HarryPotterScope::houseOf(this));
        m_fill = palette.fill;
        m_border = palette.border;
    } else {
        m_fill = m_options.tint.value_or(Theme::white(0.075));
        // An empty border makes borderColor look up the theme's outline on each call, so it
        // follows a theme change without being stored here.
        m_border.reset();
    }

    // The radius counts because the skin builders receive it, so a new value needs a new frame.
    // The world counts only for the portal skin; under another skin a change of world rebuilds
    // nothing. m_built forces the first pass through.
    const bool rebuild = !m_built || skin != m_skin || radius != m_radius
        || (skin == PanelSkin::RickMortyPortal && world != m_world);
    m_built = true;
    m_skin = skin;
    m_radius = radius;
    m_world = world;
    if (rebuild) {
        // The padded content moves into the new skin before the old one goes.
        QWidget *frame = nullptr;
        switch (skin) {
        case PanelSkin::Plain: frame = m_padded; break;
        case PanelSkin::DragonForged: frame = themedLook().dragonForgedPanel(m_padded, radius, false); break;
        case PanelSkin::InterstellarGlass: frame = themedLook().interstellarGlassPanel(m_padded, radius); break;
        case PanelSkin::MoneyHeistVault: frame = themedLook().moneyHeistVaultPanel(m_padded, radius, false); break;
        case PanelSkin::RickMortyPortal: frame = themedLook().rickMortyPortalPanel(*world, radius, m_padded); break;
        case PanelSkin::SiloSteel: frame = themedLook().siloSteelPanel(m_padded, radius, false); break;
        }
        QWidget *old = m_skinFrame;
        m_skinFrame = frame;
        // For the Plain skin the frame is m_padded itself, and adding it to this layout takes it
        // out of the old skin frame. That is why deleting the old frame below does not delete the
        // content.
        layout()->addWidget(frame);
        if (frame != m_padded)
            frame->show();
        // Changing a widget's parent hides it, so the content has to be shown again after the
        // move.
        m_padded->show();
        // On leaving Plain, the old frame is m_padded, which now sits in the new skin and must
        // survive. When only the radius changes under Plain, old and new are both m_padded and
        // nothing is deleted.
        if (old && old != m_padded && old != frame)
            old->deleteLater();
        // A newly added frame lands on top of its siblings and would cover the ripple and focus
        // ring.
        if (m_ink)
            m_ink->raise();
    }
    update();
}

void GlassPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on whole pixels: a 100 wide panel is
    // outlined from 0.5 to 99.5, so the line is neither blurred nor cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, m_radius, m_radius);
    // The backdrop goes first and is clipped to the rounded shape. It is drawn under every skin,
    // whereas the box that follows belongs to Plain alone.
    if (m_blur) {
        painter.save();
        painter.setClipPath(shape);
        m_blur->paint(painter);
        painter.restore();
    }
    if (m_skin != PanelSkin::Plain)
        return;
    const QColor border = borderColor();
    if (m_blur) {
        painter.setPen(QPen(border, 1));
        painter.setBrush(m_fill);
        painter.drawPath(shape);
        return;
    }
    // Without a backdrop the box is put together from kept pieces straight onto the target: a panel
    // resized on every frame neither rasterises its outline again nor makes a picture of its size.
    drawSlicedRoundedBox(painter, rect(), m_radius, border, m_fill, devicePixelRatioF(), event->rect());
}

void GlassPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The ink is not in the layout, so it has to be given the panel's size by hand.
    if (m_ink)
        m_ink->setGeometry(rect());
}

void GlassPanel::tap()
{
    if (!m_options.onTap)
        return;
    // The action may close the page this panel is on; take a copy first.
    auto action = m_options.onTap;
    action();
}

void GlassPanel::mousePressEvent(QMouseEvent *event)
{
    if (!isTappable() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Only the ripple starts on the press; the action waits for the release. Accepting the press
    // makes this panel the receiver of that release, even if the pointer has left it by then.
    m_ripple->start(event->position());
    event->accept();
}

void GlassPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isTappable() || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Letting go outside the panel cancels the tap.
    if (rect().contains(event->position().toPoint()))
        tap();
}

void GlassPanel::keyPressEvent(QKeyEvent *event)
{
    if (isTappable() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        // A key has no press point, so the ripple grows from the centre. Nothing touches the panel
        // after tap, since the action may have closed its page.
        m_ripple->start(QPointF(width() / 2.0, height() / 2.0));
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GlassPanel::enterEvent(QEnterEvent *event)
{
    // The flag is kept for every panel, but only the ink draws it, so a panel without an action
    // has nothing to repaint.
    m_hovered = true;
    if (m_ink)
        m_ink->update();
    QWidget::enterEvent(event);
}

void GlassPanel::leaveEvent(QEvent *event)
{
    m_hovered = false;
    if (m_ink)
        m_ink->update();
    QWidget::leaveEvent(event);
}

namespace {
constexpr int kSectionHeaderHeight = 44;
constexpr int kSectionBarWidth = 5;
constexpr int kSectionBarHeight = 22;
} // namespace

SectionHeader::SectionHeader(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("section-header"));
    auto *layout = fillLayout(this);
    auto *plain = new QWidget;
    auto *row = new QHBoxLayout(plain);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Box layouts put no spacing next to a spacer, so the gap is part of it.
    row->addSpacing(kSectionBarWidth + 12);
    auto *label = new ElidedLabel(title);
    label->setObjectName(QStringLiteral("section-title"));
    label->setTextFont(Theme::font(Theme::TextStyle::TitleLarge, QFont::DemiBold));
    row->addWidget(label, 1);
    m_plainTitle = plain;
    layout->addWidget(plain);
    setFixedHeight(kSectionHeaderHeight);
    restyle();
    new ExperienceScopeWatcher(this, [this] { restyle(); });
    // The title takes the theme's body text; watched from the header, which stays shown while a
    // themed heading hides the plain title.
    const auto body = [this, label] { label->setColor(AppTheme::of(this).bodyText); };
    new AppThemeWatcher(this, body);
    body();
}

// Picks at most one themed heading, the first match winning, and replaces the old one only when
// the kind changes. The plain title is hidden rather than deleted, so it can return when the scope
// ends.
void SectionHeader::restyle()
{
    HeadingTheme theme = HeadingTheme::Plain;
    if (BreakingBadScope::isThemed(this))
        theme = HeadingTheme::Lab;
    else if (HouseDragonScope::isThemed(this))
        theme = HeadingTheme::Dragon;
    else if (InterstellarScope::isThemed(this))
        theme = HeadingTheme::Interstellar;
    else if (MoneyHeistScope::isThemed(this))
        theme = HeadingTheme::MoneyHeist;
    else if (SiloScope::isActive(this))
        theme = HeadingTheme::Silo;

    if (m_built && theme == m_theme) {
        update();   // the Harry Potter bar may have changed
        return;
    }
    m_built = true;
    m_theme = theme;
    delete m_themed;
    QWidget *heading = nullptr;
    switch (theme) {
    case HeadingTheme::Plain: break;
    case HeadingTheme::Lab: heading = themedLook().labSectionHeading(m_title); break;
    case HeadingTheme::Dragon: heading = themedLook().dragonSectionHeading(m_title); break;
    case HeadingTheme::Interstellar: heading = themedLook().interstellarSectionHeading(m_title); break;
    case HeadingTheme::MoneyHeist: heading = themedLook().moneyHeistSectionHeading(m_title); break;
    case HeadingTheme::Silo: heading = themedLook().siloSectionHeading(m_title); break;
    }
    m_themed = heading;
    // Plain leaves `heading` null, which shows the plain title again and lets paintEvent draw its
    // bar.
    m_plainTitle->setVisible(!heading);
    if (heading)
        layout()->addWidget(heading);
    update();
}

void SectionHeader::paintEvent(QPaintEvent *)
{
    if (m_theme != HeadingTheme::Plain)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The bar stands at the leading edge, on the right in right-to-left layouts. In the 44 pixel
    // header it runs from y 11 to 33.
    const QRectF bar(rtl ? width() - kSectionBarWidth : 0, (height() - kSectionBarHeight) / 2.0, kSectionBarWidth,
                     kSectionBarHeight);
    QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
    // The house theme carries the house's deep colour as its secondary and its accent as primary.
    const AppTheme theme = AppTheme::of(this);
    const bool house = HarryPotterScope::isActive(this);
    fill.setColorAt(0, house ? theme.secondary : theme.primary);
    fill.setColorAt(1, house ? theme.primary : theme.tertiary);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bar, kSectionBarWidth / 2.0, kSectionBarWidth / 2.0);
}

namespace {
constexpr int kPillPaddingX = 10;
constexpr int kPillHeight = 28;
constexpr int kPillIcon = 15;
constexpr int kPillGap = 6;
constexpr double kPillMaxWindowShare = 0.72;

QFont pillFont()
{
    return Theme::font(Theme::TextStyle::BodySmall, QFont::Bold);
}
} // namespace

InfoPill::InfoPill(AppIcon icon, const QString &text, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_text(text), m_color(color)
{
    setObjectName(QStringLiteral("info-pill"));
    // Maximum makes sizeHint the widest the pill grows. It may be squeezed below that, and then
    // its text is elided.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(kPillHeight);
    restyle();
    new ExperienceScopeWatcher(this, [this] { restyle(); });
    // Needed beside the scope watcher because the width cap set in restyle depends on the window's
    // width.
    new WindowWidthWatcher(this, [this] { restyle(); });
}

void InfoPill::restyle()
{
    // These experiences lend the pill their theme's icon colour: the house accent, the gold, the amber.
    m_themeAccent = HarryPotterScope::isActive(this) || HouseDragonScope::isThemed(this)
        || InterstellarScope::isThemed(this) || SiloScope::isActive(this);

    // A house theme lends its accent above but keeps the full pill shape, as it has no case here.
    if (SiloScope::isActive(this) || HouseDragonScope::isThemed(this))
        m_corners = Corners::Five;
    else if (InterstellarScope::isThemed(this))
        m_corners = Corners::Eight;
    else
        m_corners = Corners::Pill;

    // A window 1001 wide caps the pill at 720. The lower bound of 28 keeps the cap from falling
    // below the pill's height in a tiny window.
    setMaximumWidth(std::max(kPillHeight, int(windowWidth(this) * kPillMaxWindowShare)));
    updateGeometry();
    update();
}

qreal InfoPill::cornerRadius() const
{
    switch (m_corners) {
    case Corners::Five: return 5;
    case Corners::Eight: return 8;
    case Corners::Pill: break;
    }
    return height() / 2.0;
}

// An explicit colour wins over the theme's icon colour. With neither, the result is empty, and the
// icon, fill and border each use their own neutral default.
std::optional<QColor> InfoPill::accentColor() const
{
    if (m_color)
        return m_color;
    if (m_themeAccent)
        return AppTheme::of(this).icon;
    return std::nullopt;
}

QColor InfoPill::iconColor() const
{
    return accentColor().value_or(Theme::color(Theme::kLightAccent));
}

// Only an explicit colour reaches the text. A theme accent tints the icon, fill and border but
// leaves the text in the palette's colour.
QColor InfoPill::textColor() const
{
    return m_color ? *m_color : palette().color(QPalette::WindowText);
}

QColor InfoPill::fillColor() const
{
    const std::optional<QColor> accent = accentColor();
    return accent ? Theme::withAlpha(*accent, 0.16) : Theme::white(0.07);
}

QColor InfoPill::borderColor() const
{
    const std::optional<QColor> accent = accentColor();
    return accent ? Theme::withAlpha(*accent, 0.5) : Theme::white(0.14);
}

int InfoPill::textWidthAvailable() const
{
    // Padding, icon and gap take 41 pixels, so a pill 120 wide leaves 79 for text; below 41 the
    // result is held at 0.
    return std::max(0, width() - 2 * kPillPaddingX - kPillIcon - kPillGap);
}

int InfoPill::textAdvance() const
{
    // A resized page asks for the pill's size on every frame; the text is measured once per font.
    const QFont font = pillFont();
    const quint64 key = qHashMulti(0, m_text, qHash(font));
    // The key covers text and font, the two things the advance depends on. A negative advance
    // forces a measurement even if the key happens to match.
    if (key != m_advanceKey || m_textAdvance < 0) {
        m_advanceKey = key;
        m_textAdvance = lineAdvance(QFontMetrics(font), m_text);
    }
    return m_textAdvance;
}

bool InfoPill::isTextElided() const
{
    return textAdvance() > textWidthAvailable();
}

QSize InfoPill::sizeHint() const
{
    // The extra pixel is slack against eliding: an advance of 60 asks for 102, which leaves 61 for
    // the text.
    return {2 * kPillPaddingX + kPillIcon + kPillGap + textAdvance() + 1, kPillHeight};
}

QSize InfoPill::minimumSizeHint() const
{
    // Room for the padding and icon only. At this width of 35 the space for text is 0.
    return {2 * kPillPaddingX + kPillIcon, kPillHeight};
}

void InfoPill::paintEvent(QPaintEvent *)
{
    QPainter target(this);
    // A pill keeps its size while the page around it is resized or scrolled: painted once per look.
    const quint64 key = qHashMulti(0, m_text, int(m_icon), borderColor().rgba(), fillColor().rgba(), iconColor().rgba(),
                                   textColor().rgba(), int(m_corners), int(layoutDirection()), qHash(pillFont()));
    // The key has to cover whatever changes the pill's look. A new colour, icon state or font read
    // inside the lambda must join it, or an outdated picture could be drawn.
    m_paintCache.draw(target, this, key, [this](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // At a height of 28 the full pill radius is 14, but the inset box is 27 high, so 13.5 is
        // used.
        const qreal radius = std::min(cornerRadius(), box.height() / 2);
        painter.setPen(QPen(borderColor(), 1));
        painter.setBrush(fillColor());
        painter.drawRoundedRect(box, radius, radius);

        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QFontMetrics metrics(pillFont());
        const int available = textWidthAvailable();
        const QString shown = elidedLine(metrics, m_text, available);
        const int textWidth = std::min(metrics.horizontalAdvance(shown), available);
        const int content = kPillIcon + kPillGap + textWidth;
        // Icon and text are centred as one block. In a pill 120 wide with 59 of text the block is
        // 80 and starts at 20: left to right, the icon is at 20 and the text at 41; right to left,
        // the text is at 20 and the icon at 85.
        const qreal start = (width() - content) / 2.0;
        QRectF iconBox(rtl ? start + content - kPillIcon : start, (height() - kPillIcon) / 2.0, kPillIcon, kPillIcon);
        QRectF textBox(rtl ? start : start + kPillIcon + kPillGap, 0, textWidth, height());
        paintIcon(painter, m_icon, iconBox, iconColor(), rtl);
        painter.setPen(textColor());
        painter.setFont(pillFont());
        painter.setLayoutDirection(layoutDirection());
        painter.drawText(textBox, Qt::AlignCenter, shown);
    });
}

namespace {
constexpr int kHeaderHeight = 56;
constexpr int kHeaderPaddingWide = 28;
constexpr int kHeaderPaddingNarrow = 12;
constexpr double kHeaderBlurSigma = 16;

// The page header: a frosted strip over a blurred picture of what lies behind it.
class AppPageHeader : public QWidget {
public:
    AppPageHeader(const QString &title, const AppPageOptions &options) : m_blur(this, kHeaderBlurSigma)
    {
        setObjectName(QStringLiteral("app-page-header"));
        setFixedHeight(kHeaderHeight);
        m_row = new QHBoxLayout(this);
        m_row->setSpacing(0);
        if (options.leading) {
            m_row->addWidget(options.leading);
            m_row->addSpacing(8);
        }
        auto *label = new ElidedLabel(title);
        label->setObjectName(QStringLiteral("app-page-title"));
        label->setTextFont(Theme::font(Theme::TextStyle::TitleLarge, QFont::DemiBold));
        m_row->addWidget(label, 1);
        // An experience button takes the place of the search button, even when showSearch is set.
        if (options.experienceButton) {
            m_row->addWidget(options.experienceButton);
        } else if (options.showSearch) {
            auto *search = new IconButton(AppIcon::Search, QStringLiteral("جست‌وجو"));
            search->setObjectName(QStringLiteral("app-page-search"));
            QObject::connect(search, &QAbstractButton::clicked, search, [search] {
                // The hook is checked at click time, so a button without one does nothing.
                if (featureHooks().openBrowse)
                    featureHooks().openBrowse(search, {});
            });
            m_row->addWidget(search);
        }
        repad();
        new WindowWidthWatcher(this, [this] { repad(); });
        // The fill and bottom line depend on the house scope, so a scope change needs a repaint
        // but no new layout.
        new ExperienceScopeWatcher(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The blurred backdrop must come first, because the strip's own fill is laid over it,
        // followed by the one-pixel line at the bottom.
        m_blur.paint(painter);
        const bool potter = HarryPotterScope::isActive(this);
        painter.fillRect(rect(), potter ? themedLook().harryPotterHeaderFill() : QColor(0x0B, 0x12, 0x24, 190));
        painter.fillRect(QRect(0, height() - 1, width(), 1),
                         potter ? themedLook().harryPotterHeaderBorder() : Theme::white(0.08));
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_blur.invalidate();
    }

private:
    void repad()
    {
        const int padding = isWideWindow(this) ? kHeaderPaddingWide : kHeaderPaddingNarrow;
        m_row->setContentsMargins(padding, 0, padding, 0);
    }

    BackdropBlur m_blur;
    QHBoxLayout *m_row;
};

} // namespace

// Nests the page as background, column, then header above body. The header has a fixed height, and
// the stretch of 1 gives the framed body the rest. Buttons passed in the options become children
// of the header.
AppPage::AppPage(const QString &title, QWidget *body, AppPageOptions options, QWidget *parent)
    : QWidget(parent), m_body(body)
{
    setObjectName(QStringLiteral("app-page"));
    auto *background = new CinematicBackground;
    auto *column = new QWidget;
    auto *layout = fillLayout(column);
    m_header = new AppPageHeader(title, options);
    layout->addWidget(m_header);
    layout->addWidget(new WindowsContentFrame(body), 1);
    background->setChild(column);
    fillLayout(this)->addWidget(background);
}

namespace {
QWidget *introContent(const QString &title, const QString &text, const QString &pill)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *headline = new ElidedLabel(title);
    headline->setObjectName(QStringLiteral("intro-title"));
    headline->setTextFont(Theme::font(Theme::TextStyle::HeadlineSmall, QFont::Bold));
    headline->setMaxLines(2);
    auto *paragraph = new QLabel(text);
    paragraph->setObjectName(QStringLiteral("intro-text"));
    paragraph->setTextFormat(Qt::PlainText);
    paragraph->setWordWrap(true);
    paragraph->setFont(Theme::font(Theme::TextStyle::BodyMedium));
    followThemeText(paragraph, &AppTheme::onSurfaceMuted);
    column->addWidget(headline);
    column->addWidget(paragraph);
    // The alignment keeps the pill at its own width on the leading side; without it the column
    // would offer it the full width.
    column->addWidget(new InfoPill(AppIcon::AutoAwesome, pill), 0, Qt::AlignLeading);
    return content;
}
} // namespace

// The content is built before the base constructor runs, which places it inside this panel. Only
// then can findChild reach the two labels, so their object names must stay the same here and in
// introContent: a miss gives null, and later calls use both pointers unchecked.
PageIntroPanel::PageIntroPanel(const QString &title, const QString &text, const QString &pill, QWidget *parent)
    : GlassPanel(introContent(title, text, pill), GlassPanelOptions{{20, 20, 20, 20}, 24, std::nullopt, 0, {}}, parent),
      m_headline(findChild<ElidedLabel *>(QStringLiteral("intro-title"))),
      m_text(findChild<QLabel *>(QStringLiteral("intro-text")))
{
    setObjectName(QStringLiteral("page-intro-panel"));
    // The headline takes the theme's display text.
    const auto display = [this] { m_headline->setColor(AppTheme::of(this).displayText); };
    new AppThemeWatcher(this, display);
    display();
}

// Replaces the headline and paragraph in place; the pill keeps the text it was built with.
void PageIntroPanel::setTitleAndText(const QString &title, const QString &text)
{
    m_headline->setText(title);
    m_text->setText(text);
}

QWidget *createBackButton(QWidget *parent)
{
    auto *button = new IconButton(AppIcon::ArrowBack, QStringLiteral("بازگشت"), parent);
    button->setObjectName(QStringLiteral("back-button"));
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        // The navigator is looked up on each click, so the button may be created before it is
        // placed in a page. Without a navigator the click does nothing.
        if (Navigator *navigator = Navigator::of(button))
            navigator->pop();
    });
    return button;
}
