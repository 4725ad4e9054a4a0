// Every way out of every experience leaves the window as a freshly opened plain page shows it, and
// halfway through the theme's blend back the window shows what a fresh page shows at that blend
// value, pixel for pixel. Whole backing stores are compared, not grabs (a grab paints every widget
// anew): any control the themed page shows that keeps a frame of the theme is caught, whoever
// draws it and whatever it reads.
#include "../../tools/dev-service/experiences.h"
#include "../../tools/dev-service/posters.h"
#include "data/api_client.h"
#include "features/detail/detail_screen.h"
#include "features/detail/post_detail_hero.h"
#include "features/detail/post_detail_page.h"
#include "features/special_experience/breaking_bad/breaking_bad_experience.h"
#include "features/special_experience/experience_host.h"
#include "features/special_experience/harry_potter/harry_potter_experience.h"
#include "features/special_experience/house_of_the_dragon/house_dragon_experience.h"
#include "features/special_experience/interstellar/interstellar_experience.h"
#include "features/special_experience/money_heist/money_heist_experience.h"
#include "features/special_experience/rick_and_morty/rick_morty_experience.h"
#include "features/special_experience/rick_and_morty/rick_morty_world.h"
#include "features/special_experience/silo/silo_experience.h"
#include "features/special_experience/stranger_things/stranger_things_experience.h"
#include "features/special_experience/themed_pieces.h"
#include "shared/app_theme.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/network_image.h"
#include "shared/overlays.h"

#include "manual_animation_clock.h"
#include "test_main.h"
#include "test_server.h"
#include "wait.h"

#include <QAbstractButton>
#include <QBackingStore>
#include <QGraphicsProxyWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

using namespace std::chrono_literals;
using testsupport::ManualAnimationClock;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

enum class WayOut { ToggleButton, ExitButton, Escape, Back };

// The pixels of the window as the screen would show them: what its backing store holds now.
QImage backingStoreOf(QWidget *window)
{
    QBackingStore *store = window->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return {};
    return static_cast<const QImage *>(device)->convertToFormat(QImage::Format_ARGB32);
}

struct Difference {
    int pixels = 0;
    QPoint first{-1, -1};
    QRgb got = 0, want = 0;
};

// The pixels that differ, pixel for pixel.
Difference compareImages(const QImage &got, const QImage &want)
{
    Difference difference;
    if (got.size() != want.size()) {
        difference.pixels = std::max(got.width() * got.height(), want.width() * want.height());
        return difference;
    }
    for (int y = 0; y < got.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(got.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(want.constScanLine(y));
        for (int x = 0; x < got.width(); ++x) {
            if (a[x] != b[x] && difference.pixels++ == 0) {
                difference.first = QPoint(x, y);
                difference.got = a[x];
                difference.want = b[x];
            }
        }
    }
    return difference;
}

QString describe(const Difference &d)
{
    const auto rgb = [](QRgb c) { return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); };
    return QStringLiteral("%1 pixels differ; the first at (%2, %3) reads %4 where the fresh page has %5")
        .arg(d.pixels)
        .arg(d.first.x())
        .arg(d.first.y())
        .arg(rgb(d.got), rgb(d.want));
}

// Lets the pictures being made on workers arrive and every posted event run, the repaints the last
// tick asked for among them.
void settle()
{
    for (int pass = 0; pass < 4; ++pass) {
        QThreadPool::globalInstance()->waitForDone(10000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A title's detail screen in a route of its own above a first one, in a window of the main window's
// size; the title's record and its pictures come from a local server.
class ShownTitle {
public:
    // `theme`: what the experience's animated theme holds from the first frame on.
    ShownTitle(const QString &slug, const QUrl &media, ManualAnimationClock &clock, std::optional<AppTheme> theme = {})
        : m_window(new QWidget)
    {
        m_window->setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator;
        layout->addWidget(m_navigator);
        m_window->resize(1280, 720);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        spawn(m_navigator->push(fastRoute([](Navigator *) { return new QWidget; })));
        // What a rail hands the page; the rest comes with the live record.
        const Json full = Json::parse(experienceRecord(slug, media).dump());
        Json handed{{"slug", full["slug"]}, {"id", full["id"]}, {"title", full["title"]}, {"post_type", full["post_type"]}};
        if (full.contains("collections"))
            handed["collections"] = full["collections"];
        spawn(m_navigator->push(fastRoute([this, handed, theme](Navigator *) {
            m_screen = new DetailScreen(Resource::fromJson(handed));
            if (ExperienceHost *host = experience(); host && host->theme() && theme)
                host->theme()->setTarget(*theme, true);
            return m_screen.data();
        })));
        clock.advance(400);
        m_ready = waitUntil([this] {
            PostDetailPage *page = m_screen ? m_screen->page() : nullptr;
            return page && m_screen->item().json().contains("english_plot") && page->hero()->cover()->showsImage()
                && page->hero()->poster()->image()->showsImage();
        });
        clock.advance(600, 50);
        settle();
    }

    // The live record has come and the cover and the poster show.
    bool ready() const { return m_ready; }
    QWidget *window() const { return m_window.get(); }
    DetailScreen *screen() const { return m_screen; }
    ExperienceHost *experience() const { return m_screen ? qobject_cast<ExperienceHost *>(m_screen->experience()) : nullptr; }
    QImage pixels() const { return backingStoreOf(m_window.get()); }

private:
    std::unique_ptr<QWidget> m_window;
    Navigator *m_navigator = nullptr;
    QPointer<DetailScreen> m_screen;
    bool m_ready = false;
};

// Drives the experience from idle to its themed page the way a user would.
bool enterTheme(ExperienceHost *host, ManualAnimationClock &clock, const QString &world)
{
    if (auto *lab = qobject_cast<BreakingBadExperience *>(host)) {
        lab->start();
        clock.advance(300);
        lab->complete();
        clock.advanceUntil(8000, [lab] { return !lab->mist(); }, 50);
        return lab->completed() && !lab->mist();
    }
    if (auto *potter = qobject_cast<HarryPotterExperience *>(host)) {
        potter->toggle();
    } else if (auto *upsideDown = qobject_cast<StrangerThingsExperience *>(host)) {
        upsideDown->toggle();
        clock.advance(StrangerThingsExperience::kEntryMs + 100, 50);
    } else if (auto *dragon = qobject_cast<HouseOfDragonExperience *>(host)) {
        dragon->hatch();
        clock.advance(HouseOfDragonExperience::kHatchMs + 100, 50);
    } else if (auto *silo = qobject_cast<SiloExperience *>(host)) {
        silo->toggle();
        clock.advance(300);
        const QSizeF size(silo->size());
        for (int i = 0; i < 2000 && !silo->isRevealed(); ++i)
            silo->wipeAt(QPointF((i % 25) * 0.04 + 0.02, ((i / 25) % 20) * 0.05 + 0.025), size);
        clock.advance(SiloExperience::kRevealMs + 100, 50);
    } else if (auto *stellar = qobject_cast<InterstellarExperience *>(host)) {
        stellar->startAlignment();
        clock.advance(300);
        for (int turn = 0; turn < InterstellarExperience::kStartOffset; ++turn)
            stellar->rotateOrbit(-1);
        clock.advance(400);
        stellar->passThrough();
        clock.advance(InterstellarExperience::kTransitMs + 100, 50);
    } else if (auto *heist = qobject_cast<MoneyHeistExperience *>(host)) {
        heist->start();
        clock.advance(300);
        const MoneyCode plan = MoneyHeistExperience::kPlan;
        for (int ring = 0; ring < 3; ++ring) {
            while (heist->ringValues()[ring] != plan[ring])
                heist->adjustRing(ring, +1);
        }
        heist->tryOpen();
        clock.advance(MoneyHeistExperience::kOpenMs + 100, 50);
    } else if (auto *portal = qobject_cast<RickAndMortyExperience *>(host)) {
        portal->openPortals();
        clock.advance(RickAndMortyExperience::kFiringMs + 100, 50);
        portal->chooseWorld(world == QLatin1String("microverse") ? RickMortyWorld::Microverse : RickMortyWorld::Froopyland);
        clock.advance(RickAndMortyExperience::kTransitionMs + 100, 50);
    }
    // The theme has settled on the themed page.
    clock.advance(700, 50);
    return !host->isIdle() && (!host->theme() || !host->theme()->isRunning());
}

// The shown, enabled button of that name in the window or on the page, which the turned Stranger
// Things page takes out of the window into a view of its own; "holder/name" looks within the holder.
QAbstractButton *buttonNamed(const ShownTitle &shown, const QString &path)
{
    const QString holder = path.section(QLatin1Char('/'), 0, -2);
    const QString name = path.section(QLatin1Char('/'), -1);
    for (QWidget *within : {shown.window(), static_cast<QWidget *>(shown.screen()->page())}) {
        for (QAbstractButton *button : within->findChildren<QAbstractButton *>(name)) {
            const bool held = holder.isEmpty() || (button->parentWidget() && button->parentWidget()->objectName() == holder);
            if (held && button->isEnabled() && button->isVisible())
                return button;
        }
    }
    return nullptr;
}

// A press and release of the left button over the middle of `button`, as the mouse makes them: through
// the window when the button is on it (the turned Stranger Things page stands in a view of its own),
// and the press gives the button the focus.
void pressAsTheMouseDoes(QAbstractButton *button)
{
    QWidget *window = button->window();
    if (window->windowHandle() && !window->graphicsProxyWidget())
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window, button->rect().center()));
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

// Escape as a user presses it on the experience's page: at the focused widget, which for Breaking Bad
// is a control of its page (its button, as after the press that opened it).
void pressEscapeOnThePage(const ShownTitle &shown, ExperienceHost *host)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !host->isAncestorOf(focus)) {
        if (QAbstractButton *toggle = buttonNamed(shown, QStringLiteral("breaking-bad-experience-button")))
            toggle->setFocus(Qt::OtherFocusReason);
        focus = QApplication::focusWidget();
    }
    QTest::keyClick(focus ? focus : host->window(), Qt::Key_Escape);
}

int pageScrollOffset(const ShownTitle &shown)
{
    return shown.screen()->page()->scrollArea()->verticalScrollBar()->value();
}

// The focused widget's name, or empty when the focus is on none of the window's named widgets.
QString focusName(QWidget *window)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && window->isAncestorOf(focus) ? focus->objectName() : QString();
}

// Moves the focus to the one shown widget of that name, or away from the window's widgets.
void focusNamed(QWidget *window, const QString &name)
{
    QList<QWidget *> named;
    for (QWidget *widget : window->findChildren<QWidget *>(name)) {
        if (!name.isEmpty() && widget->isVisible())
            named << widget;
    }
    if (named.size() == 1)
        named.front()->setFocus(Qt::OtherFocusReason);
    else if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
}

} // namespace

class ExperienceWaysOutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void everyWayOutLeavesThePlainPage_data();
    void everyWayOutLeavesThePlainPage();
    void escapeClosesTheDialogAboveTheExperience_data();
    void escapeClosesTheDialogAboveTheExperience();

private:
    std::unique_ptr<TestServer> m_server;
    QByteArray m_cover, m_poster;
};

void ExperienceWaysOutTest::initTestCase()
{
    installThemedPieces();
    // One cover and one poster for every title: the stand-in's own artwork.
    m_cover = artworkPng(ArtworkKind::Cover, 1, QStringLiteral("cover"));
    m_poster = artworkPng(ArtworkKind::Poster, 2, QStringLiteral("poster"));
}

void ExperienceWaysOutTest::init()
{
    m_server = std::make_unique<TestServer>();
    m_server->onPrefix("GET", QStringLiteral("/media/covers/"), [this](const TestRequest &) { return TestResponse::ok(m_cover, "image/png"); });
    m_server->onPrefix("GET", QStringLiteral("/media/posters/"), [this](const TestRequest &) { return TestResponse::ok(m_poster, "image/png"); });
    api().resetForTests(m_server->baseUrl().toString() + QStringLiteral("/api"));
    installExperienceTitles(*m_server, m_server->url(QStringLiteral("/media")), [](const SampleJson &body) {
        return TestResponse::json(QByteArray::fromStdString(body.dump()));
    });
}

void ExperienceWaysOutTest::cleanup()
{
    m_server.reset();
}

void ExperienceWaysOutTest::everyWayOutLeavesThePlainPage_data()
{
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("world");
    QTest::addColumn<int>("wayOut");
    QTest::addColumn<QString>("button");
    // Whether the theme still blends back once the experience is idle, so that halfway through the
    // blend the page is the plain one at a blend value. Silo blends under its hatch, with its skins
    // still on; Breaking Bad and Stranger Things keep the application's theme.
    QTest::addColumn<bool>("blendsWhenIdle");
    struct Row {
        const char *name, *slug, *world;
        WayOut wayOut;
        const char *button;
        bool blendsWhenIdle;
    };
    const char *potter = "harry-potter-and-the-goblet-of-fire-2005";
    const Row rows[] = {
        {"breaking bad, its button", "breaking-bad", "", WayOut::ToggleButton, "breaking-bad-experience-button", false},
        {"breaking bad, the completion bar's exit", "breaking-bad", "", WayOut::ExitButton, "lab-completion-bar/lab-exit", false},
        {"breaking bad, escape", "breaking-bad", "", WayOut::Escape, "", false},
        {"breaking bad, back", "breaking-bad", "", WayOut::Back, "", false},
        {"harry potter, its button", potter, "", WayOut::ToggleButton, "harry-potter-experience-button", true},
        {"harry potter, the toolbar's close", potter, "", WayOut::ExitButton, "harry-potter-exit-button", true},
        {"harry potter, escape", potter, "", WayOut::Escape, "", true},
        {"harry potter, back", potter, "", WayOut::Back, "", true},
        {"stranger things, its button", "stranger-things", "", WayOut::ToggleButton, "stranger-things-experience-button", false},
        {"stranger things, the close button", "stranger-things", "", WayOut::ExitButton, "stranger-things-exit-button", false},
        {"stranger things, escape", "stranger-things", "", WayOut::Escape, "", false},
        {"stranger things, back", "stranger-things", "", WayOut::Back, "", false},
        {"house of the dragon, its button", "house-of-the-dragon", "", WayOut::ToggleButton, "house-dragon-experience-button", true},
        {"house of the dragon, the cool button", "house-of-the-dragon", "", WayOut::ExitButton, "house-dragon-exit-button", true},
        {"house of the dragon, escape", "house-of-the-dragon", "", WayOut::Escape, "", true},
        {"house of the dragon, back", "house-of-the-dragon", "", WayOut::Back, "", true},
        {"silo, its button", "silo", "", WayOut::ToggleButton, "silo-experience-button", false},
        {"silo, the hatch button", "silo", "", WayOut::ExitButton, "silo-exit-button", false},
        {"silo, escape", "silo", "", WayOut::Escape, "", false},
        {"silo, back", "silo", "", WayOut::Back, "", false},
        {"interstellar, its button", "interstellar", "", WayOut::ToggleButton, "interstellar-experience-button", true},
        {"interstellar, the exit button", "interstellar", "", WayOut::ExitButton, "interstellar-exit-button", true},
        {"interstellar, escape", "interstellar", "", WayOut::Escape, "", true},
        {"interstellar, back", "interstellar", "", WayOut::Back, "", true},
        {"money heist, its button", "money-heist-2017", "", WayOut::ToggleButton, "money-heist-experience-button", true},
        {"money heist, the exit button", "money-heist-2017", "", WayOut::ExitButton, "money-heist-exit-button", true},
        {"money heist, escape", "money-heist-2017", "", WayOut::Escape, "", true},
        {"money heist, back", "money-heist-2017", "", WayOut::Back, "", true},
        {"froopyland, its button", "rick-and-morty", "froopyland", WayOut::ToggleButton, "rick-morty-experience-button", true},
        {"froopyland, the exit button", "rick-and-morty", "froopyland", WayOut::ExitButton, "rick-morty-exit-button", true},
        {"froopyland, escape", "rick-and-morty", "froopyland", WayOut::Escape, "", true},
        {"froopyland, back", "rick-and-morty", "froopyland", WayOut::Back, "", true},
        {"microverse, its button", "rick-and-morty", "microverse", WayOut::ToggleButton, "rick-morty-experience-button", true},
        {"microverse, the exit button", "rick-and-morty", "microverse", WayOut::ExitButton, "rick-morty-exit-button", true},
        {"microverse, escape", "rick-and-morty", "microverse", WayOut::Escape, "", true},
        {"microverse, back", "rick-and-morty", "microverse", WayOut::Back, "", true},
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.slug) << QString::fromLatin1(row.world) << int(row.wayOut)
                                << QString::fromLatin1(row.button) << row.blendsWhenIdle;
}

void ExperienceWaysOutTest::everyWayOutLeavesThePlainPage()
{
    QFETCH(QString, slug);
    QFETCH(QString, world);
    QFETCH(int, wayOut);
    QFETCH(QString, button);
    QFETCH(bool, blendsWhenIdle);
    const QUrl media = m_server->url(QStringLiteral("/media"));

    QImage themed, half, end;
    AppTheme halfTheme;
    QString focused;
    {
        ManualAnimationClock clock;
        ShownTitle shown(slug, media, clock);
        QVERIFY(shown.ready());
        ExperienceHost *host = shown.experience();
        QVERIFY2(host, "the title's page is wrapped in its experience");
        const QImage before = shown.pixels();
        // Where the page stood before the experience; the upside-down page scrolls turned meanwhile.
        const int scrolled = pageScrollOffset(shown);
        QVERIFY(enterTheme(host, clock, world));
        settle();
        themed = shown.pixels();
        QVERIFY2(compareImages(themed, before).pixels > 10000, "the page looks themed");

        switch (WayOut(wayOut)) {
        case WayOut::ToggleButton:
        case WayOut::ExitButton: {
            QAbstractButton *press = buttonNamed(shown, button);
            QVERIFY2(press, qPrintable(button));
            pressAsTheMouseDoes(press);
            break;
        }
        case WayOut::Escape:
            pressEscapeOnThePage(shown, host);
            break;
        case WayOut::Back:
            static_cast<QAbstractButton *>(shown.screen()->page()->header()->backButton())->click();
            break;
        }

        AnimatedTheme *theme = host->theme();
        if (blendsWhenIdle) {
            clock.advanceUntil(5000, [host] { return host->isIdle(); }, 10);
            QVERIFY2(host->isIdle() && theme && theme->isRunning(), "the theme blends back once the experience is idle");
            // Halfway, or once the Rick and Morty button has changed its face, on a clock of its own.
            const qint64 blend = host->values().theme->duration.count();
            clock.advance(std::max<qint64>(blend / 2, RickAndMortyExperienceButton::kBlendMs + 20));
            QVERIFY(theme->isRunning());
            settle();
            half = shown.pixels();
            halfTheme = theme->current();
        }
        clock.advanceUntil(5000, [host, theme] { return host->isIdle() && !(theme && theme->isRunning()); }, 10);
        QVERIFY(host->isIdle());
        QVERIFY2(shown.screen()->experience() == host, "the way out stays on the page");
        // A control that turned itself off on the way out left the focus where the page stays still.
        QCOMPARE(pageScrollOffset(shown), scrolled);
        clock.advance(700, 50);
        settle();
        end = shown.pixels();
        focused = focusName(shown.window());
    }

    // A fresh page of the title, its focus where the way out left it (the focused control draws its ring).
    QImage fresh;
    {
        ManualAnimationClock clock;
        ShownTitle plain(slug, media, clock);
        QVERIFY(plain.ready() && plain.experience() && plain.experience()->isIdle());
        focusNamed(plain.window(), focused);
        settle();
        fresh = plain.pixels();
    }
    QImage freshHalf;
    if (blendsWhenIdle) {
        ManualAnimationClock clock;
        ShownTitle blended(slug, media, clock, halfTheme);
        QVERIFY(blended.ready() && blended.experience()->theme()->current() == halfTheme);
        focusNamed(blended.window(), focused);
        settle();
        freshHalf = blended.pixels();
    }

    if (blendsWhenIdle) {
        const Difference atHalf = compareImages(half, freshHalf);
        QVERIFY2(atHalf.pixels == 0, qPrintable(QStringLiteral("halfway through the blend back: ") + describe(atHalf)));
    }
    const Difference atEnd = compareImages(end, fresh);
    QVERIFY2(atEnd.pixels == 0, qPrintable(QStringLiteral("after the way out: ") + describe(atEnd)));
}

void ExperienceWaysOutTest::escapeClosesTheDialogAboveTheExperience_data()
{
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("world");
    // A row per experience: each hears Escape through a key handler of its own.
    QTest::newRow("breaking bad") << "breaking-bad" << "";
    QTest::newRow("harry potter") << "harry-potter-and-the-goblet-of-fire-2005" << "";
    QTest::newRow("stranger things") << "stranger-things" << "";
    QTest::newRow("house of the dragon") << "house-of-the-dragon" << "";
    QTest::newRow("silo") << "silo" << "";
    QTest::newRow("interstellar") << "interstellar" << "";
    QTest::newRow("money heist") << "money-heist-2017" << "";
    QTest::newRow("rick and morty") << "rick-and-morty" << "froopyland";
}

// Escape belongs to the topmost layer: with a dialog open over the themed page, it closes the dialog
// and the experience stays; the next Escape, with the dialog gone, is the experience's way out.
void ExperienceWaysOutTest::escapeClosesTheDialogAboveTheExperience()
{
    QFETCH(QString, slug);
    QFETCH(QString, world);
    ManualAnimationClock clock;
    ShownTitle shown(slug, m_server->url(QStringLiteral("/media")), clock);
    QVERIFY(shown.ready());
    ExperienceHost *host = shown.experience();
    QVERIFY(host);
    QVERIFY(enterTheme(host, clock, world));

    const auto replyForm = [](QWidget *) -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *field = new QPlainTextEdit;
        field->setObjectName(QStringLiteral("reply-field"));
        column->addWidget(field);
        // Focused at once, as the reply form's field is.
        QMetaObject::invokeMethod(field, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        return content;
    };
    auto answer = showAppDialog<QString>(shown.screen(), replyForm);
    clock.advance(300);
    QCoreApplication::processEvents();
    QVERIFY(isModalOverlayOpen(shown.window()));
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus && focus->objectName() == QLatin1String("reply-field"));
    QTest::keyClick(focus, Qt::Key_Escape);
    QCOMPARE(waitTask(std::move(answer), 2s), std::optional<QString>());
    clock.advance(700, 50);
    QVERIFY(!isModalOverlayOpen(shown.window()));
    QVERIFY2(!host->isIdle(), "the experience stays behind the dialog Escape closed");
    QVERIFY(!host->theme() || !host->theme()->isRunning());

    pressEscapeOnThePage(shown, host);
    clock.advanceUntil(5000, [host] { return host->isIdle(); }, 10);
    QVERIFY2(host->isIdle(), "Escape with no dialog above is the experience's way out");
}

APP_TEST_MAIN(ExperienceWaysOutTest)
#include "tst_experience_ways_out.moc"
