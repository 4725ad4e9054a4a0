#include "data/api_client.h"
#include "data/api_client_internal.h"
#include "features/collections/add_to_collection_sheet.h"
#include "features/collections/collection_detail_screen.h"
#include "features/collections/open_add_to_collection.h"
#include "features/detail/comment_controls.h"
#include "features/detail/comment_rating_sheet.h"
#include "features/detail/comments_section.h"
#include "features/detail/download_links_section.h"
#include "features/detail/post_detail_quick_meta.h"
#include "features/detail/post_detail_tabs.h"
#include "features/special_experience/harry_potter/harry_potter_experience.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_experience.h"
#include "features/special_experience/interstellar/interstellar_experience.h"
#include "features/special_experience/money_heist/money_heist_experience.h"
#include "features/special_experience/rick_and_morty/rick_morty_world.h"
#include "features/special_experience/silo/silo_experience.h"
#include "platform/reduced_motion.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/draggable_sheet.h"
#include "shared/experience_scopes.h"
#include "shared/icons.h"
#include "shared/layout.h"
#include "shared/overlays.h"
#include "shared/resource_tile.h"

#include "manual_animation_clock.h"
#include "test_main.h"
#include "test_server.h"
#include "themed_scope.h"
#include "wait.h"

#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

using testsupport::waitTask;
using testsupport::waitUntil;
using Button = AppTheme::ButtonStyle;
using Chip = AppTheme::ChipStyle;
constexpr qreal kPill = AppTheme::Shape::kFullyRounded;

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

QColor argb(QRgb value, qreal alpha)
{
    return Theme::withAlpha(QColor::fromRgba(value), alpha);
}

// The colour scheme and text colours a theme's table sets; a role left invalid is one the row does
// not check.
struct Scheme {
    QColor primary, onPrimary, secondary, tertiary, error, surface, onSurface, onSurfaceMuted, body;
};

// The roles the looks' tables give: the scheme's main colours and the body text.
Scheme tableScheme(const QColor &primary, const QColor &onPrimary, const QColor &secondary, const QColor &surface,
                   const QColor &onSurface, const QColor &body)
{
    return {primary, onPrimary, secondary, QColor(), QColor(), surface, onSurface, QColor(), body};
}

Scheme schemeOf(const AppTheme &theme)
{
    return {theme.primary, theme.onPrimary, theme.secondary, theme.tertiary, theme.error, theme.surface, theme.onSurface,
            theme.onSurfaceMuted, theme.bodyText};
}

// Compares the roles `expected` gives, stopping at the first that differs; the caller returns when
// the test failed.
void compareScheme(const Scheme &actual, const Scheme &expected)
{
    const std::pair<const char *, QColor Scheme::*> roles[] = {
        {"primary", &Scheme::primary},       {"on primary", &Scheme::onPrimary},
        {"secondary", &Scheme::secondary},   {"tertiary", &Scheme::tertiary},
        {"error", &Scheme::error},           {"surface", &Scheme::surface},
        {"on surface", &Scheme::onSurface},  {"on surface muted", &Scheme::onSurfaceMuted},
        {"body text", &Scheme::body}};
    for (const auto &[role, colour] : roles) {
        const QColor &want = expected.*colour, &got = actual.*colour;
        if (want.isValid() && got != want) {
            QTest::qFail(qPrintable(QStringLiteral("%1: %2, expected %3")
                                        .arg(QLatin1String(role), got.name(QColor::HexArgb), want.name(QColor::HexArgb))),
                         __FILE__, __LINE__);
            return;
        }
    }
}

// What one experience's theme gives the page, and what the page's controls draw under it.
struct Look {
    QColor outline, page, canvas, divider, icon, display;
    std::optional<Scheme> scheme;   // checked where the row gives it
    Button filled, outlined;
    Chip chip;
    Chip genreChip;   // the metadata's genre chips: the look's own where it has them, else the theme's
    QColor tab;       // the selected tab's accent
    std::optional<QColor> pill;   // the accent an information pill borrows, if any
    Button outlinedPill;   // the comments' outlined pills and reaction buttons
    AppTheme::InputStyle field;   // the comment and reply fields
    QColor accent;         // the primary colour: the comments' sign-in ring, the download prompt's first line
    QColor markFill;       // the sign-in mark's inner disc
    QColor promptAccent;   // the colour the download prompt's ground runs to
    QColor sortField;      // the collection's sort field
    QColor menu;           // the ground of its open list
    // The download prompt's glass panel: the skin it wears, and its box where none takes its place.
    PanelSkin promptSkin = PanelSkin::Plain;
    QColor promptFill = argb(0xCC202A3E);
};

const AppTheme::InputStyle kPlainField{Theme::white(0.06), Theme::white(0.16), argb(Theme::kPrimary), 14, 1};

// The controls a theme's table reaches without naming them: in its primary colour, on its surface.
void primaryControls(Look &look, const QColor &primary, const QColor &surface)
{
    look.outlinedPill = look.outlined;
    look.field = kPlainField;
    look.field.focusedBorder = look.accent = look.markFill = primary;
    look.promptAccent = argb(Theme::kTertiary);
    look.sortField = surface;
    look.menu = argb(Theme::kSurface);
}

const Chip kPlainChip{Theme::white(0.10), Theme::white(0.18), Theme::white(0.28), {18, 1}};

// A detail look's own genre chips: pressed, their fill deepens.
Chip ownChips(const QColor &fill, const QColor &border, qreal radius)
{
    return {fill, Theme::withAlpha(fill, std::min(1.0, fill.alphaF() * 1.8)), border, {radius, 1}};
}

// The metadata's genre chips where a look names none: the plain chips, deepening as the looks' own.
const Chip kPlainGenreChip = ownChips(Theme::white(0.10), Theme::white(0.28), 18);

Look plainLook()
{
    Look look;
    look.outline = Theme::white(0.09);
    look.page = argb(Theme::kBackground);
    look.canvas = argb(Theme::kSurface);
    look.divider = Theme::white(0.14);
    look.icon = argb(Theme::kOnSurface);
    look.display = argb(Theme::kOnSurface);
    look.scheme = tableScheme(argb(Theme::kPrimary), argb(Theme::kOnPrimary), argb(Theme::kSecondary), argb(Theme::kSurface),
                           argb(Theme::kOnSurface), argb(Theme::kOnSurface));
    look.filled = {argb(Theme::kPrimary), argb(Theme::kTertiary), Qt::white, Qt::transparent, {kPill, 0}};
    look.outlined = {Qt::transparent, Qt::transparent, argb(Theme::kPrimary), Qt::transparent, {kPill, 0}};
    look.chip = kPlainChip;
    look.genreChip = kPlainGenreChip;
    look.tab = argb(0xFF4DA6FF);
    primaryControls(look, argb(Theme::kPrimary), argb(Theme::kSurface));
    // The application's own pill: the label in the on-surface colour within a faint white edge.
    look.outlinedPill = {Qt::transparent, Qt::transparent, argb(Theme::kOnSurface), Theme::white(0.22), {kPill, 1}};
    return look;
}

Button solid(const QColor &fill, const QColor &foreground, const QColor &outline, qreal radius, qreal width)
{
    return {fill, fill, foreground, outline, {radius, width}};
}

Button outlinedIn(const QColor &foreground, const QColor &outline, qreal radius)
{
    return {Qt::transparent, Qt::transparent, foreground, outline, {radius, 1}};
}

Look worldLook(QRgb base, QRgb accent)
{
    Look look = plainLook();
    look.scheme.reset();
    look.outline = argb(accent, 0.48);
    look.page = look.canvas = argb(base);
    look.divider = argb(accent, 0.2);
    look.icon = argb(accent);
    look.filled = solid(argb(accent), argb(0xFF07100D), Qt::transparent, 16, 0);
    look.outlined = outlinedIn(argb(accent), argb(accent, 0.72), 16);
    look.chip = {argb(base, 0.82), argb(accent, 0.24), argb(accent, 0.36), {14, 1}};
    // The world's theme changes neither the metadata's genre chips nor the tabs.
    look.genreChip = kPlainGenreChip;
    look.tab = argb(0xFF4DA6FF);
    primaryControls(look, argb(accent), argb(base, 0.94));
    look.promptSkin = PanelSkin::RickMortyPortal;
    return look;
}

Look houseLook(QRgb accent, QRgb deep, QRgb onAccent, QRgb surface, QRgb background)
{
    Look look = plainLook();
    const QColor parchment = argb(0xFFF5E7C6);
    look.scheme = tableScheme(argb(accent), argb(onAccent), argb(deep), argb(surface), parchment, parchment);
    look.outline = argb(accent, 0.52);
    look.page = argb(background);
    look.canvas = argb(surface);
    look.divider = argb(accent, 0.22);
    look.icon = argb(accent);
    look.display = argb(0xFFFFE7A1);
    // The filled button in the house's accent alone, labelled in its on-accent; the outlined one is
    // the application's own, in the house's primary colour.
    look.filled = {argb(accent), argb(accent), argb(onAccent), Qt::transparent, {kPill, 0}};
    look.outlined.foreground = argb(accent);
    look.tab = argb(accent);
    look.pill = argb(accent);
    look.outlinedPill.foreground = parchment;
    look.field.focusedBorder = look.accent = argb(accent);
    look.markFill = argb(surface, 0.92);
    look.promptAccent = argb(deep);
    look.sortField = argb(surface);
    look.menu = argb(0xFF21131F);
    look.promptFill = argb(deep, 0.32);
    return look;
}

// The colour a pixel shows where `color` lies over black.
QColor overBlack(const QColor &color)
{
    const qreal a = color.alphaF();
    return QColor::fromRgbF(color.redF() * a, color.greenF() * a, color.blueF() * a);
}

// The colour `top` shows over the opaque `below`.
QColor over(const QColor &top, const QColor &below)
{
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

QColor pixelOverBlack(QWidget *widget, QPoint at)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixelColor(at);
}

bool nearWithin(const QColor &a, const QColor &b, int fuzz)
{
    return std::abs(a.red() - b.red()) <= fuzz && std::abs(a.green() - b.green()) <= fuzz && std::abs(a.blue() - b.blue()) <= fuzz;
}

bool near(const QColor &a, const QColor &b)
{
    return nearWithin(a, b, 3);
}

// The contrast ratio of two opaque colours, as the accessibility guidelines reckon it.
qreal contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto linear = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const qreal x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

QColor halfway(const QColor &a, const QColor &b)
{
    return QColor::fromRgbF((a.redF() + b.redF()) / 2, (a.greenF() + b.greenF()) / 2, (a.blueF() + b.blueF()) / 2);
}

// The controls a page shows, under one experience.
struct Controls {
    QWidget *holder;
    AccentButton *filled;
    AccentButton *outlined;
    DetailGenreChip *chip;
    Divider *divider;
    IconButton *icon;
    InfoPill *pill;
    PostDetailTabs *tabs;
    SectionHeader *header;
    PageIntroPanel *intro;
    OutlinedPillButton *outlinedPill;
    CommentReactionButton *reaction;
    CommentTextField *field;
    CommentAuthPrompt *commentPrompt;
    DownloadAuthPrompt *downloadPrompt;
    CollectionSortDropdown *sort;
    SpoilerCheckBox *spoiler;

    TabButton *selectedTab() const
    {
        for (TabButton *button : tabs->buttons()) {
            if (button->isSelectedTab())
                return button;
        }
        return nullptr;
    }
};

// Made once `holder` stands under its experience: the metadata's chips and the tabs settle their look
// as they are made.
Controls controls(QWidget *holder)
{
    Controls made;
    made.holder = holder;
    made.holder->resize(800, 920);
    made.filled = new AccentButton(QString(), std::nullopt, AccentButton::Kind::Filled, made.holder);
    made.filled->setGeometry(300, 10, 120, 40);
    made.outlined = new AccentButton(QString(), std::nullopt, AccentButton::Kind::Text, made.holder);
    made.outlined->setGeometry(300, 60, 120, 40);
    made.chip = new DetailGenreChip(QString(), [] {}, made.holder);
    made.chip->setGeometry(300, 110, 80, 34);
    made.divider = new Divider(std::nullopt, made.holder);
    made.divider->setGeometry(300, 160, 200, 1);
    made.icon = new IconButton(AppIcon::Search, QStringLiteral("جست‌وجو"), made.holder);
    made.icon->move(300, 170);
    made.pill = new InfoPill(AppIcon::AutoAwesome, QStringLiteral("ویژه"), std::nullopt, made.holder);
    made.pill->move(400, 170);
    made.tabs = new PostDetailTabs(Resource::fromJson(Json{{"id", 5}, {"slug", "p"}}), nullptr, made.holder);
    made.tabs->setGeometry(0, 220, 600, 180);
    made.header = new SectionHeader(QStringLiteral("دیدگاه‌ها"), made.holder);
    made.header->setGeometry(0, 0, 280, 48);
    made.intro = new PageIntroPanel(QStringLiteral("مجموعه"), QStringLiteral("متن"), QStringLiteral("ویژه"), made.holder);
    made.intro->setGeometry(0, 50, 280, 160);
    made.outlinedPill = new OutlinedPillButton(QStringLiteral("پاسخ"), AppIcon::FormatQuote, made.holder);
    made.outlinedPill->setGeometry(600, 10, 120, 36);
    made.reaction = new CommentReactionButton(AppIcon::ThumbUpOutline, 3, false, made.holder);
    made.reaction->setGeometry(600, 60, 80, 36);
    made.field = new CommentTextField(QStringLiteral("دیدگاه شما"), AppIcon::Comment, made.holder);
    made.field->setGeometry(600, 110, 200, 90);
    made.commentPrompt = new CommentAuthPrompt({}, {}, made.holder);
    made.commentPrompt->setGeometry(0, 400, 800, 220);
    made.downloadPrompt = new DownloadAuthPrompt([] {}, [] {}, made.holder);
    made.downloadPrompt->setGeometry(0, 620, 800, 300);
    made.sort = new CollectionSortDropdown(2, made.holder);
    made.sort->setGeometry(600, 220, 200, 44);
    made.spoiler = new SpoilerCheckBox(QStringLiteral("این دیدگاه حاوی اسپویل است"), made.holder);
    made.spoiler->setGeometry(600, 280, 200, 30);
    return made;
}

// A Rick and Morty world's scheme; the roles its table leaves alone stay the application's.
Scheme worldScheme(QRgb base, QRgb accent, QRgb secondary)
{
    Scheme scheme = schemeOf(AppTheme::plain());
    scheme.primary = argb(accent);
    scheme.onPrimary = argb(0xFF07100D);
    scheme.secondary = argb(secondary);
    scheme.surface = argb(base, 0.94);
    scheme.onSurface = Qt::white;
    return scheme;
}

} // namespace

Q_DECLARE_METATYPE(Look)
Q_DECLARE_METATYPE(Button)
Q_DECLARE_METATYPE(Scheme)

class ThemeLooksTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { reducedMotion().setPrefersReducedMotion(true); }
    void cleanup() { reducedMotion().setPrefersReducedMotion(false); }

    void controlsReadTheAppliedTheme_data();
    void controlsReadTheAppliedTheme();
    void overlaysWearTheThemeTheyOpenFrom_data();
    void overlaysWearTheThemeTheyOpenFrom();
    void spoilerBoxStandsOutOnItsPanel_data();
    void spoilerBoxStandsOutOnItsPanel();
    void addToCollectionSheetWearsTheTheme_data();
    void addToCollectionSheetWearsTheTheme();
    void houseFilledButtonsAreReadable_data();
    void houseFilledButtonsAreReadable();
    void schemeHoldsTheTable_data();
    void schemeHoldsTheTable();
    void shapesStepAtTheMidpoint();
};

void ThemeLooksTest::controlsReadTheAppliedTheme_data()
{
    QTest::addColumn<QString>("experience");
    QTest::addColumn<Look>("expected");

    QTest::newRow("plain page") << "plain" << plainLook();
    {
        // The lab keeps the application's colour scheme; its theme colours only the chips and the tabs.
        Look look = plainLook();
        look.scheme.reset();
        look.genreChip = ownChips(argb(0xFF24452A, 0.86), argb(0xFFD5F08A, 0.38), 18);
        look.tab = argb(0xFFD5F08A);
        look.promptFill = argb(0xFF102719, 0.86);
        QTest::newRow("breaking bad keeps the application's theme") << "breaking bad" << look;
    }
    {
        Look look = plainLook();
        look.scheme.reset();
        QTest::newRow("stranger things keeps the application's theme") << "stranger things" << look;
    }
    QTest::newRow("froopyland") << "froopyland" << worldLook(0xFF160D21, 0xFFFF86D7);
    QTest::newRow("microverse") << "microverse" << worldLook(0xFF06111D, 0xFF57CFFF);
    {
        Look look;
        const QColor red = argb(0xFFB1121B), steel = argb(0xFF788087);
        look.outline = Theme::withAlpha(steel, 0.56);
        look.page = argb(0xFF070707);
        look.canvas = argb(0xFF11100F);
        look.divider = Theme::withAlpha(red, 0.24);
        look.icon = argb(0xFFFFD991);
        look.display = argb(0xFFF4EFE8);
        look.scheme = tableScheme(red, Qt::white, argb(0xFFD8AA56), argb(0xFF11100F), argb(0xFFF4EFE8), argb(0xFFF4EFE8));
        look.filled = solid(red, Qt::white, Theme::withAlpha(red, 0.62), 8, 1);
        look.outlined = outlinedIn(argb(0xFFFFD991), Theme::withAlpha(steel, 0.72), 8);
        look.chip = {argb(0xFF191716), Theme::withAlpha(red, 0.34), Theme::withAlpha(steel, 0.40), {6, 1}};
        // The vault's theme leaves the metadata's genre chips plain.
        look.genreChip = kPlainGenreChip;
        look.tab = argb(0xFFE23A42);
        primaryControls(look, red, argb(0xFF11100F));
        look.promptSkin = PanelSkin::MoneyHeistVault;
        QTest::newRow("money heist") << "money heist" << look;
    }
    {
        Look look;
        look.outline = argb(0xFF74879A, 0.52);
        look.page = argb(0xFF03070C);
        look.canvas = argb(0xFF09131F);
        look.divider = argb(0xFF74879A, 0.24);
        look.icon = argb(0xFFFFD79B);
        look.display = argb(0xFFF1EEE7);
        look.scheme = tableScheme(argb(0xFFD9A35F), argb(0xFF171109), argb(0xFF74879A), argb(0xFF09131F), argb(0xFFF1EEE7), argb(0xFFF1EEE7));
        look.filled = solid(argb(0xFFD9A35F), argb(0xFF171109), argb(0xFFD9A35F, 0.48), 10, 1);
        look.outlined = outlinedIn(argb(0xFFFFD79B), argb(0xFF74879A, 0.68), 10);
        look.chip = {argb(0xFF101B27), argb(0xFFD9A35F, 0.24), argb(0xFF74879A, 0.44), {8, 1}};
        look.genreChip = ownChips(argb(0xE6111D28), argb(0xFF74879A, 0.62), 8);
        look.tab = argb(0xFFD9A35F);
        look.pill = argb(0xFFFFD79B);
        primaryControls(look, argb(0xFFD9A35F), argb(0xFF09131F));
        look.promptSkin = PanelSkin::InterstellarGlass;
        QTest::newRow("interstellar") << "interstellar" << look;
    }
    {
        Look look;
        look.outline = argb(0xFFAA7137, 0.52);
        look.page = argb(0xFF090707);
        look.canvas = argb(0xFF120D0C);
        look.divider = argb(0xFFAA7137, 0.24);
        look.icon = argb(0xFFE0B66A);
        look.display = argb(0xFFE0B66A);
        look.scheme = tableScheme(argb(0xFFAA7137), argb(0xFF090707), argb(0xFFA93439), argb(0xFF16100F), argb(0xFFF2E4CF), argb(0xFFEADCC8));
        look.filled = solid(argb(0xFF71191F), argb(0xFFFFE5BD), argb(0xFFAA7137, 0.62), 7, 1);
        look.outlined = outlinedIn(argb(0xFFE0B66A), argb(0xFFAA7137, 0.72), 7);
        look.chip = {argb(0xFF211311), argb(0xFF71191F, 0.72), argb(0xFFAA7137, 0.48), {5, 1}};
        look.genreChip = ownChips(argb(0xFF2A1110, 0.94), argb(0xFFAA7137, 0.62), 5);
        look.tab = argb(0xFFE0B66A);
        look.pill = argb(0xFFE0B66A);
        primaryControls(look, argb(0xFFAA7137), argb(0xFF16100F));
        look.promptSkin = PanelSkin::DragonForged;
        QTest::newRow("house of the dragon") << "house of the dragon" << look;
    }
    {
        Look look;
        look.outline = argb(0xFFE3A63A, 0.46);
        look.page = argb(0xFF080A09);
        look.canvas = argb(0xFF151815);
        look.divider = argb(0xFFE3A63A, 0.22);
        look.icon = argb(0xFFFFD47B);
        look.display = argb(0xFFFFD47B);
        look.filled = solid(argb(0xFFE3A63A), argb(0xFF080A09), Qt::transparent, 8, 0);
        look.outlined = outlinedIn(argb(0xFFFFD47B), argb(0xFFE3A63A, 0.68), 8);
        look.chip = {argb(0xFF232721), argb(0xFFE3A63A, 0.26), argb(0xFFE3A63A, 0.42), {6, 1}};
        look.genreChip = ownChips(argb(0xFF282B26), argb(0xFF867858), 5);
        look.tab = argb(0xFFE3A63A);
        look.pill = argb(0xFFFFD47B);
        primaryControls(look, argb(0xFFE3A63A), argb(0xFF171A18));
        // The one table that names input fields: the sort field takes their fill too.
        look.field = {argb(0xFF171A18, 0.88), Theme::white(0.16), argb(0xFFE3A63A), 8, 1.5};
        look.sortField = argb(0xFF171A18, 0.88);
        look.promptAccent = argb(0xFFE3A63A);
        look.promptSkin = PanelSkin::SiloSteel;
        QTest::newRow("silo") << "silo" << look;
    }
    QTest::newRow("gryffindor") << "gryffindor" << houseLook(0xFFFFD36A, 0xFF8B1E2D, 0xFF2B0B0E, 0xFF291016, 0xFF16080C);
    QTest::newRow("hufflepuff") << "hufflepuff" << houseLook(0xFFFFE79A, 0xFFD5A62E, 0xFF171000, 0xFF282009, 0xFF171306);
    QTest::newRow("slytherin") << "slytherin" << houseLook(0xFFD8E1E8, 0xFF176B4D, 0xFF07130F, 0xFF0B261C, 0xFF061510);
}

void ThemeLooksTest::controlsReadTheAppliedTheme()
{
    QFETCH(QString, experience);
    QFETCH(Look, expected);
    auto *holder = new QWidget;
    const std::unique_ptr<QWidget> window = testsupport::underTheme(experience, holder);
    const Controls page = controls(holder);
    window->resize(800, 920);
    window->show();
    QCoreApplication::processEvents();

    // The theme value holds the settings of the experience's table.
    const AppTheme theme = AppTheme::of(page.holder);
    QCOMPARE(theme.outline, expected.outline);
    QCOMPARE(theme.background, expected.page);
    QCOMPARE(theme.canvas, expected.canvas);
    QCOMPARE(theme.displayText, expected.display);
    QCOMPARE(theme.chip, expected.chip);
    if (expected.scheme) {
        compareScheme(schemeOf(theme), *expected.scheme);
        if (QTest::currentTestFailed())
            return;
    }

    // The controls draw it.
    QCOMPARE(page.filled->style(), expected.filled);
    QVERIFY2(near(page.filled->grab().toImage().pixelColor(60, 20), halfway(expected.filled.fill, expected.filled.fillEnd)),
             "the filled button's face");
    QCOMPARE(page.outlined->style(), expected.outlined);
    QCOMPARE(page.chip->chipStyle(), expected.genreChip);
    QVERIFY2(near(pixelOverBlack(page.chip, {40, 17}), overBlack(expected.genreChip.fill)), "the chip's face");
    QCOMPARE(page.divider->color(), expected.divider);
    QVERIFY2(near(pixelOverBlack(page.divider, {100, 0}), overBlack(expected.divider)), "the divider's line");
    QCOMPARE(page.icon->iconColor(), expected.icon);
    QCOMPARE(page.pill->accentColor(), expected.pill);
    QVERIFY(page.selectedTab());
    QCOMPARE(page.selectedTab()->look().accent, expected.tab);
    // A section title in the body text, an intro's headline in the display text.
    const auto *sectionTitle = page.header->findChild<const ElidedLabel *>(QStringLiteral("section-title"));
    QVERIFY(sectionTitle);
    QCOMPARE(sectionTitle->effectiveColor(), expected.scheme ? expected.scheme->body : theme.bodyText);
    const auto *headline = page.intro->findChild<const ElidedLabel *>(QStringLiteral("intro-title"));
    QVERIFY(headline);
    QCOMPARE(headline->effectiveColor(), expected.display);

    // The comments' outlined pills and reaction buttons are the theme's outlined buttons.
    QCOMPARE(page.outlinedPill->style(), expected.outlinedPill);
    QCOMPARE(page.reaction->style(), expected.outlinedPill);
    QVERIFY2(nearWithin(pixelOverBlack(page.outlinedPill, {0, 18}), overBlack(expected.outlinedPill.outline), 8),
             "the pill's edge");
    // The comment field, the theme's text field.
    QCOMPARE(page.field->fieldStyle(), expected.field);
    QVERIFY2(near(pixelOverBlack(page.field, {20, page.field->height() - 12}), overBlack(expected.field.fill)),
             "the field's ground");
    // The comments' sign-in mark: its ring in the primary colour around its inner disc.
    QCOMPARE(page.commentPrompt->markRing(), expected.accent);
    QCOMPARE(page.commentPrompt->markFill(), expected.markFill);
    auto *mark = page.commentPrompt->findChild<QWidget *>(QStringLiteral("comment-auth-mark"));
    QVERIFY(mark);
    QVERIFY2(near(pixelOverBlack(mark, {int(mark->width() * 0.05), mark->height() / 2}), overBlack(expected.accent)),
             "the mark's ring");
    // The download prompt's first line in the primary colour, its ground running to its accent.
    QCOMPARE(page.downloadPrompt->kickerColor(), expected.accent);
    QCOMPARE(page.downloadPrompt->promptAccent(), expected.promptAccent);
    // The collection's sort field on the theme's field, its list on the theme's menu ground.
    QCOMPARE(page.sort->fieldColor(), expected.sortField);
    QCOMPARE(page.sort->popupColor(), expected.menu);
    QCOMPARE(page.sort->iconColor(), theme.onSurfaceMuted);
    // The spoiler box on the same field, edged in the theme's outline; checked, filled with the
    // primary colour and ticked in the colour on it.
    QCOMPARE(page.spoiler->boxFill(), expected.sortField);
    QCOMPARE(page.spoiler->boxBorder(), expected.outline);
    QCOMPARE(page.spoiler->palette().color(QPalette::WindowText), expected.scheme ? expected.scheme->body : theme.bodyText);
    const QRectF box = page.spoiler->boxRect();
    const QPoint edge(qRound(box.left()) + 1, qRound(box.center().y()));
    QVERIFY2(nearWithin(pixelOverBlack(page.spoiler, edge), over(expected.outline, overBlack(expected.sortField)), 8),
             "the spoiler box's edge");
    page.spoiler->setChecked(true);
    QCOMPARE(page.spoiler->boxFill(), expected.accent);
    QCOMPARE(page.spoiler->boxBorder(), expected.accent);
    QCOMPARE(page.spoiler->tickColor(), theme.onPrimary);
    const QPoint ground(qRound(box.left() + box.width() * 0.75), qRound(box.top() + box.height() * 0.75));
    QVERIFY2(near(pixelOverBlack(page.spoiler, ground), overBlack(expected.accent)), "the checked box's ground");
    const QPoint tick(qRound(box.left() + box.width() * 0.42), qRound(box.top() + box.height() * 0.72) - 1);
    QVERIFY2(nearWithin(pixelOverBlack(page.spoiler, tick), overBlack(theme.onPrimary), 40), "the tick");
    // The download prompt stands on the glass panel the other panels are, in this theme's skin.
    GlassPanel *promptPanel = page.downloadPrompt->panel();
    QCOMPARE(promptPanel->skin(), expected.promptSkin);
    // Its corners as a glass panel's under the skin: the steel, vault and forged ones cap them at 9,
    // the orbital glass at 14.
    const qreal radius = expected.promptSkin == PanelSkin::Plain || expected.promptSkin == PanelSkin::RickMortyPortal ? 34
        : expected.promptSkin == PanelSkin::InterstellarGlass                                                      ? 14
                                                                                                                   : 9;
    QCOMPARE(promptPanel->effectiveRadius(), radius);
    if (expected.promptSkin == PanelSkin::Plain)
        QCOMPARE(promptPanel->fillColor(), expected.promptFill);
    // Drawn as a glass panel of its options is under the same theme (the wash over it is clear at
    // its middle).
    GlassPanelOptions same;
    same.padding = QMargins();
    same.radius = 34;
    same.tint = argb(0xCC202A3E);
    // Alone under the theme, so that a skin that blurs what lies behind it finds nothing there, as
    // behind the prompt.
    auto *referenceHolder = new QWidget;
    const std::unique_ptr<QWidget> referenceWindow = testsupport::underTheme(experience, referenceHolder);
    auto *reference = new GlassPanel(new QWidget, same, referenceHolder);
    reference->setGeometry(QRect(QPoint(), promptPanel->size()));
    referenceWindow->resize(promptPanel->size());
    referenceWindow->show();
    QCoreApplication::processEvents();
    const QPoint middle(promptPanel->width() / 2, 12);
    const QColor drawn = pixelOverBlack(promptPanel, middle), wanted = pixelOverBlack(reference, middle);
    QVERIFY2(nearWithin(drawn, wanted, 2), qPrintable(QStringLiteral("the prompt's panel: %1, a glass panel: %2")
                                                          .arg(drawn.name(), wanted.name())));
    if (expected.promptSkin == PanelSkin::Plain)
        QVERIFY2(near(drawn, overBlack(expected.promptFill)), "the prompt's box");
    else
        QVERIFY2(!nearWithin(drawn, overBlack(argb(0xCC202A3E)), 6), "the prompt keeps the plain navy box");
    const QColor face = pixelOverBlack(page.sort, {100, 22});
    // The style lightens a field's face a little.
    QVERIFY2(nearWithin(face, overBlack(expected.sortField), 20),
             qPrintable(QStringLiteral("the sort field's face: %1, expected %2").arg(face.name(), overBlack(expected.sortField).name())));
}

void ThemeLooksTest::overlaysWearTheThemeTheyOpenFrom_data()
{
    QTest::addColumn<QString>("experience");
    QTest::addColumn<Button>("textButton");   // a dialog's «انصراف»: the theme's outlined button, or text
    QTest::addColumn<Button>("pill");         // the rating sheet's «انصراف»
    QTest::addColumn<QColor>("canvas");
    const Look plain = plainLook();
    QTest::newRow("plain page") << "plain" << plain.outlined << plain.outlinedPill << argb(Theme::kSurface);
    const Button heist = outlinedIn(argb(0xFFFFD991), argb(0xFF788087, 0.72), 8);
    QTest::newRow("money heist") << "money heist" << heist << heist << argb(0xFF11100F);
    const Button silo = outlinedIn(argb(0xFFFFD47B), argb(0xFFE3A63A, 0.68), 8);
    QTest::newRow("silo") << "silo" << silo << silo << argb(0xFF151815);
    const Look slytherin = houseLook(0xFFD8E1E8, 0xFF176B4D, 0xFF07130F, 0xFF0B261C, 0xFF061510);
    QTest::newRow("slytherin") << "slytherin" << slytherin.outlined << slytherin.outlinedPill << argb(0xFF0B261C);
}

void ThemeLooksTest::overlaysWearTheThemeTheyOpenFrom()
{
    // A dialog and a bottom sheet lie over the whole window, outside the page; opened from a themed
    // page they wear its theme all the same.
    QFETCH(QString, experience);
    QFETCH(Button, textButton);
    QFETCH(Button, pill);
    QFETCH(QColor, canvas);
    auto *holder = new QWidget;
    const std::unique_ptr<QWidget> window = testsupport::underTheme(experience, holder);
    window->resize(800, 700);
    window->show();
    QCoreApplication::processEvents();

    QCoro::Task<bool> dialog = showConfirmDialog(holder, QStringLiteral("حذف"), QStringLiteral("مطمئنید؟"),
                                                 QStringLiteral("حذف"), QStringLiteral("انصراف"));
    auto *cancel = window->findChild<AccentButton *>(QStringLiteral("dialog-cancel"));
    QVERIFY(cancel);
    QCOMPARE(cancel->style(), textButton);
    auto *panel = window->findChild<QWidget *>(QStringLiteral("modal-panel"));
    QVERIFY(panel);
    QWidget *overlay = panel->parentWidget();
    const QPoint inside = panel->geometry().topLeft() + QPoint(30, 8);
    QTRY_VERIFY2_WITH_TIMEOUT(near(overlay->grab().toImage().pixelColor(inside), canvas), "the dialog's ground", 5000);
    closeOverlay(cancel, false);
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<AccentButton *>(QStringLiteral("dialog-cancel")), 5000);

    QCoro::Task<std::optional<int>> sheet = showCommentRatingSheet(holder, 5);
    OutlinedPillButton *sheetCancel = nullptr;
    for (OutlinedPillButton *button : window->findChildren<OutlinedPillButton *>()) {
        if (button->text() == QStringLiteral("انصراف"))
            sheetCancel = button;
    }
    QVERIFY(sheetCancel);
    QCOMPARE(sheetCancel->style(), pill);
    closeOverlay(sheetCancel);
}

void ThemeLooksTest::spoilerBoxStandsOutOnItsPanel_data()
{
    controlsReadTheAppliedTheme_data();
}

void ThemeLooksTest::spoilerBoxStandsOutOnItsPanel()
{
    // The composer's panel with its spoiler box: the box shows against the panel's own ground,
    // which a theme's field fill can equal. The application's own outline is the faint edge of its
    // glass panels; the themes that name their own have the box stand out by it.
    QFETCH(QString, experience);
    QFETCH(Look, expected);
    // In the program's own style and palette, whose box on a field fill was the panel's ground.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette palette = QApplication::palette();
    QApplication::setPalette(Theme::palette());
    const auto restore = qScopeGuard([&palette] { QApplication::setPalette(palette); });
    auto *holder = new QWidget;
    const std::unique_ptr<QWidget> window = testsupport::underTheme(experience, holder);
    holder->resize(400, 120);
    auto *spoiler = new SpoilerCheckBox(QString());
    spoiler->setStyle(fusion.get());
    GlassPanelOptions options;
    options.padding = QMargins(40, 40, 40, 40);
    auto *panel = new GlassPanel(spoiler, options, holder);
    panel->setGeometry(holder->rect());
    window->resize(400, 120);
    window->show();
    QCoreApplication::processEvents();

    QImage picture(holder->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    holder->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRect box = QRectF(spoiler->boxRect()).translated(spoiler->mapTo(holder, QPoint())).toAlignedRect();
    const QColor ground = picture.pixelColor(box.left() - 12, box.center().y());
    qreal strongest = 1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            strongest = std::max(strongest, contrast(picture.pixelColor(x, y), ground));
    }
    const bool ownOutline = expected.outline != AppTheme::plain().outline;
    if (ownOutline)
        QVERIFY2(strongest >= 1.6, qPrintable(QStringLiteral("the box against its panel: %1").arg(strongest)));
    else
        QVERIFY2(strongest > 1, "the box shows at all");
}

void ThemeLooksTest::addToCollectionSheetWearsTheTheme_data()
{
    controlsReadTheAppliedTheme_data();
}

void ThemeLooksTest::addToCollectionSheetWearsTheTheme()
{
    // The add-to-collection sheet opens over the whole window, outside the page; opened from a themed
    // page it wears its theme as the rating sheet and the reply dialog do, down to the collection
    // form it opens in turn.
    QFETCH(QString, experience);
    QFETCH(Look, expected);
    overlayTimings().sheetSlide = std::chrono::milliseconds(1);
    overlayTimings().fade = std::chrono::milliseconds(1);
    TestServer server;
    api().resetForTests(server.baseUrl().toString() + QStringLiteral("/api"));
    waitTask(ApiClientInternals::saveAuth(api(), Json{{"data", {{"token", "t"}, {"user", {{"id", 3}}}}}}));
    server.on("GET", QStringLiteral("/api/user/post-collections"),
              TestResponse::json(dump({{"data", Json::array({{{"id", 4}, {"title", "Weekend"}, {"post_count", 2}}})}})));
    // The page under its theme in a window of its own, as the detail page stands in the main one: the
    // sheet's layer lies outside the page's scope.
    QWidget top;
    top.resize(800, 700);
    auto *holder = new QWidget;
    const std::unique_ptr<QWidget> page = testsupport::underTheme(experience, holder);
    page->setParent(&top);
    page->setGeometry(top.rect());
    QWidget *window = &top;
    top.show();
    QCoreApplication::processEvents();
    const AppTheme theme = AppTheme::of(holder);
    const QColor body = expected.scheme ? expected.scheme->body : theme.bodyText;

    auto sheet = showAddToCollectionSheet(holder, Resource::fromJson(Json{{"id", 101}, {"title", "Silent Harbor"}}));
    AddToCollectionContent *content = nullptr;
    QVERIFY(waitUntil([&] { return (content = window->findChild<AddToCollectionContent *>()) && content->panel()->value(); }));
    auto *drawer = window->findChild<DraggableSheet *>();
    QVERIFY(drawer);
    QVERIFY(!page->isAncestorOf(drawer));
    QCOMPARE(AppTheme::of(content), theme);
    // Its ground is the theme's canvas, from the rounded top down, once it has slid in.
    const auto ground = [drawer] {
        const QRect panel = drawer->panel()->geometry();
        return drawer->grab().toImage().pixelColor(panel.left() + 40, std::min(panel.top() + 6, drawer->height() - 1));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(near(ground(), expected.canvas), qPrintable(ground().name()), 5000);
    // Its texts in the theme's colours, its button the theme's filled one.
    ElidedLabel *heading = nullptr;
    for (ElidedLabel *label : content->findChildren<ElidedLabel *>()) {
        if (label->text() == QStringLiteral("افزودن به کالکشن"))
            heading = label;
    }
    QVERIFY(heading);
    QCOMPARE(heading->effectiveColor(), body);
    auto *postTitle = content->findChild<ElidedLabel *>(QStringLiteral("add-to-collection-post"));
    QVERIFY(postTitle);
    QCOMPARE(postTitle->effectiveColor(), theme.onSurfaceMuted);
    auto *create = content->findChild<AccentButton *>(QStringLiteral("add-to-collection-create"));
    QVERIFY(create);
    QCOMPARE(create->style(), expected.filled);
    const auto rows = content->findChildren<ResourceTile *>(QStringLiteral("add-to-collection-row"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->findChild<ElidedLabel *>(QStringLiteral("resource-tile-title"))->effectiveColor(), body);
    QCOMPARE(rows.first()->findChild<ElidedLabel *>(QStringLiteral("resource-tile-subtitle"))->effectiveColor(),
             theme.onSurfaceMuted);
    QCOMPARE(rows.first()->findChild<IconView *>(QStringLiteral("resource-tile-chevron"))->color(), theme.onSurfaceMuted);

    // The form for a new collection, opened from the sheet.
    spawn(content->createCollection());
    QWidget *form = nullptr;
    QVERIFY(waitUntil([&] { return (form = window->findChild<QWidget *>(QStringLiteral("personal-collection-form"))); }));
    QCOMPARE(AppTheme::of(form), theme);
    auto *formHeading = form->findChild<QLabel *>(QStringLiteral("collection-form-heading"));
    QVERIFY(formHeading);
    QCOMPARE(formHeading->palette().color(QPalette::WindowText), body);
    auto *submit = form->findChild<AccentButton *>(QStringLiteral("collection-form-submit"));
    QVERIFY(submit);
    QCOMPARE(submit->style(), expected.filled);
    auto *modal = form->parentWidget();
    while (modal && modal->objectName() != QStringLiteral("modal-panel"))
        modal = modal->parentWidget();
    QVERIFY(modal);
    const QPoint inside = modal->geometry().topLeft() + QPoint(30, 8);
    QTRY_VERIFY2_WITH_TIMEOUT(near(modal->parentWidget()->grab().toImage().pixelColor(inside), expected.canvas),
                              "the form's ground", 5000);
    closeOverlay(form);
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QWidget *>(QStringLiteral("personal-collection-form")), 5000);
    closeOverlay(content);
    waitTask(std::move(sheet));
    waitTask(api().clearToken());
}

void ThemeLooksTest::houseFilledButtonsAreReadable_data()
{
    QTest::addColumn<QString>("house");
    QTest::addColumn<QColor>("accent");
    QTest::addColumn<QColor>("onAccent");
    QTest::newRow("gryffindor") << "gryffindor" << argb(0xFFFFD36A) << argb(0xFF2B0B0E);
    QTest::newRow("hufflepuff") << "hufflepuff" << argb(0xFFFFE79A) << argb(0xFF171000);
    QTest::newRow("slytherin") << "slytherin" << argb(0xFFD8E1E8) << argb(0xFF07130F);
}

void ThemeLooksTest::houseFilledButtonsAreReadable()
{
    // «ورود», «ارسال دیدگاه» and «ادامه» under a house: its light accent carries its on-accent label,
    // never white, and runs into no other colour.
    QFETCH(QString, house);
    QFETCH(QColor, accent);
    QFETCH(QColor, onAccent);
    auto *holder = new QWidget;
    const std::unique_ptr<QWidget> window = testsupport::underTheme(house, holder);
    auto *button = new AccentButton(QStringLiteral("ورود"), AppIcon::Person, AccentButton::Kind::Filled, holder);
    button->setGeometry(20, 20, 160, 44);
    window->resize(240, 100);
    window->show();
    QCoreApplication::processEvents();

    const Button style = button->style();
    QCOMPARE(style.fill, accent);
    QCOMPARE(style.fillEnd, accent);
    QCOMPARE(style.foreground, onAccent);
    QVERIFY2(contrast(style.foreground, style.fill) >= 4.5, qPrintable(QString::number(contrast(style.foreground, style.fill))));
    // As drawn: the face beside the label, and the label's ink.
    const QImage picture = button->grab().toImage();
    const QColor face = picture.pixelColor(button->width() / 2, 5);
    QVERIFY2(near(face, accent), qPrintable(face.name()));
    qreal strongest = 1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            strongest = std::max(strongest, contrast(picture.pixelColor(x, y), face));
    }
    QVERIFY2(strongest >= 4.5, qPrintable(QStringLiteral("the label against the face: %1").arg(strongest)));
}

void ThemeLooksTest::schemeHoldsTheTable_data()
{
    QTest::addColumn<QString>("experience");
    QTest::addColumn<Scheme>("expected");
    const Scheme plain = schemeOf(AppTheme::plain());
    QTest::newRow("breaking bad keeps the application's scheme") << "breaking bad" << plain;
    QTest::newRow("stranger things keeps the application's scheme") << "stranger things" << plain;
    QTest::newRow("froopyland") << "froopyland" << worldScheme(0xFF160D21, 0xFFFF86D7, 0xFF9E82FF);
    QTest::newRow("microverse") << "microverse" << worldScheme(0xFF06111D, 0xFF57CFFF, 0xFFFFB34E);
    {
        Scheme silo = plain;
        silo.primary = argb(0xFFE3A63A);
        silo.onPrimary = argb(0xFF080A09);
        silo.secondary = argb(0xFF4A4D46);
        silo.surface = argb(0xFF171A18);
        silo.onSurface = argb(0xFFF2E8D4);
        silo.body = argb(0xFFE8E0D0);
        QTest::newRow("silo") << "silo" << silo;
    }
}

void ThemeLooksTest::schemeHoldsTheTable()
{
    QFETCH(QString, experience);
    QFETCH(Scheme, expected);
    auto *holder = new QWidget;
    const std::unique_ptr<QWidget> window = testsupport::underTheme(experience, holder);
    window->resize(200, 100);
    window->show();
    QCoreApplication::processEvents();
    compareScheme(schemeOf(AppTheme::of(holder)), expected);
}

void ThemeLooksTest::shapesStepAtTheMidpoint()
{
    // The Rick and Morty theme blends in linearly over 420 ms: colours move on every frame, the
    // corners and outlines change once, halfway.
    reducedMotion().setPrefersReducedMotion(false);
    testsupport::ManualAnimationClock clock;
    auto scope = std::make_unique<RickMortyScope>();
    auto *theme = new AnimatedTheme(scope.get(), std::chrono::milliseconds(420), QEasingCurve::Linear);
    auto *holder = new QWidget;
    scope->setContent(holder);
    const Controls page = controls(holder);
    scope->resize(600, 400);
    scope->show();
    QCoreApplication::processEvents();
    const QColor plainTab = page.selectedTab()->look().accent;
    const QColor plainDivider = page.divider->color();
    const AppTheme froopyland = rickMortyTheme(AppTheme::plain(), RickMortyWorld::Froopyland);
    theme->setTarget(froopyland, false);

    clock.advance(200);
    QVERIFY(theme->isRunning());
    QCOMPARE(page.filled->style().shape, AppTheme::plain().filledButton().shape);
    QCOMPARE(page.outlined->style().shape.outlineWidth, 0.0);
    QCOMPARE(AppTheme::of(page.holder).chip.shape.radius, 18.0);
    const QColor divider = page.divider->color();
    QVERIFY2(divider != plainDivider && divider != froopyland.divider, qPrintable(divider.name()));
    QVERIFY(page.filled->style().fill != AppTheme::plain().primary && page.filled->style().fill != froopyland.primary);

    clock.advance(20);
    QVERIFY(theme->isRunning());
    QCOMPARE(page.filled->style().shape, (AppTheme::Shape{16, 0}));
    QCOMPARE(page.outlined->style().shape, (AppTheme::Shape{16, 1}));
    QCOMPARE(AppTheme::of(page.holder).chip.shape, (AppTheme::Shape{14, 1}));

    clock.advance(220);
    QVERIFY(!theme->isRunning());
    QCOMPARE(AppTheme::of(page.holder), froopyland);
    QCOMPARE(page.divider->color(), froopyland.divider);
    // The world's theme leaves the tabs and the genre chips as they are.
    QCOMPARE(page.selectedTab()->look().accent, plainTab);
    QCOMPARE(page.chip->chipStyle(), kPlainGenreChip);
}

APP_TEST_MAIN(ThemeLooksTest)
#include "tst_theme_looks.moc"
