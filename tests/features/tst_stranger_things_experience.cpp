#include "features/special_experience/stranger_things/stranger_things_experience.h"
#include "features/special_experience/stranger_things/stranger_things_painter.h"
#include "features/special_experience/stranger_things/upside_down_turn.h"
#include "platform/app_lifecycle.h"
#include "platform/reduced_motion.h"
#include "shared/experience_scopes.h"

#include "manual_animation_clock.h"
#include "test_main.h"
#include "wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

using testsupport::ManualAnimationClock;
using testsupport::waitUntil;

Q_DECLARE_METATYPE(UpsideDownValues)

namespace {

// One frame of these tests repaints the whole 1280 by 720 stage, so the clock moves in coarse
// frames; every check reads the state the clock led to, never a wall-clock time.
constexpr qint64 kFrame = 50;

// Moves the clock until the throw has opened the Upside Down, at most the throw's own length.
bool throwOpens(ManualAnimationClock &clock, StrangerThingsExperience *experience)
{
    clock.advanceUntil(StrangerThingsExperience::kEntryMs + 10,
                       [experience] { return experience->phase() == UpsideDownPhase::Opened; }, kFrame);
    return experience->phase() == UpsideDownPhase::Opened;
}

// Counts the key presses that reach it.
class KeyField : public QWidget {
public:
    KeyField() { setFocusPolicy(Qt::StrongFocus); }
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        escapes += event->key() == Qt::Key_Escape;
        event->accept();
    }
};

QImage paintedOverlay(const QSize &size, const UpsideDownValues &values)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintUpsideDown(painter, size, values);
    painter.end();
    return image;
}

// The largest difference of a channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b, const QRect &area)
{
    int largest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

bool isBlank(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

class StrangerThingsExperienceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void registeredForItsKind();
    void dieSize_data();
    void dieSize();
    void entryTimeline();
    void throwAndReturn();
    void pressDuringRollTurnsBack_data();
    void pressDuringRollTurnsBack();
    void wayBackStartsWhereThePageIs_data();
    void wayBackStartsWhereThePageIs();
    void escapeConsumedUnlessIdle();
    void pageTakesNoPointerWhileTurning();
    void reducedMotionTurnsAtOnce();
    void reducedMotionDuringRollOpens();
    void atmosphereStopsInTheBackground();
    void buttonFollowsTheScope();
    void exitButtonLeaves();
    void exitButtonSurfaceMovesAndCastsItsShadow();
    void painterEdges();
    void vinesLieOnTheirRows_data();
    void vinesLieOnTheirRows();
    void largeSporesStreak();
    void layerPaintsTheOverlay_data();
    void layerPaintsTheOverlay();
    void driftRepaintsOnlyWhatMoved_data();
    void driftRepaintsOnlyWhatMoved();
    void turnTransform();
    void turnedPageTakesMirroredClicks();
    void wheelDownOnTheTurnedPageScrollsUp();
    void turnedScrollRepaintsOnlyTheUncoveredStrip();
    void turnedPageShowsItsChanges();
    void pageComesBackUpright();
    void tintStaysWithinAUnitOfTheMatrix();
    void atmosphereDoesNotRepaintThePage();
    void darkeningPageShowsItsChanges();
    void crackScale_data();
    void crackScale();

private:
    StrangerThingsExperience *show(QWidget *page = nullptr);
    std::unique_ptr<QWidget> m_window;
};

void StrangerThingsExperienceTest::cleanup()
{
    m_window.reset();
    reducedMotion().setPrefersReducedMotion(false);
    appLifecycle().setState(AppLifecycleState::resumed);
}

StrangerThingsExperience *StrangerThingsExperienceTest::show(QWidget *page)
{
    auto *experience = new StrangerThingsExperience(QStringLiteral("stranger-things-st-1"), page ? page : new QWidget);
    experience->resize(1280, 720);
    m_window.reset(experience);
    experience->show();
    return experience;
}

void StrangerThingsExperienceTest::registeredForItsKind()
{
    std::unique_ptr<QWidget> experience(createExperience(ExperienceKind::StrangerThings, QStringLiteral("k"), new QWidget));
    QVERIFY(qobject_cast<StrangerThingsExperience *>(experience.get()));
    QCOMPARE(experience->objectName(), QStringLiteral("stranger-things-experience"));
    QVERIFY(experience->findChild<QWidget *>(QStringLiteral("stranger-things-stage")));
    std::unique_ptr<QWidget> button(createExperienceButton(ExperienceKind::StrangerThings));
    QCOMPARE(button->objectName(), QStringLiteral("stranger-things-experience-button"));
    QVERIFY(qobject_cast<QAbstractButton *>(button.get()));
}

void StrangerThingsExperienceTest::dieSize_data()
{
    QTest::addColumn<QSizeF>("stage");
    QTest::addColumn<double>("size");
    QTest::newRow("1280 by 720") << QSizeF(1280, 720) << 158.4;
    QTest::newRow("small, at least 132") << QSizeF(400, 300) << 132.0;
    QTest::newRow("large, at most 198") << QSizeF(2560, 1440) << 198.0;
}

void StrangerThingsExperienceTest::dieSize()
{
    QFETCH(QSizeF, stage);
    QFETCH(double, size);
    QVERIFY(qFuzzyCompare(rollingDieSize(stage), size));
    QVERIFY(qFuzzyCompare(rollingDieFrame(0.3, stage, false).size, size));
}

void StrangerThingsExperienceTest::entryTimeline()
{
    const QSizeF stage(1280, 720);
    auto at = [](double ms) { return ms / StrangerThingsExperience::kEntryMs; };
    // At the start the die is above the top edge.
    const RollingDieFrame start = rollingDieFrame(0, stage, false);
    QVERIFY(start.visible);
    QVERIFY(start.box.bottom() < 0);
    QVERIFY(rollingDieFrame(at(2267), stage, false).visible);
    QVERIFY(!rollingDieFrame(at(2268), stage, false).visible);
    QVERIFY(!rollingDieFrame(0.3, stage, true).visible);
    // Resting in place once the fall ends.
    const RollingDieFrame rest = rollingDieFrame(at(1566), stage, false);
    QVERIFY(std::abs(rest.box.top() - (0.64 * 720 - rest.size / 2)) < 1e-6);

    QCOMPARE(upsideDownStageFrame(at(1080)).crack, 0.0);
    QVERIFY(upsideDownStageFrame(at(1090)).crack > 0);
    QVERIFY(upsideDownStageFrame(at(1800)).crack < 1);
    QCOMPARE(upsideDownStageFrame(at(1809)).crack, 1.0);
    QCOMPARE(upsideDownStageFrame(at(1620)).flip, 0.0);
    QVERIFY(upsideDownStageFrame(at(1630)).flip > 0);
    QCOMPARE(upsideDownStageFrame(1).flip, 1.0);
    QCOMPARE(upsideDownStageFrame(at(1296)).dark, 0.0);
    QVERIFY(upsideDownStageFrame(at(1300)).dark > 0);
    QCOMPARE(upsideDownStageFrame(at(2538)).dark, 1.0);
    QVERIFY(!upsideDownStageFrame(0.34).showOverlay);
    QVERIFY(upsideDownStageFrame(0.35).showOverlay);
    QVERIFY(upsideDownStageFrame(0.83).showDie);
    QVERIFY(!upsideDownStageFrame(0.84).showDie);
    QVERIFY(upsideDownPageMatrix(0).isIdentity());
}

void StrangerThingsExperienceTest::throwAndReturn()
{
    ManualAnimationClock clock;
    StrangerThingsExperience *experience = show();
    auto *scope = StrangerThingsScope::maybeOf(experience->child());
    QVERIFY(scope);
    QVERIFY(!scope->active());
    scope->onToggle();
    QCOMPARE(experience->phase(), UpsideDownPhase::Rolling);
    QVERIFY(scope->active());
    QVERIFY(!StrangerThingsScope::isOpened(experience->child()));
    clock.advance(2690, kFrame);
    QCOMPARE(experience->phase(), UpsideDownPhase::Rolling);
    QVERIFY(!experience->isAtmosphereRunning());
    clock.advance(20, kFrame);
    QCOMPARE(experience->phase(), UpsideDownPhase::Opened);
    QVERIFY(StrangerThingsScope::isOpened(experience->child()));
    QVERIFY(experience->isAtmosphereRunning());
    QVERIFY(!experience->isEntryRunning());
    clock.advance(1000, kFrame);
    QVERIFY(experience->atmosphereValue() > 0);

    experience->toggle();
    QCOMPARE(experience->phase(), UpsideDownPhase::Exiting);
    QVERIFY(!experience->isAtmosphereRunning());
    QVERIFY(scope->active());
    QVERIFY(!scope->opened());
    clock.advance(740, kFrame);
    QCOMPARE(experience->phase(), UpsideDownPhase::Exiting);
    clock.advance(30, kFrame);
    QCOMPARE(experience->phase(), UpsideDownPhase::Idle);
    QCOMPARE(experience->entryValue(), 0.0);
    QVERIFY(!scope->active());
}

void StrangerThingsExperienceTest::wayBackStartsWhereThePageIs_data()
{
    QTest::addColumn<int>("exitAtMs");
    QTest::newRow("from the turned page") << StrangerThingsExperience::kEntryMs + 400;
    QTest::newRow("while darkening") << 1620;
}

void StrangerThingsExperienceTest::wayBackStartsWhereThePageIs()
{
    // Turning back shows no frame of its own before the way back runs: a page shown upright for a
    // moment would also let go of the page's kept picture.
    QFETCH(int, exitAtMs);
    ManualAnimationClock clock;
    StrangerThingsExperience *experience = show();
    experience->toggle();
    clock.advance(exitAtMs, kFrame);
    const double before = experience->entryValue();
    QVERIFY(before > 0.5);
    QList<double> shown;
    connect(experience, &StrangerThingsExperience::frameChanged, experience, [&] { shown << experience->entryValue(); });
    experience->exit();
    QCOMPARE(experience->phase(), UpsideDownPhase::Exiting);
    QVERIFY(!shown.isEmpty());
    for (double entry : std::as_const(shown))
        QCOMPARE(entry, before);
    clock.advance(kFrame, kFrame);
    QVERIFY(experience->entryValue() < before);
}

void StrangerThingsExperienceTest::pressDuringRollTurnsBack_data()
{
    QTest::addColumn<int>("pressAtMs");
    QTest::newRow("early in the fall") << 540;
    QTest::newRow("half way") << 1350;
    QTest::newRow("while turning") << 2160;
}

void StrangerThingsExperienceTest::pressDuringRollTurnsBack()
{
    QFETCH(int, pressAtMs);
    ManualAnimationClock clock;
    StrangerThingsExperience *experience = show();
    experience->toggle();
    clock.advance(pressAtMs, kFrame);
    const double v = experience->entryValue();
    QVERIFY(std::abs(v - double(pressAtMs) / StrangerThingsExperience::kEntryMs) < 0.01);
    experience->toggle();
    QCOMPARE(experience->phase(), UpsideDownPhase::Exiting);
    // From the current point, at the return's pace: v x 760 ms.
    const int back = int(std::lround(v * StrangerThingsExperience::kReturnMs));
    clock.advance(back - 20, kFrame);
    QCOMPARE(experience->phase(), UpsideDownPhase::Exiting);
    QVERIFY(experience->entryValue() > 0);
    QVERIFY(experience->entryValue() < v);
    clock.advance(30, kFrame);
    QCOMPARE(experience->phase(), UpsideDownPhase::Idle);
}

void StrangerThingsExperienceTest::escapeConsumedUnlessIdle()
{
    ManualAnimationClock clock;
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    auto *field = new KeyField;
    layout->addWidget(field);
    auto *experience = new StrangerThingsExperience(QStringLiteral("k"), new QWidget);
    layout->addWidget(experience);
    m_window.reset(holder);
    holder->show();
    QApplication::setActiveWindow(holder);
    field->setFocus();
    QVERIFY(waitUntil([&] { return field->hasFocus(); }));

    // Idle: not consumed.
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(field->escapes, 1);
    QCOMPARE(experience->phase(), UpsideDownPhase::Idle);

    // Rolling: consumed, and the page turns back.
    experience->toggle();
    field->setFocus();
    clock.advance(300, kFrame);
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(field->escapes, 1);
    QCOMPARE(experience->phase(), UpsideDownPhase::Exiting);
    // Exiting: consumed, nothing more happens.
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(field->escapes, 1);
    QCOMPARE(experience->phase(), UpsideDownPhase::Exiting);
    clock.advance(200, kFrame);
    QCOMPARE(experience->phase(), UpsideDownPhase::Idle);

    // Opened: consumed, the exit starts.
    experience->toggle();
    QVERIFY(throwOpens(clock, experience));
    QCOMPARE(experience->phase(), UpsideDownPhase::Opened);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(field->escapes, 1);
    QCOMPARE(experience->phase(), UpsideDownPhase::Exiting);
    // Other keys pass on.
    QTest::keyClick(field, Qt::Key_A);
    QCOMPARE(field->escapes, 1);
}

void StrangerThingsExperienceTest::pageTakesNoPointerWhileTurning()
{
    ManualAnimationClock clock;
    auto *page = new QWidget;
    StrangerThingsExperience *experience = show(page);
    auto blocked = [&] { return page->testAttribute(Qt::WA_TransparentForMouseEvents); };
    QVERIFY(!blocked());
    experience->toggle();
    QVERIFY(blocked());
    // Up to an entry of 0.999 (2697.3 ms) the page stays out of reach.
    clock.advance(2690, kFrame);
    QVERIFY(experience->entryValue() < 0.999);
    QVERIFY(blocked());
    clock.advance(20, kFrame);
    QVERIFY(!blocked());
    experience->exit();
    QVERIFY(blocked());
    clock.advance(800, kFrame);
    QCOMPARE(experience->phase(), UpsideDownPhase::Idle);
    QVERIFY(!blocked());
}

void StrangerThingsExperienceTest::reducedMotionTurnsAtOnce()
{
    ManualAnimationClock clock;
    reducedMotion().setPrefersReducedMotion(true);
    StrangerThingsExperience *experience = show();
    auto *die = experience->findChild<QWidget *>(QStringLiteral("stranger-things-d20"));
    auto *overlay = experience->findChild<UpsideDownPainter *>(QStringLiteral("stranger-upside-down-layer"));
    QVERIFY(die && overlay);
    experience->toggle();
    QCOMPARE(experience->phase(), UpsideDownPhase::Opened);
    QCOMPARE(experience->entryValue(), 1.0);
    QVERIFY(!experience->isEntryRunning());
    QVERIFY(!experience->isAtmosphereRunning());
    QVERIFY(die->isHidden());
    clock.advance(500, kFrame);
    QCOMPARE(overlay->values().drift, 0.0);
    QCOMPARE(overlay->values().darkness, 1.0);
    experience->toggle();
    QCOMPARE(experience->phase(), UpsideDownPhase::Idle);
    QCOMPARE(experience->entryValue(), 0.0);
}

void StrangerThingsExperienceTest::reducedMotionDuringRollOpens()
{
    ManualAnimationClock clock;
    StrangerThingsExperience *experience = show();
    experience->toggle();
    clock.advance(500, kFrame);
    reducedMotion().setPrefersReducedMotion(true);
    QCOMPARE(experience->phase(), UpsideDownPhase::Opened);
    QCOMPARE(experience->entryValue(), 1.0);
    // An exit in progress ends opened too.
    reducedMotion().setPrefersReducedMotion(false);
    QVERIFY(experience->isAtmosphereRunning());
    experience->exit();
    clock.advance(200, kFrame);
    reducedMotion().setPrefersReducedMotion(true);
    QCOMPARE(experience->phase(), UpsideDownPhase::Opened);
    QVERIFY(!experience->isAtmosphereRunning());
}

void StrangerThingsExperienceTest::atmosphereStopsInTheBackground()
{
    ManualAnimationClock clock;
    StrangerThingsExperience *experience = show();
    experience->toggle();
    clock.advance(1000, kFrame);
    // Back in front during the roll: nothing starts early.
    appLifecycle().setState(AppLifecycleState::hidden);
    appLifecycle().setState(AppLifecycleState::resumed);
    QVERIFY(!experience->isAtmosphereRunning());
    clock.advance(1800, kFrame);
    QCOMPARE(experience->phase(), UpsideDownPhase::Opened);
    QVERIFY(experience->isAtmosphereRunning());
    appLifecycle().setState(AppLifecycleState::paused);
    QVERIFY(!experience->isAtmosphereRunning());
    appLifecycle().setState(AppLifecycleState::resumed);
    QVERIFY(experience->isAtmosphereRunning());
}

void StrangerThingsExperienceTest::buttonFollowsTheScope()
{
    ManualAnimationClock clock;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *button = new StrangerThingsExperienceButton;
    layout->addWidget(button);
    StrangerThingsExperience *experience = show(page);
    QCOMPARE(button->objectName(), QStringLiteral("stranger-things-experience-button"));
    QVERIFY(button->width() >= 48 && button->height() >= 48);
    QCOMPARE(button->toolTip(), QStringLiteral("پرتاب تاس به دنیای وارونه"));
    button->click();
    QCOMPARE(experience->phase(), UpsideDownPhase::Rolling);
    QCOMPARE(button->toolTip(), QStringLiteral("بازگشت از دنیای وارونه"));
    // Always enabled, also while the page takes no pointer: a press turns back.
    QVERIFY(button->isEnabled());
    clock.advance(300, kFrame);
    button->click();
    QCOMPARE(experience->phase(), UpsideDownPhase::Exiting);
    clock.advance(400, kFrame);
    QCOMPARE(button->toolTip(), QStringLiteral("پرتاب تاس به دنیای وارونه"));
}

void StrangerThingsExperienceTest::exitButtonLeaves()
{
    ManualAnimationClock clock;
    StrangerThingsExperience *experience = show();
    auto *button = experience->findChild<QAbstractButton *>(QStringLiteral("stranger-things-exit-button"));
    QVERIFY(button);
    QVERIFY(!button->isVisible());
    experience->toggle();
    QVERIFY(throwOpens(clock, experience));
    QVERIFY(button->isVisible());
    QCOMPARE(button->toolTip(), QStringLiteral("بازگشت از دنیای وارونه (Esc)"));
    const QRect box(button->mapTo(experience, QPoint(0, 0)), button->size());
    QCOMPARE(box.left() + box.width() / 2, experience->width() / 2);
    QCOMPARE(experience->height() - box.bottom() - 1, 24);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(experience->phase(), UpsideDownPhase::Exiting);
}

void StrangerThingsExperienceTest::exitButtonSurfaceMovesAndCastsItsShadow()
{
    ManualAnimationClock clock;
    StrangerThingsExperience *experience = show();
    QApplication::setActiveWindow(experience);
    auto *button = experience->findChild<QAbstractButton *>(QStringLiteral("stranger-things-exit-button"));
    experience->toggle();
    QVERIFY(throwOpens(clock, experience));
    // Inside the disc, clear of the icon: the surface with its tint.
    const auto surface = [button] { return qRed(button->grab().toImage().pixel(8, 26)); };
    const int plain = surface();
    // Keyboard focus: the tint marks focus that came from the keyboard.
    button->setFocus(Qt::TabFocusReason);
    QVERIFY(button->hasFocus());
    clock.advance(100, kFrame);
    const int midway = surface();
    clock.advance(150, kFrame);
    const int focused = surface();
    // The focus tint, 0xE32636 at 0.28 over the near-black surface, comes in over 200 ms.
    QVERIFY2(plain < midway && midway < focused, qPrintable(QStringLiteral("%1 %2 %3").arg(plain).arg(midway).arg(focused)));
    QVERIFY(focused - plain > 30);
    button->clearFocus();
    clock.advance(250, kFrame);
    QCOMPARE(surface(), plain);

    // The red of its elevation lies just below it, and not further along the page.
    const QImage stage = experience->grab().toImage();
    const QRect box(button->mapTo(experience, QPoint(0, 0)), button->size());
    const int under = qRed(stage.pixel(box.center().x(), box.bottom() + 6));
    const int away = qRed(stage.pixel(box.center().x() + 160, box.bottom() + 6));
    QVERIFY2(under > away + 8, qPrintable(QStringLiteral("under %1, away %2").arg(under).arg(away)));
}

void StrangerThingsExperienceTest::painterEdges()
{
    const QSize size(800, 500);
    QVERIFY(isBlank(paintedOverlay(size, {0, 0, 0.5}), QRect(QPoint(0, 0), size)));
    // Darkness 0: the crack alone, around its origin; the corners and the vines' rows stay clear.
    const QImage crackOnly = paintedOverlay(size, {0, 0.6, 0.5});
    QVERIFY(!isBlank(crackOnly, QRect(390, 310, 20, 20)));
    QVERIFY(isBlank(crackOnly, QRect(0, 0, 60, 60)));
    QVERIFY(isBlank(crackOnly, QRect(0, 40, 40, 40)));
    // With darkness the vignette reaches the corners.
    QVERIFY(!isBlank(paintedOverlay(size, {1, 0, 0}), QRect(0, 0, 4, 4)));
    // Drift 0 is still: the same picture every frame; another drift moves it.
    const QImage still = paintedOverlay(size, {1, 1, 0});
    QCOMPARE(paintedOverlay(size, {1, 1, 0}), still);
    QVERIFY(paintedOverlay(size, {1, 1, 0.25}) != still);

    UpsideDownPainter painter;
    painter.setValues(0.5, 0.5, 0.1);
    QCOMPARE(painter.values(), (UpsideDownValues{0.5, 0.5, 0.1}));
}

void StrangerThingsExperienceTest::vinesLieOnTheirRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("left");
    for (int j = 0; j < 4; ++j) {
        QTest::addRow("left %d", j) << j << true;
        QTest::addRow("right %d", j) << j << false;
    }
}

void StrangerThingsExperienceTest::vinesLieOnTheirRows()
{
    // Each side grows four stems from beyond its edge, a cubic from row y towards reach r; halfway
    // along, the stem is its near-black body with the dark red vein down its middle.
    QFETCH(int, row);
    QFETCH(bool, left);
    const QSize size(800, 500);
    const double w = size.width(), h = size.height();
    const double y = (0.12 + 0.23 * row) * h;
    const double r = (0.16 + 0.07 * (row % 2)) * w;
    const auto X = [&](double v) { return left ? v : w - v; };
    const QPointF p0(left ? -18 : w + 18, y), p1(X(0.3 * r), y - 48), p2(X(0.68 * r), y + 54),
        p3(X(r), y + 34 * std::sin(2.1 * row));
    const QPointF halfway = (p0 + 3 * p1 + 3 * p2 + p3) / 8;

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x80, 0x80, 0x80));
    {
        QPainter painter(&image);
        paintUpsideDown(painter, size, {1, 0, 0});
    }
    const QColor stem = image.pixelColor(halfway.toPoint());
    QVERIFY2(stem.red() < 100 && stem.green() < 30 && stem.blue() < 40, qPrintable(stem.name()));
    QVERIFY2(stem.red() > stem.green(), qPrintable(stem.name()));
    // Off the stems, the grey only darkens under the atmosphere.
    const QColor open = image.pixelColor(QPoint(int(w / 2), int(y)));
    QVERIFY2(open.green() > 60, qPrintable(open.name()));
}

// The painter's hash: the fractional part of sin(12.9898 n) x 43758.5453.
double hash01(double n)
{
    const double v = std::sin(12.9898 * n) * 43758.5453;
    return v - std::floor(v);
}

void StrangerThingsExperienceTest::largeSporesStreak()
{
    // At drift 0 the spores stand where the hash puts them. Every spore larger than 0.72 of the range
    // trails a pale streak from 2.4 radii above it to 2.8 below, leaning with its sway; near its lower
    // end the streak is lighter than the page beside it. Crowded spores are left out, so a neighbour
    // cannot stand in for the streak.
    const QSize size(800, 500);
    const QImage image = paintedOverlay(size, {1, 0, 0});
    struct Spore {
        QPointF at;
        double t, sway, alpha;
        bool large;
    };
    QList<Spore> spores;
    for (int i = 0; i < 132; ++i) {
        const double s = hash01(47 * i + 2);
        const double sway = std::sin(0.91 * i) * (15 + 34 * s);
        const double x = std::fmod(hash01(17 * i + 3) * size.width() + sway + size.width(), size.width());
        const double y = (std::fmod(hash01(29 * i + 11), 1.12) - 0.06) * size.height();
        spores.append({QPointF(x, y), 0.65 + 3.1 * s, sway, 0.24 + 0.58 * hash01(23 * i + 19), s > 0.72});
    }
    int checked = 0;
    for (const Spore &spore : std::as_const(spores)) {
        if (!spore.large)
            continue;
        const bool alone = std::all_of(spores.cbegin(), spores.cend(), [&](const Spore &other) {
            return &other == &spore || QLineF(other.at, spore.at).length() > 30;
        });
        const double lean = spore.sway > 0 ? 1 : -1;
        const QPointF top = spore.at + QPointF(0, -2.4 * spore.t);
        const QPointF tip = top + 0.9 * (spore.at + QPointF(lean * spore.t, 2.8 * spore.t) - top);
        if (!alone || !QRectF(10, 10, size.width() - 20, size.height() - 20).contains(tip))
            continue;
        int onStreak = 0;   // the line is thinner than two pixels: its lightest pixel near the point
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                onStreak = std::max(onStreak, qGreen(image.pixel(tip.toPoint() + QPoint(dx, dy))));
        const int beside = std::max(qGreen(image.pixel((tip + QPointF(2 * spore.t + 3, 0)).toPoint())),
                                    qGreen(image.pixel((tip - QPointF(2 * spore.t + 3, 0)).toPoint())));
        // The streak is 0xE8DEDA at 0.42 of the spore's alpha; half of it at least where it is thinnest.
        QVERIFY2(onStreak > beside + 0xDE * 0.42 * spore.alpha / 2, qPrintable(QStringLiteral("spore at %1,%2: %3 on the streak, %4 beside")
                                                        .arg(spore.at.x()).arg(spore.at.y()).arg(onStreak).arg(beside)));
        ++checked;
    }
    QVERIFY(checked >= 3);
}

void StrangerThingsExperienceTest::layerPaintsTheOverlay_data()
{
    // Values the layer takes one after another, each painted as the user would see it: while the
    // page darkens and the crack opens, once it all stands still (painted twice, the second time from
    // the kept picture) and as the vines and the haze drift on from there.
    QTest::addColumn<QList<UpsideDownValues>>("frames");
    QTest::newRow("crack alone") << QList<UpsideDownValues>{{0, 0.3, 0}};
    QTest::newRow("darkening") << QList<UpsideDownValues>{{0.2, 0.8, 0}, {0.45, 1, 0}, {0.7, 1, 0}};
    QTest::newRow("standing still") << QList<UpsideDownValues>{{1, 1, 0.3}, {1, 1, 0.3}};
    QTest::newRow("drifting on") << QList<UpsideDownValues>{{1, 1, 0.3}, {1, 1, 0.3}, {1, 1, 0.3021}, {1, 1, 0.3077}, {1, 1, 0.41}};
    QTest::newRow("way back") << QList<UpsideDownValues>{{1, 1, 0.52}, {1, 1, 0.52}, {0.8, 1, 0.52}, {0.3, 0.6, 0.52}};
}

void StrangerThingsExperienceTest::layerPaintsTheOverlay()
{
    // However the layer keeps its pictures, every frame is the overlay painted afresh at its values.
    // The vines of a side sway on in steps of 1/256 of the loop: with drift, only the band between
    // them is compared.
    QFETCH(QList<UpsideDownValues>, frames);
    const QSize size(800, 500);
    const QRect between(270, 0, 260, 500);
    UpsideDownPainter layer;
    layer.resize(size);
    for (const UpsideDownValues &values : std::as_const(frames)) {
        layer.setValues(values.darkness, values.crack, values.drift);
        QImage shown(size, QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        layer.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        const int difference = largestDifference(shown, paintedOverlay(size, values),
                                                 values.drift == 0 ? QRect(QPoint(0, 0), size) : between);
        QVERIFY2(difference <= 5, qPrintable(QStringLiteral("darkness %1, crack %2, drift %3: %4 apart")
                                                 .arg(values.darkness).arg(values.crack).arg(values.drift).arg(difference)));
    }
}

void StrangerThingsExperienceTest::driftRepaintsOnlyWhatMoved_data()
{
    // From a drift painted on screen to the next one: a frame's step, one where a side's vines sway
    // on (the steps fall at 1/256 of the loop, the other side half a step later) and a long jump
    // that moves nearly everything; and the share of the window repainted at most.
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("share");
    QTest::newRow("a frame") << 0.3 << 0.3006 << 0.1;
    QTest::newRow("vines sway on") << 76.9 / 256 << 77.1 / 256 << 0.5;
    QTest::newRow("long jump") << 0.3 << 0.47 << 1.0;
}

void StrangerThingsExperienceTest::driftRepaintsOnlyWhatMoved()
{
    // While only the drift moves, the layer asks for a repaint where it changed: every pixel of the
    // overlay that differs between the two drifts is repainted, the rest of the window is not.
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, share);
    class Floor : public QWidget {
    public:
        using QWidget::QWidget;
        QRegion painted;

    protected:
        void paintEvent(QPaintEvent *event) override
        {
            painted += event->region();
            QPainter(this).fillRect(event->rect(), QColor(40, 60, 90));
        }
    };
    const QSize size(800, 500);
    auto *window = new QWidget;
    m_window.reset(window);
    window->resize(size);
    auto *floor = new Floor(window);
    floor->resize(size);
    auto *layer = new UpsideDownPainter(window);
    layer->resize(size);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const auto picture = [layer, size] {
        QImage shown(size, QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        layer->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        return shown;
    };
    floor->painted = {};
    layer->setValues(1, 1, from);
    QVERIFY(waitUntil([floor, size] { return QRegion(QRect(QPoint(0, 0), size)).subtracted(floor->painted).isEmpty(); }));
    const QImage before = picture();
    floor->painted = {};
    layer->setValues(1, 1, to);
    QVERIFY(waitUntil([floor] { return !floor->painted.isEmpty(); }));
    const QImage after = picture();
    int changed = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y))
                continue;
            ++changed;
            QVERIFY2(floor->painted.contains(QPoint(x, y)), qPrintable(QStringLiteral("%1, %2 changed unpainted").arg(x).arg(y)));
        }
    }
    QVERIFY(changed > 0);
    qint64 area = 0;
    for (const QRect &r : floor->painted)
        area += qint64(r.width()) * r.height();
    QVERIFY(area <= share * size.width() * size.height());
}

void StrangerThingsExperienceTest::turnTransform()
{
    const QSizeF page(1280, 720);
    QVERIFY(upsideDownTurn(0, page).isIdentity());
    // Fully turned: the exact mirror about the middle row, so the picture is blitted.
    const QTransform turned = upsideDownTurn(1, page);
    QCOMPARE(turned.type(), QTransform::TxScale);
    QCOMPARE(turned.map(QPointF(100, 40)), QPointF(100, 680));
    // Edge-on half way: every row lies on the middle one.
    QVERIFY(std::abs(upsideDownTurn(0.5, page).map(QPointF(100, 100)).y() - 360) < 0.01);
    // On the way the upper edge comes towards the viewer and shows wider than the lower one.
    const QTransform quarter = upsideDownTurn(0.25, page);
    QVERIFY(quarter.map(QPointF(0, 0)).x() < 0);
    QVERIFY(quarter.map(QPointF(0, 720)).x() > 0);
    const QPointF centre = quarter.map(QPointF(640, 360));
    QVERIFY(std::abs(centre.x() - 640) < 1e-3 && std::abs(centre.y() - 360) < 1e-3);
}

void StrangerThingsExperienceTest::turnedPageTakesMirroredClicks()
{
    ManualAnimationClock clock;
    auto *page = new QWidget;
    auto *top = new QPushButton(QStringLiteral("top"), page);
    top->setGeometry(100, 40, 200, 60);
    QSignalSpy clicked(top, &QPushButton::clicked);
    StrangerThingsExperience *experience = show(page);
    QVERIFY(QTest::qWaitForWindowExposed(experience));
    QVERIFY(!experience->turnView());
    experience->toggle();
    QVERIFY(throwOpens(clock, experience));
    QCOMPARE(experience->phase(), UpsideDownPhase::Opened);
    UpsideDownTurnView *view = experience->turnView();
    QVERIFY(view);
    QCOMPARE(view->flip(), 1.0);
    QCOMPARE(view->size(), experience->size());
    // The button that stood at the top now shows at the bottom, 620 to 680.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(200, 650));
    QCOMPARE(clicked.count(), 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(200, 70));
    QCOMPARE(clicked.count(), 1);
    // The page is still found under its scope through the view.
    QCOMPARE(StrangerThingsScope::maybeOf(top), StrangerThingsScope::maybeOf(view));
    QVERIFY(StrangerThingsScope::isOpened(top));
}

void StrangerThingsExperienceTest::wheelDownOnTheTurnedPageScrollsUp()
{
    ManualAnimationClock clock;
    auto *page = new QScrollArea;
    auto *content = new QWidget;
    content->setFixedSize(1000, 4000);
    page->setWidget(content);
    UpsideDownScrollController controller(QStringLiteral("test"));
    controller.attach(page);
    StrangerThingsExperience *experience = show(page);
    QVERIFY(QTest::qWaitForWindowExposed(experience));
    experience->toggle();
    QVERIFY(throwOpens(clock, experience));
    controller.setUpsideDown(true);
    QScrollBar *bar = page->verticalScrollBar();
    bar->setValue(1500);
    UpsideDownTurnView *view = experience->turnView();
    QVERIFY(view);
    const QPointF at(640, 360);
    QWheelEvent down(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &down);
    // Mirrored, the content moves up on the screen: down in the page, towards its start.
    QVERIFY(bar->value() < 1500);
}

void StrangerThingsExperienceTest::turnedScrollRepaintsOnlyTheUncoveredStrip()
{
    // An opaque body of 40 px bands, each its own colour, that notes what it paints.
    class Bands : public QWidget {
    public:
        Bands()
        {
            setAttribute(Qt::WA_OpaquePaintEvent);
            setFixedSize(1280, 4000);
        }
        static QColor band(int y) { return QColor::fromHsv((y / 40) * 37 % 360, 200, 90 + (y / 40) % 5 * 30); }
        QRegion painted;

    protected:
        void paintEvent(QPaintEvent *event) override
        {
            painted += event->region();
            QPainter painter(this);
            for (const QRect &r : event->region())
                for (int y = r.top() / 40 * 40; y <= r.bottom(); y += 40)
                    painter.fillRect(QRect(r.left(), y, r.width(), 40) & r, band(y));
        }
    };
    ManualAnimationClock clock;
    auto *page = new QWidget;
    auto *area = new QScrollArea(page);
    area->setGeometry(0, 0, 1280, 720);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *bands = new Bands;
    area->setWidget(bands);
    // A bar laid over the top of the scrolled part, standing still while it scrolls.
    auto *header = new QWidget(page);
    header->setGeometry(0, 0, 1280, 60);
    header->setAutoFillBackground(true);
    QPalette black = header->palette();
    black.setColor(QPalette::Window, Qt::black);
    header->setPalette(black);
    StrangerThingsExperience *experience = show(page);
    QVERIFY(QTest::qWaitForWindowExposed(experience));
    experience->toggle();
    QVERIFY(throwOpens(clock, experience));
    UpsideDownTurnView *view = experience->turnView();
    QVERIFY(view);
    clock.advance(kFrame, kFrame);
    bands->painted = {};
    // Two steps as the user takes them (the bar moved, as by a drag, the wheel or the keys).
    QScrollBar *bar = area->verticalScrollBar();
    bar->setSliderPosition(120);
    clock.advance(kFrame, kFrame);
    bar->setSliderPosition(240);
    clock.advance(kFrame, kFrame);
    QCOMPARE(bar->value(), 240);
    // Only the uncovered rows and those under the bar were painted, not the rows in between.
    QVERIFY(bands->painted.contains(QPoint(640, 240 + 690)));
    QVERIFY(!bands->painted.contains(QPoint(640, 240 + 360)));
    // Yet the turned picture shows the content at its new place: page row y at 719 - y, tinted.
    const QImage shot = view->grab().toImage();
    const ColorMatrix tint = upsideDownPageMatrix(1);
    const auto matches = [](QRgb a, QColor b) {
        return std::abs(qRed(a) - b.red()) <= 2 && std::abs(qGreen(a) - b.green()) <= 2 && std::abs(qBlue(a) - b.blue()) <= 2;
    };
    for (int y : {70, 130, 300, 360, 450, 600, 650, 700}) {
        const QRgb shown = shot.pixel(640, 719 - y);
        QVERIFY2(matches(shown, tint.map(Bands::band(240 + y))), qPrintable(QStringLiteral("page row %1").arg(y)));
    }
    QVERIFY(matches(shot.pixel(640, 719 - 30), tint.map(QColor(Qt::black))));
}

void StrangerThingsExperienceTest::turnedPageShowsItsChanges()
{
    // The turned page is shown from a kept copy: what the page repaints afterwards (a picture that
    // arrives, a hover) still reaches the screen, at its mirrored place, tinted.
    ManualAnimationClock clock;
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette ground = page->palette();
    ground.setColor(QPalette::Window, QColor(30, 90, 140));
    page->setPalette(ground);
    auto *tile = new QWidget(page);
    tile->setGeometry(100, 100, 200, 120);
    tile->setAutoFillBackground(true);
    QPalette tilePalette = tile->palette();
    tilePalette.setColor(QPalette::Window, QColor(200, 60, 40));
    tile->setPalette(tilePalette);
    StrangerThingsExperience *experience = show(page);
    QVERIFY(QTest::qWaitForWindowExposed(experience));
    experience->toggle();
    QVERIFY(throwOpens(clock, experience));
    UpsideDownTurnView *view = experience->turnView();
    QVERIFY(view);
    clock.advance(kFrame, kFrame);
    const ColorMatrix tint = upsideDownPageMatrix(1);
    const auto matches = [](QRgb a, QColor b) {
        return std::abs(qRed(a) - b.red()) <= 2 && std::abs(qGreen(a) - b.green()) <= 2 && std::abs(qBlue(a) - b.blue()) <= 2;
    };
    // Page point (x, y) shows at (x, 719 - y).
    const auto shownAt = [view](QPoint p) { return view->grab().toImage().pixel(p.x(), 719 - p.y()); };
    QVERIFY(matches(shownAt({200, 160}), tint.map(QColor(200, 60, 40))));
    tilePalette.setColor(QPalette::Window, QColor(60, 200, 90));
    tile->setPalette(tilePalette);
    tile->update();
    QVERIFY(waitUntil([&] {
        clock.advance(kFrame, kFrame);
        return matches(shownAt({200, 160}), tint.map(QColor(60, 200, 90)));
    }));
    QVERIFY(matches(shownAt({640, 400}), tint.map(QColor(30, 90, 140))));
}

void StrangerThingsExperienceTest::pageComesBackUpright()
{
    ManualAnimationClock clock;
    auto *page = new QWidget;
    StrangerThingsExperience *experience = show(page);
    experience->toggle();
    clock.advance(300, kFrame);
    QVERIFY(experience->turnView());
    QCOMPARE(page->graphicsProxyWidget(), experience->turnView()->proxy());
    experience->exit();
    clock.advance(800, kFrame);
    QCOMPARE(experience->phase(), UpsideDownPhase::Idle);
    QVERIFY(!experience->turnView());
    QVERIFY(!page->graphicsProxyWidget());
    QVERIFY(experience->stage()->isAncestorOf(page));
    QVERIFY(page->isVisible());
    QCOMPARE(page->geometry(), experience->stage()->rect());
    // The layers keep their order above the page.
    auto *exitLayer = experience->findChild<QWidget *>(QStringLiteral("stranger-things-exit-layer"));
    const QObjectList &order = experience->stage()->children();
    QVERIFY(order.indexOf(page) < order.indexOf(exitLayer));
}

void StrangerThingsExperienceTest::atmosphereDoesNotRepaintThePage()
{
    class CountingPage : public QWidget {
    public:
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            ++paints;
            QPainter(this).fillRect(rect(), QColor(40, 60, 90));
        }
    };
    ManualAnimationClock clock;
    auto *page = new CountingPage;
    StrangerThingsExperience *experience = show(page);
    QVERIFY(QTest::qWaitForWindowExposed(experience));
    experience->toggle();
    QVERIFY(throwOpens(clock, experience));
    QVERIFY(experience->isAtmosphereRunning());
    experience->repaint();
    const int before = page->paints;
    for (int frame = 0; frame < 10; ++frame) {
        clock.advance(17);
        experience->repaint();
    }
    // The vines and spores move above a kept picture of the page.
    QCOMPARE(page->paints, before);
    // A change of the page itself reaches the screen through the proxy.
    page->update();
    QVERIFY(waitUntil([&] { return page->paints > before; }));
}

void StrangerThingsExperienceTest::darkeningPageShowsItsChanges()
{
    // While the page darkens, each frame tints its kept picture anew instead of rendering the page
    // again; what the page repaints meanwhile still reaches the screen.
    class PlainPage : public QWidget {
    public:
        int paints = 0;
        QColor colour = QColor(40, 160, 200);

    protected:
        void paintEvent(QPaintEvent *) override
        {
            ++paints;
            QPainter(this).fillRect(rect(), colour);
        }
    };
    ManualAnimationClock clock;
    auto *page = new PlainPage;
    StrangerThingsExperience *experience = show(page);
    QVERIFY(QTest::qWaitForWindowExposed(experience));
    experience->toggle();
    const auto darkness = [experience] { return upsideDownStageFrame(experience->entryValue()).dark; };
    clock.advanceUntil(StrangerThingsExperience::kEntryMs, [&] { return darkness() > 0.1; }, 17);
    UpsideDownTurnView *view = experience->turnView();
    QVERIFY(view);
    const auto matches = [](QRgb shown, QColor expected) {
        return std::abs(qRed(shown) - expected.red()) <= 2 && std::abs(qGreen(shown) - expected.green()) <= 2 &&
               std::abs(qBlue(shown) - expected.blue()) <= 2;
    };
    // The middle of the page stays at the middle of the view through the turn.
    const auto middle = [view] { return view->grab().toImage().pixel(640, 360); };
    experience->repaint();
    const int before = page->paints;
    double last = darkness();
    for (int frame = 0; frame < 4; ++frame) {
        clock.advance(17, 17);
        experience->repaint();
        QVERIFY(darkness() > last);
        last = darkness();
        QVERIFY2(matches(middle(), upsideDownPageMatrix(darkness()).map(page->colour)), qPrintable(QString::number(frame)));
    }
    QCOMPARE(page->paints, before);
    page->colour = QColor(220, 200, 60);
    page->update();
    QVERIFY(waitUntil([&] { return page->paints > before; }));
    clock.advance(17, 17);
    experience->repaint();
    QVERIFY(darkness() < 1);
    QVERIFY(matches(middle(), upsideDownPageMatrix(darkness()).map(page->colour)));
}

void StrangerThingsExperienceTest::tintStaysWithinAUnitOfTheMatrix()
{
    QImage image(64, 8, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 4, 255 - x * 3, (x * 37 + y * 11) % 256, y == 7 ? 128 : 255));
    const ColorMatrix matrix = upsideDownPageMatrix(0.6);
    QImage tinted = image;
    matrix.apply(tinted);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb expected = qPremultiply(matrix.map(qUnpremultiply(image.pixel(x, y))));
            const QRgb got = tinted.pixel(x, y);
            QVERIFY2(std::abs(qRed(got) - qRed(expected)) <= 1 && std::abs(qGreen(got) - qGreen(expected)) <= 1 &&
                         std::abs(qBlue(got) - qBlue(expected)) <= 1 && qAlpha(got) == qAlpha(expected),
                     qPrintable(QStringLiteral("at %1, %2").arg(x).arg(y)));
        }
    }
}

void StrangerThingsExperienceTest::crackScale_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("scale");
    QTest::newRow("1920 by 1080, capped") << QSizeF(1920, 1080) << 1000.0;
    QTest::newRow("800 by 500, raised") << QSizeF(800, 500) << 540.0;
    QTest::newRow("1280 by 720") << QSizeF(1280, 720) << 720.0;
}

void StrangerThingsExperienceTest::crackScale()
{
    QFETCH(QSizeF, size);
    QFETCH(double, scale);
    QCOMPARE(upsideDownCrackScale(size), scale);
}

APP_TEST_MAIN(StrangerThingsExperienceTest)
#include "tst_stranger_things_experience.moc"
