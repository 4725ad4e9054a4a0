/*
 * Builds the application's top bar in two forms and swaps them when the window crosses the wide
 * limit. Both hold the search field and the bell; the wide one adds a link and an account button.
 * The wide bar loads its user asynchronously: refreshUser numbers the load and shows the
 * signed-out button, then followUser puts in the account if that load is still the newest.
 * Browsing and login are reached through featureHooks, and each hook is tested before it is
 * called.
 */
#include "shared/top_bar.h"

#include "core/theme.h"
#include "data/api_client.h"
#include "shared/backdrop_blur.h"
#include "shared/controls.h"
#include "shared/feature_hooks.h"
#include "shared/navigation.h"
#include "shared/network_image.h"
#include "shared/overlays.h"
#include "shared/screens.h"
#include "shared/window_width.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kCompactBarHeight = 56;
constexpr double kCompactBarBlur = 16;      // requested; PerformanceTuning makes it 8
constexpr int kWideBoxHeight = 104;
constexpr double kWideBoxBlur = 20;         // fixed, not through PerformanceTuning
constexpr qreal kWideBoxRadius = 30;
constexpr int kSearchHeight = 56;
constexpr int kAvatar = 42;
constexpr int kAccountHeight = 50;

const QString kSignUpSignIn = QStringLiteral("ثبت‌نام  |  ورود");

QColor barFill()
{
    // An alpha of 200 out of 255 is about 78 per cent, so the blur painted beneath the fill still
    // shows through.
    return QColor(0x0B, 0x12, 0x24, 200);
}

// The text of a user field; a missing or null entry counts as empty.
QString fieldText(const Json &map, std::string_view key)
{
    const Json &value = jsonAt(map, key);
    if (value.is_null())
        return {};
    // Trimming makes a name of spaces alone count as empty, so the account button goes on to the
    // email.
    return jsonText(value).trimmed();
}

// The compact strip below 1024 pixels: the search field and the bell.
class CompactTopBar : public QWidget {
public:
    CompactTopBar() : m_blur(this, PerformanceTuning::blurSigma(kCompactBarBlur))
    {
        setObjectName(QStringLiteral("compact-top-bar"));
        setFixedHeight(kCompactBarHeight);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 8, 0);
        row->setSpacing(8);
        row->addWidget(new HeaderSearchBar, 1, Qt::AlignVCenter);
        row->addWidget(new NotificationBellTarget, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The order matters: the blur lies at the bottom, the translucent fill tints it, and the
        // hairline on the last pixel row comes on top.
        m_blur.paint(painter);
        painter.fillRect(rect(), barFill());
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::white(0.07));
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // A resize changes the area that lies behind the bar, so a blur made for the old size no
        // longer fits.
        m_blur.invalidate();
    }

private:
    BackdropBlur m_blur;
};

// The wide bar's rounded box, frosted over a blurred picture of what lies behind it.
class TopBarBox : public QWidget {
public:
    TopBarBox() : m_blur(this, kWideBoxBlur)
    {
        setObjectName(QStringLiteral("top-bar-box"));
        setFixedHeight(kWideBoxHeight);
        setMaximumWidth(kTopBarMaxWidth);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so the 1 pixel pen, centred on the path, fills whole
        // pixels and is not cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, kWideBoxRadius, kWideBoxRadius);
        painter.save();
        // The clip keeps the blur out of the corners beyond the rounded shape. It is lifted again
        // before the outline, whose outer half would otherwise be cut away.
        painter.setClipPath(shape);
        m_blur.paint(painter);
        painter.restore();
        painter.setPen(QPen(Theme::white(0.09), 1));
        painter.setBrush(barFill());
        painter.drawPath(shape);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_blur.invalidate();
    }

private:
    BackdropBlur m_blur;
};

// The mini-series link: a bold label with a small chevron.
class DesktopNavItem : public QAbstractButton {
public:
    DesktopNavItem(const QString &label, std::function<void()> action)
    {
        setText(label);
        setAccessibleName(label);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFont(Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold));
        // The action is called untested, so it must not be empty: calling an empty std::function
        // throws.
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
    }
    QSize sizeHint() const override
    {
        // The 30 pixels beside the label hold the gap of 4, the chevron of 18 and 8 to spare.
        return {QFontMetrics(font()).horizontalAdvance(text()) + 30, 44};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = underMouse() ? Theme::color(Theme::kSecondary) : Theme::color(Theme::kOnSurface);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        const QRectF textBox(rtl ? width() - textWidth : 0, 0, textWidth, height());
        // The chevron follows the label in reading order. Under right-to-left, an 80 pixel label
        // in a 110 pixel widget starts at 30, and the chevron runs from 8 to 26, which leaves the
        // gap of 4.
        const QRectF chevron(rtl ? width() - textWidth - 22 : textWidth + 4, (height() - 18) / 2.0, 18, 18);
        painter.setPen(color);
        painter.setFont(font());
        painter.drawText(textBox, Qt::AlignCenter, text());
        paintIcon(painter, AppIcon::ExpandMore, chevron, color, rtl);
        paintFocusRing(painter, this, QRectF(rect()), 12);
    }
};

} // namespace

AppTopBar::AppTopBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-top-bar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout has to be in place by now, because rebuild adds the bar to it through layout().
    rebuild();
    new WindowWidthWatcher(this, [this] { rebuild(); });
}

void AppTopBar::rebuild()
{
    const bool wide = isWideWindow(this);
    // m_built lets the first call through, when m_wide describes no bar yet. After that a resize
    // that stays on the same side of the limit keeps the bar, and with it the loaded user.
    if (m_built && wide == m_wide)
        return;
    m_built = true;
    m_wide = wide;
    // A new bar: the wide one loads the user again.
    delete m_current;
    // Deleting the old bar also took it out of the layout, so the new one is alone there. The cast
    // gives both arms of the conditional a common type, which two unrelated widget classes lack.
    m_current = wide ? static_cast<QWidget *>(new DesktopWebsiteTopBar) : new CompactTopBar;
    layout()->addWidget(m_current);
}

HeaderSearchBar::HeaderSearchBar(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("header-search-bar"));
    setAttribute(Qt::WA_Hover);
    setAccessibleName(QStringLiteral("جست‌وجو"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kSearchHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(Theme::font(Theme::TextStyle::BodyMedium));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // With no hook set, a click does nothing.
        if (featureHooks().openBrowse)
            featureHooks().openBrowse(this, {});
    });
    // The key chip depends on the window's width and not on the field's, so the field may need a
    // repaint although its own size stays the same.
    new WindowWidthWatcher(this, [this] { update(); });
}

bool HeaderSearchBar::showsKeyChip() const
{
    return isWideWindow(this);
}

QSize HeaderSearchBar::sizeHint() const
{
    return {420, kSearchHeight};
}

QSize HeaderSearchBar::minimumSizeHint() const
{
    // Lets a layout narrow the field far below its preferred 420 pixels; the hint is elided to
    // what is left.
    return {120, kSearchHeight};
}

void HeaderSearchBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::white(underMouse() || showsKeyboardFocus(this) ? 0.2 : 0.1), 1));
    painter.setBrush(Theme::white(underMouse() ? 0.09 : 0.06));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int padding = 22;
    const int icon = 22;
    // From the reading start: the hint, the key chip, the search icon.
    QRectF iconBox(rtl ? padding : width() - padding - icon, (height() - icon) / 2.0, icon, icon);
    // `end` marks where the free space stops. The icon takes its place first, the chip then moves
    // `end` on by its own width and a gap of 12, and the hint gets the rest. In a field 420 wide
    // read from the left, the icon starts at 376 and `end` is 364, so without a chip the hint runs
    // from 22 to 364.
    qreal end = rtl ? iconBox.right() + 12 : iconBox.left() - 12;
    if (showsKeyChip()) {
        QFont chipFont = Theme::font(Theme::TextStyle::LabelSmall, QFont::Bold);
        const QString chip = QStringLiteral("Ctrl K");
        const qreal chipWidth = QFontMetrics(chipFont).horizontalAdvance(chip) + 16;
        QRectF chipBox(rtl ? end : end - chipWidth, (height() - 24) / 2.0, chipWidth, 24);
        painter.setPen(QPen(Theme::white(0.14), 1));
        painter.setBrush(Theme::white(0.06));
        painter.drawRoundedRect(chipBox, 7, 7);
        painter.setPen(Theme::color(Theme::kOnSurfaceMuted));
        painter.setFont(chipFont);
        // Keeps the Latin key name in its order under a right-to-left layout. The painter would
        // hold on to this direction, so it is set back before the hint is drawn.
        painter.setLayoutDirection(Qt::LeftToRight);
        painter.drawText(chipBox, Qt::AlignCenter, chip);
        end = rtl ? chipBox.right() + 12 : chipBox.left() - 12;
    }
    paintIcon(painter, AppIcon::Search, iconBox, Theme::color(Theme::kOnSurfaceMuted), rtl);
    const QRectF hintBox = rtl ? QRectF(end, 0, width() - padding - end, height())
                               : QRectF(padding, 0, end - padding, height());
    const QString hint = QStringLiteral("جست‌وجوی فیلم، سریال، بازیگر...");
    painter.setFont(font());
    painter.setLayoutDirection(layoutDirection());
    painter.setPen(Theme::color(Theme::kOnSurfaceMuted));
    // AlignLeading follows the painter's direction, so the hint begins at the reading start. In a
    // very narrow field the box can have a negative width, which is raised to 0 before eliding.
    painter.drawText(hintBox, Qt::AlignVCenter | Qt::AlignLeading,
                     QFontMetrics(font()).elidedText(hint, Qt::ElideRight, int(std::max<qreal>(0, hintBox.width()))));
    paintFocusRing(painter, this, box, box.height() / 2);
}

NotificationBellTarget::NotificationBellTarget(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("notification-bell-target"));
    setCursor(Qt::PointingHandCursor);
    // The keyboard reaches the bell's own button instead.
    setFocusPolicy(Qt::NoFocus);
    // An empty widget stands in when the hook is not set, so the calls on m_bell below and in
    // sizeHint have something to work on.
    m_bell = featureHooks().notificationBell ? featureHooks().notificationBell(this) : new QWidget(this);
    // The pointer passes through the bell and its children, so a press anywhere on it reaches this
    // button and opens the notifications.
    m_bell->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(m_bell->sizeHint());
    setAppTooltip(this, QStringLiteral("اعلان‌ها"));
    connect(this, &QAbstractButton::clicked, this, [this] { openNotifications(this); });
}

QSize NotificationBellTarget::sizeHint() const
{
    return m_bell->sizeHint();
}

// Returns the text of the first entry among url, image and avatar that is not null, in that order.
// An avatar that is not an object, a plain string for instance, counts as no picture.
QString avatarUrl(const Json &user)
{
    const Json &avatar = jsonAt(user, "avatar");
    if (!avatar.is_object())
        return {};
    for (const char *key : {"url", "image", "avatar"}) {
        const Json &value = jsonAt(avatar, key);
        if (!value.is_null())
            return jsonText(value);
    }
    return {};
}

Json DesktopAccountAction::userMap(const Resource &user)
{
    // The fields may stand in a nested "user" object or directly at the top; both shapes come out
    // as the same flat map.
    const Json &nested = jsonAt(user.json(), "user");
    return nested.is_object() ? nested : user.json();
}

DesktopAccountAction::DesktopAccountAction(std::optional<Resource> user, bool compact, std::function<void()> action,
                                           QWidget *parent)
    : QAbstractButton(parent), m_user(std::move(user)), m_compact(compact)
{
    setObjectName(QStringLiteral("desktop-account-action"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // An empty action is allowed here and makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [action] {
        if (action)
            action();
    });
    if (!m_user) {
        setText(kSignUpSignIn);
        setAccessibleName(kSignUpSignIn);
        setFont(Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold));
        setFixedHeight(44);
        // Signed out, the button is a plain text painted in paintEvent. It gets no layout, no
        // children and no maximum width, and m_name and m_avatar stay empty.
        return;
    }
    const Json map = userMap(*m_user);
    m_name = fieldText(map, "name");
    // The email stands in for a missing name. When both are empty, the label and the accessible
    // name fall back to fixed words.
    if (m_name.isEmpty())
        m_name = fieldText(map, "email");
    m_avatar = ::avatarUrl(map);
    setAccessibleName(QStringLiteral("پروفایل ") + (m_name.isEmpty() ? QStringLiteral("کاربر") : m_name));
    // arrange sets the same two limits when the window's width changes, so a new value has to go
    // into both places.
    setMaximumWidth(compact ? 170 : 220);
    setFixedHeight(kAccountHeight);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 16, 4);
    row->setSpacing(10);
    if (!m_avatar.isEmpty()) {
        auto *image = new AppNetworkImage;
        image->setObjectName(QStringLiteral("account-avatar"));
        image->setFixedSize(kAvatar, kAvatar);
        image->setLayoutSize(kAvatar, kAvatar);
        image->setCacheSize(84, 84);
        image->setSingleDimension(false);
        image->setCornerRadius(kAvatar / 2.0);
        image->setPlaceholderColor(QColor(0x1E, 0x29, 0x3B));
        image->setUrl(m_avatar);
        // A press on the picture goes through to the button beneath it.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(image);
    } else {
        auto *icon = new IconView(AppIcon::Person, kAvatar, Theme::color(Theme::kOnSurface));
        icon->setObjectName(QStringLiteral("account-icon"));
        row->addWidget(icon);
    }
    auto *label = new ElidedLabel(m_name.isEmpty() ? QStringLiteral("پروفایل من") : m_name);
    label->setObjectName(QStringLiteral("account-name"));
    label->setTextFont(Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold));
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(label, 1);
}

QSize DesktopAccountAction::sizeHint() const
{
    if (!m_user)
        return {QFontMetrics(font()).horizontalAdvance(text()) + 44, 44};
    const int name = QFontMetrics(Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold))
                         .horizontalAdvance(m_name.isEmpty() ? QStringLiteral("پروفایل من") : m_name);
    // Adds up the row: a margin of 4, the avatar of 42, a spacing of 10, the name, a margin of 16
    // and 2 to spare. A name 60 wide gives 134; one 200 wide would give 274 and is held to 220, or
    // to 170 when compact.
    return {std::min(maximumWidth(), 4 + kAvatar + 10 + name + 16 + 2), kAccountHeight};
}

void DesktopAccountAction::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    if (!m_user) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(filledButtonGradient(box));
        painter.drawRoundedRect(box, radius, radius);
        if (underMouse() || isDown()) {
            // Hover and press lay a translucent white over the gradient, stronger while the button
            // is down.
            painter.setBrush(Theme::white(isDown() ? 0.18 : 0.1));
            painter.drawRoundedRect(box, radius, radius);
        }
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(box, Qt::AlignCenter, text());
        paintFocusRing(painter, this, box, radius);
        return;
    }
    // With a user only the pill behind the row is painted here. The avatar or icon and the name
    // are child widgets, which Qt draws afterwards, over it.
    painter.setPen(QPen(Theme::white(underMouse() ? 0.2 : 0.12), 1));
    painter.setBrush(Theme::white(underMouse() ? 0.1 : 0.06));
    painter.drawRoundedRect(box, radius, radius);
    paintFocusRing(painter, this, box, radius);
}

DesktopWebsiteTopBar::DesktopWebsiteTopBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("desktop-website-top-bar"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 8);
    m_box = new TopBarBox;
    outer->addWidget(m_box);

    m_row = new QHBoxLayout(m_box);
    m_row->setContentsMargins(26, 0, 26, 0);
    m_row->setSpacing(0);
    m_link = new DesktopNavItem(QStringLiteral("مینی سریال"), [this] {
        BrowseFilters filters;
        filters.initialType = QStringLiteral("mini_series");
        if (featureHooks().openBrowse)
            featureHooks().openBrowse(this, filters);
    });
    m_link->setObjectName(QStringLiteral("mini-series-link"));
    m_search = new HeaderSearchBar;
    m_bell = new NotificationBellTarget;
    m_accountSlot = new QWidget;
    auto *slot = new QHBoxLayout(m_accountSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    // The spacers have no width until arrange sets it. The layout owns them once they are added,
    // and m_gaps only points to them.
    for (int i = 0; i < 3; ++i)
        m_gaps[i] = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_row->addWidget(m_link);
    m_row->addSpacerItem(m_gaps[0]);
    m_row->addWidget(m_search, 1);
    m_row->addSpacerItem(m_gaps[1]);
    m_row->addWidget(m_bell);
    m_row->addSpacerItem(m_gaps[2]);
    m_row->addWidget(m_accountSlot);
    // Has to run before refreshUser, which builds the account button from the m_compact set here.
    arrange();
    new WindowWidthWatcher(this, [this] { arrange(); });
    refreshUser();
}

DesktopWebsiteTopBar::~DesktopWebsiteTopBar() = default;

QCoro::Task<std::optional<Resource>> DesktopWebsiteTopBar::loadUser()
{
    // Without a token no request is made, and the cached user is not asked for either, so the bar
    // stays signed out.
    if (!api().hasNonEmptyToken())
        co_return std::nullopt;
    try {
        Resource user = co_await api().me();
        co_return user;
    } catch (...) {
        // Falls back to the cached user below.
    }
    // A request that fails for whatever reason ends here. The wait stands after the handler
    // because C++ does not allow co_await inside a catch block.
    co_return co_await api().cachedMe();
}

void DesktopWebsiteTopBar::refreshUser()
{
    // Marks this load as the newest. If load 1 is still waiting when a login starts load 2, its
    // late answer finds 2 in m_userGeneration and is dropped.
    const quint64 generation = ++m_userGeneration;
    m_user = SharedFuture<std::optional<Resource>>(loadUser());
    // Cleared before showAccount, so a user from an earlier load is not shown while the new one is
    // awaited.
    m_loadedUser.reset();
    showAccount();
    spawn(followUser(QPointer<DesktopWebsiteTopBar>(this), m_user, generation));
}

QCoro::Task<> DesktopWebsiteTopBar::followUser(QPointer<DesktopWebsiteTopBar> self,
                                               SharedFuture<std::optional<Resource>> user, quint64 generation)
{
    std::optional<Resource> loaded = co_await user;
    // The bar can be deleted during the wait, for instance when the window narrows and AppTopBar
    // swaps it. So the guarded pointer is tested before a member is touched, and the generation
    // after it.
    if (!self || self->m_userGeneration != generation)
        co_return;
    self->m_loadedUser = std::move(loaded);
    self->showAccount();
}

void DesktopWebsiteTopBar::showAccount()
{
    // Until the user has loaded (and when there is none) the sign-up and sign-in button shows.
    auto *action = new DesktopAccountAction(m_loadedUser, m_compact, [self = QPointer<DesktopWebsiteTopBar>(this)] {
        // The same action serves the signed-out button and the account button; the constructor of
        // either gets it.
        if (!self || !featureHooks().openLogin)
            return;
        // The callback loads the user anew. It tests the guarded pointer once more, since the bar
        // may be gone by the time it is called.
        spawn(featureHooks().openLogin(self, [self] {
            if (self)
                self->refreshUser();
        }, false));
    });
    // The button takes its user only in its constructor, so a changed user needs a new button.
    // Deleting the old one also removes it from the slot's layout.
    delete m_account;
    m_account = action;
    m_accountSlot->layout()->addWidget(action);
}

void DesktopWebsiteTopBar::arrange()
{
    m_compact = windowWidth(this) < kTopBarCompactBelow;
    m_link->setVisible(!m_compact);
    // m_compact picks the row: false is 0, the wide gaps, and true is 1, the narrower ones.
    const int spaces[2][3] = {{32, 18, 12}, {18, 12, 8}};
    for (int i = 0; i < 3; ++i)
        m_gaps[i]->changeSize(spaces[m_compact][i], 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Changing a spacer's size does not tell the layout, so without this the old gaps would stay
    // until something else made it lay out again.
    m_row->invalidate();
    // In the constructor's call there is no account button yet, and the signed-out one keeps its
    // width unlimited, so only a button with a user is given a limit.
    if (m_account && m_account->hasUser())
        m_account->setMaximumWidth(m_compact ? 170 : 220);
}

QList<int> DesktopWebsiteTopBar::gaps() const
{
    // Read back from the spacers themselves, so this gives the widths in force: 32, 18 and 12 in
    // the roomier arrangement.
    return {m_gaps[0]->sizeHint().width(), m_gaps[1]->sizeHint().width(), m_gaps[2]->sizeHint().width()};
}
