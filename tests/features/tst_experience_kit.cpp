/*
 * Checks the drawing helpers and the stored state behind the special experiences, mostly by
 * comparing a result with numbers worked out by hand or with a second, plainer way of drawing the
 * same thing. QtTest runs the private slots in declaration order and feeds each test the rows of
 * its matching _data function. The widget tests grab real windows and read single pixels, and the
 * timer test moves time by hand instead of waiting. The store tests share one set of preferences,
 * which is emptied before every test and row so that no count or claim leaks from one into the
 * next.
 */
#include "features/special_experience/color_matrix.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/experience_timer.h"
#include "features/special_experience/special_experience_store.h"
#include "platform/preference_store.h"

#include "manual_animation_clock.h"
#include "test_main.h"
#include "wait.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace ExperienceKit;
using testsupport::waitTask;

class ExperienceKitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();

    void pathBounds_data();
    void pathBounds();
    void badPathText_data();
    void badPathText();
    void seededSequences();
    void scatterAndIntervals();
    void alignmentGradients();
    void roundedShadowMatchesTheWholeBlur_data();
    void roundedShadowMatchesTheWholeBlur();
    void colorMatrix();
    void colorMatrixOverARow_data();
    void colorMatrixOverARow();
    void projective();
    void effectShowsALiveWidgetThroughTheMatrix();
    void attachedEffectRepaintsOnlyWhatChanged_data();
    void attachedEffectRepaintsOnlyWhatChanged();
    void tintedRenderKeepsTextAlignment_data();
    void tintedRenderKeepsTextAlignment();
    void timerFollowsTheAnimationClock();

    void storeClaimsOnce();
    void storeCounters_data();
    void storeCounters();
    void storeKeepsCallOrder();
    void storeLeavesOtherTypes();
    void failingStoreAnswersFalse();

private:
    // Kept out of the slots section, since QtTest would otherwise run it as a test of its own.
    PreferenceStore *prefs();
};

// Opening is a coroutine, so the helper waits for it and hands back the plain pointer. Callers
// only borrow that pointer and don't delete it.
PreferenceStore *ExperienceKitTest::prefs()
{
    return waitTask(PreferenceStore::open());
}

// QtTest calls this before each test function and again before each data row. The counter rows all
// write the same key, so without the clearing the "absent" case would depend on what ran earlier.
void ExperienceKitTest::init()
{
    PreferenceStore *store = prefs();
    for (const QString &key : store->keys())
        store->remove(key);
}

void ExperienceKitTest::pathBounds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRectF>("bounds");
    // The expected box is that of the curve, not of its control points. The right corner runs from
    // x 21 through control 22 to 19 and turns at t = 0.25: 0.5625 * 21 + 0.375 * 22 + 0.0625 * 19
    // = 21.25. The left corner likewise reaches 2.75 rather than 2.
    QTest::newRow("vial, quadratic corners") << "M 9,3 L 15,3 L 15,9 L 21,19 Q 22,21 19,21 L 5,21 Q 2,21 3,19 L 9,9 Z"
                                             << QRectF(QPointF(2.75, 3), QPointF(21.25, 21));
    // These numbers carry the typographic minus U+2212 in place of the ASCII hyphen, and the
    // parser has to read both as a sign.
    QTest::newRow("van body, minus signs")
        << QStringLiteral("M \u2212106,30 L \u2212106,\u221242 Q \u2212106,\u221249 \u221298,\u221249 L 45,\u221249 L 94,\u221224 "
                          "Q 104,\u221219 106,\u22127 L 110,30 Z")
        << QRectF(QPointF(-106, -49), QPointF(110, 30));
    QTest::newRow("cab window") << QStringLiteral("M 52,\u221237 L 89,\u221218 L 65,\u22127 L 25,\u22127 L 25,\u221237 Z")
                                << QRectF(QPointF(25, -37), QPointF(89, -7));
    // Both ends lie at y 120 with controls 5 above and 5 below, so the curve swings evenly about
    // 120. Its extremes come at t of about 0.21 and 0.79, 1.443 away from the middle line.
    QTest::newRow("cubic liquid surface") << "M 130,120 C 160,115 211,125 250,120"
                                          << QRectF(QPointF(130, 118.557), QPointF(250, 121.443));
}

void ExperienceKitTest::pathBounds()
{
    QFETCH(QString, text);
    QFETCH(QRectF, bounds);
    // boundingRect() solves for the turning points of the curves; controlPointRect() would give
    // the wider box and fail the rows with curves. The edges are compared within 0.01 because the
    // expected values are rounded to three decimals.
    const QRectF got = pathFromText(text).boundingRect();
    QVERIFY2(std::abs(got.left() - bounds.left()) < 0.01 && std::abs(got.top() - bounds.top()) < 0.01
                 && std::abs(got.right() - bounds.right()) < 0.01 && std::abs(got.bottom() - bounds.bottom()) < 0.01,
             qPrintable(QStringLiteral("%1,%2 %3,%4").arg(got.left()).arg(got.top()).arg(got.right()).arg(got.bottom())));
}

void ExperienceKitTest::badPathText_data()
{
    // Each row breaks one rule: a command the parser doesn't take, a point with an x but no y, and
    // coordinates before the first command.
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown command") << "M 0,0 A 1,1 2,2";
    QTest::newRow("missing number") << "M 0,0 L 5";
    QTest::newRow("number without command") << "0,0 L 5,5";
}

void ExperienceKitTest::badPathText()
{
    QFETCH(QString, text);
    // Bad text has to throw, so a typo in a path shows up at once instead of as a partly drawn
    // shape.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, pathFromText(text));
}

void ExperienceKitTest::seededSequences()
{
    // Two generators with the same seed are stepped in turn with a third one, which also shows
    // that they share no state: drawing from one must not move another along.
    SeededRandom a(42), b(42), c(43);
    QList<double> first, second, other;
    for (int i = 0; i < 16; ++i) {
        first.append(a.nextDouble());
        second.append(b.nextDouble());
        other.append(c.nextDouble());
    }
    QCOMPARE(first, second);
    QVERIFY(first != other);
    for (double v : first)
        QVERIFY(v >= 0 && v < 1);
    // The upper bound is exclusive, so nextInt(5) gives 0 to 4 and can index a list of five
    // directly.
    SeededRandom ints(7);
    for (int i = 0; i < 100; ++i) {
        const int v = ints.nextInt(5);
        QVERIFY(v >= 0 && v < 5);
    }
    // An empty range answers 0 instead of dividing by zero, but 0 is then no valid index, so a
    // caller with an empty list still has to check.
    QCOMPARE(ints.nextInt(0), 0);
}

void ExperienceKitTest::scatterAndIntervals()
{
    // frac(sin(12.9898) x 43758.5453)
    const double expected = std::sin(12.9898) * 43758.5453 - std::floor(std::sin(12.9898) * 43758.5453);
    QCOMPARE(scatterHash(1), expected);
    // A sine is negative for about half its arguments. Cutting such a product off toward zero
    // would leave a negative fraction, so the range from 0 to below 1 needs rounding down, as in
    // the expected value above.
    for (int n = 0; n < 50; ++n)
        QVERIFY(scatterHash(n) >= 0 && scatterHash(n) < 1);
    // Progress within a part of a longer run, clamped at both ends: 0.4 in the span 0.2 to 0.6 is
    // 0.2 / 0.4 = 0.5, while 0.1 and 0.9 fall outside and give 0 and 1.
    QCOMPARE(interval(0.1, 0.2, 0.6), 0.0);
    QCOMPARE(interval(0.4, 0.2, 0.6), 0.5);
    QCOMPARE(interval(0.9, 0.2, 0.6), 1.0);
    // A span of no length acts as a step: 1 from its position on, 0 before it. The plain division
    // would be 0 / 0 here.
    QCOMPARE(interval(0.5, 0.5, 0.5), 1.0);
    QCOMPARE(interval(0.4, 0.5, 0.5), 0.0);
    // Ease-out-cubic is 1 - (1 - t)^3, so halfway gives 1 - 0.125 = 0.875.
    QCOMPARE(curveAt(Curve::EaseOutCubic, 0.5), 0.875);
    QCOMPARE(curveAt(Curve::EaseOutCubic, 1), 1.0);
    // Ease-out-back overshoots before it settles.
    double peak = 0;
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, curveAt(Curve::EaseOutBack, i / 100.0));
    QVERIFY(peak > 1.0);
}

void ExperienceKitTest::alignmentGradients()
{
    const QRectF box(10, 20, 100, 50);
    // Alignments run from -1 to 1 on each axis with 0 in the middle, whatever the size of the box.
    QCOMPARE(alignmentPoint(box, {-1, -1}), box.topLeft());
    QCOMPARE(alignmentPoint(box, {1, 1}), box.bottomRight());
    QCOMPARE(alignmentPoint(box, {0, 0}), box.center());
    const QRadialGradient radial = radialGradient(box, {-0.35, -0.42}, 0.95, {Qt::white, Qt::red, Qt::blue});
    // The radius is a share of the shorter side: 0.95 * 50 = 47.5. Taken from the width it would
    // be 95.
    QCOMPARE(radial.radius(), 47.5);
    QCOMPARE(radial.stops().size(), 3);
    // Colours given without positions are spread evenly, so the second of three sits at 0.5.
    // Positions that are given, as for the linear gradient below, are kept.
    QCOMPARE(radial.stops().at(1).first, 0.5);
    const QLinearGradient linear = linearGradient(box, {-1, 0}, {1, 0}, {Qt::white, Qt::black}, {0.2, 0.9});
    QCOMPARE(linear.stops().at(0).first, 0.2);
    // Alignment (-1, 0) is the middle of the left edge: x 10 and y 20 + 50 / 2 = 45.
    QCOMPARE(linear.start(), QPointF(10, 45));
}

void ExperienceKitTest::colorMatrix()
{
    // The Upside Down tint.
    const ColorMatrix upsideDown({0.5, 0.18, 0.12, 0, -15, 0.09, 0.25, 0.06, 0, -30, 0.12, 0.05, 0.12, 0, -29, 0, 0, 0, 1, 0});
    // Each row holds four factors and an offset in channel units. Red is 200 * 0.5 + 100 * 0.18 +
    // 50 * 0.12 - 15 = 109, green 18 + 25 + 3 - 30 = 16, blue 24 + 5 + 6 - 29 = 6.
    QCOMPARE(upsideDown.map(qRgba(200, 100, 50, 255)), qRgba(109, 16, 6, 255));
    // Offsets clamp to the channel range.
    QCOMPARE(upsideDown.map(qRgba(0, 0, 0, 128)), qRgba(0, 0, 0, 128));
    // fromIdentity() blends each entry from the identity toward this matrix, which lets a tint
    // fade in. At one half the first entry goes from 1 to 0.75, midway to 0.5, and the red offset
    // from 0 to -7.5.
    QVERIFY(upsideDown.fromIdentity(0).isIdentity());
    QCOMPARE(upsideDown.fromIdentity(1), upsideDown);
    QCOMPARE(upsideDown.fromIdentity(0.5).entries()[0], 0.75);
    QCOMPARE(upsideDown.fromIdentity(0.5).entries()[4], -7.5);

    // An image is worked on unpremultiplied: a half-transparent pixel keeps its colour's proportions.
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixelColor(0, 0, QColor(200, 100, 50, 128));
    const ColorMatrix redOnly({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
    redOnly.apply(image);
    const QColor out = image.pixelColor(0, 0);
    QCOMPARE(out.alpha(), 128);
    // Stored premultiplied, red 200 at alpha 128 becomes about 100, so dividing the alpha out
    // again can miss the original by one.
    QVERIFY(std::abs(out.red() - 200) <= 1);
    QCOMPARE(out.green(), 0);
    QCOMPARE(out.blue(), 0);
}

void ExperienceKitTest::colorMatrixOverARow_data()
{
    QTest::addColumn<QImage::Format>("format");
    // The column that is made fully transparent, or -1 for none.
    QTest::addColumn<int>("clearAt");
    QTest::newRow("opaque row") << QImage::Format_ARGB32_Premultiplied << -1;
    QTest::newRow("a clear pixel inside it") << QImage::Format_ARGB32_Premultiplied << 21;
    QTest::newRow("without alpha") << QImage::Format_RGB32 << -1;
}

void ExperienceKitTest::colorMatrixOverARow()
{
    QFETCH(QImage::Format, format);
    QFETCH(int, clearAt);
    // Every pixel of a row that is no whole number of the wide steps takes map()'s colour within a
    // unit, wherever the row starts.
    const ColorMatrix silo({0.72, 0.18, 0.06, 0, -13, 0.1, 0.61, 0.08, 0, -17, 0.05, 0.1, 0.48, 0, -20, 0, 0, 0, 1, 0});
    // The tinted part is 50 pixels wide and starts at column 3, so it leaves a remainder after
    // steps of 4, 8 or 16 pixels. The three columns before it must come through untouched.
    QImage image(53, 2, format);
    for (int x = 0; x < image.width(); ++x) {
        image.setPixel(x, 0, qRgb((x * 37) % 256, (x * 91 + 40) % 256, (x * 13 + 200) % 256));
        image.setPixel(x, 1, image.pixel(x, 0));
    }
    // Done after the rows were copied, so only the first row gets the clear pixel. The second
    // keeps a coloured one at the same column and shows that the clear case doesn't spread.
    if (clearAt >= 0)
        image.setPixel(clearAt, 0, 0);
    // The expected colours are worked out from this copy, since apply() overwrites the image in
    // place. QImage shares its data until one side is written to, so the copy keeps the old
    // pixels.
    const QImage before = image;
    silo.apply(image, QRect(3, 0, 50, 2));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb in = before.pixel(x, y), out = image.pixel(x, y);
            // Columns left of the rectangle and fully transparent pixels are expected back as they
            // were; everything else has to agree with the single-pixel path.
            const QRgb want = x < 3 || qAlpha(in) == 0 ? in : silo.map(in);
            const bool near = std::abs(qRed(out) - qRed(want)) <= 1 && std::abs(qGreen(out) - qGreen(want)) <= 1 &&
                              std::abs(qBlue(out) - qBlue(want)) <= 1 && qAlpha(out) == qAlpha(want);
            QVERIFY2(near, qPrintable(QStringLiteral("(%1, %2): %3 for %4").arg(x).arg(y).arg(out, 8, 16).arg(want, 8, 16)));
        }
    }
}

void ExperienceKitTest::projective()
{
    QMatrix4x4 m;
    m.translate(10, 20);
    // QTransform keeps its translation in the bottom row and QMatrix4x4 in the last column, so a
    // conversion that forgot to transpose would lose this shift.
    QCOMPARE(toProjective2D(m).map(QPointF(1, 2)), QPointF(11, 22));
    // A perspective entry in row 3 divides by w.
    QMatrix4x4 p;
    p(3, 0) = 0.01;
    // Here w = 1 + 0.01 * 100 = 2, so (100, 50) lands on (50, 25). The tolerance allows for
    // QMatrix4x4 storing floats.
    const QPointF mapped = toProjective2D(p).map(QPointF(100, 50));
    QVERIFY(std::abs(mapped.x() - 50) < 1e-4 && std::abs(mapped.y() - 25) < 1e-4);
    QMatrix4x4 r;
    r.rotate(90, 0, 0, 1);
    // A quarter turn about z takes the x axis onto the y axis; a turn with the wrong sign would
    // give (0, -1).
    const QPointF turned = toProjective2D(r).map(QPointF(1, 0));
    QVERIFY(std::abs(turned.x()) < 1e-6 && std::abs(turned.y() - 1) < 1e-6);
}

void ExperienceKitTest::effectShowsALiveWidgetThroughTheMatrix()
{
    class Red : public QWidget {
    protected:
        void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(200, 0, 0)); }
    };
    QWidget holder;
    holder.resize(40, 40);
    // Owned by the holder once it is the parent, and the effect in turn by the widget it is set
    // on, so nothing needs deleting at the end.
    auto *red = new Red;
    red->setParent(&holder);
    red->setGeometry(0, 0, 40, 40);
    auto *effect = new ColorMatrixEffect;
    red->setGraphicsEffect(effect);
    holder.show();
    // Before a matrix is set the effect must leave the picture as it is. This also proves the red
    // is really painted, so the green below can only come from the matrix.
    QCOMPARE(holder.grab().toImage().pixelColor(20, 20), QColor(200, 0, 0));
    // Red goes to green.
    effect->setMatrix(ColorMatrix({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}));
    QCOMPARE(holder.grab().toImage().pixelColor(20, 20), QColor(0, 200, 0));
}

void ExperienceKitTest::attachedEffectRepaintsOnlyWhatChanged_data()
{
    QTest::addColumn<bool>("opaque");
    QTest::newRow("painted over what is below") << false;
    // Rendered without clearing, and copied rather than blended.
    QTest::newRow("opaque") << true;
}

void ExperienceKitTest::attachedEffectRepaintsOnlyWhatChanged()
{
    QFETCH(bool, opaque);
    class Halves : public QWidget {
    public:
        QColor right = QColor(200, 0, 0);
        // Gathers every region Qt asked this widget to paint, in its own coordinates, until the
        // test clears it.
        QRegion painted;

    protected:
        void paintEvent(QPaintEvent *event) override
        {
            painted += event->region();
            QPainter painter(this);
            // Both halves are filled on each call. The painter is clipped to the region being
            // updated, so a partial update still changes only that part.
            painter.fillRect(QRect(0, 0, 40, 40), QColor(200, 0, 0));
            painter.fillRect(QRect(40, 0, 40, 40), right);
        }
    };
    QWidget holder;
    holder.resize(80, 40);
    auto *halves = new Halves;
    halves->setParent(&holder);
    halves->setGeometry(0, 0, 80, 40);
    halves->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    auto *effect = new ColorMatrixEffect;
    effect->setMatrix(ColorMatrix({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}));
    effect->attachTo(halves);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    // The first full paint has to be over before the record is cleared, or it would be counted as
    // part of the later update.
    QVERIFY(testsupport::waitUntil([&] { return !halves->painted.isEmpty(); }));
    halves->painted = QRegion();
    // A change of the right half renders and tints that half alone, and the whole still shows tinted.
    halves->right = QColor(0, 0, 120);
    halves->update(QRect(40, 0, 40, 40));
    QVERIFY(testsupport::waitUntil([&] { return !halves->painted.isEmpty(); }));
    // Compared before the grab below, because grabbing paints the whole widget and would add the
    // left half to the record.
    QCOMPARE(halves->painted, QRegion(40, 0, 40, 40));
    const QImage shown = holder.grab().toImage();
    // The left half wasn't painted again, yet must still show its red moved to green. The right
    // half has no red to move, and the matrix passes blue through, so 120 stays 120.
    QCOMPARE(shown.pixelColor(20, 20), QColor(0, 200, 0));
    QCOMPARE(shown.pixelColor(60, 20), QColor(0, 0, 120));
}

void ExperienceKitTest::tintedRenderKeepsTextAlignment_data()
{
    QTest::addColumn<Qt::LayoutDirection>("field");
    QTest::newRow("a right-to-left field") << Qt::RightToLeft;
    QTest::newRow("a left-to-right field") << Qt::LeftToRight;
}

void ExperienceKitTest::tintedRenderKeepsTextAlignment()
{
    // A field's hint is drawn with the default alignment, which the direction its painter starts in
    // decides; through the tint it stays where the field shows it untinted, on a right-to-left page.
    QFETCH(Qt::LayoutDirection, field);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The direction belongs to the whole application. The guard puts it back even when a failed
    // check returns early, so later tests don't run mirrored.
    const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    QWidget holder;
    holder.resize(320, 90);
    auto *page = new QWidget(&holder);
    page->setGeometry(holder.rect());
    auto *edit = new QPlainTextEdit(page);
    edit->setGeometry(page->rect());
    edit->setLayoutDirection(field);
    edit->setPlaceholderText(QStringLiteral("hint"));
    // White on black makes the hint the only bright thing in the field, so its place can be found
    // by brightness alone.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::PlaceholderText, Qt::white);
    edit->setPalette(palette);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    // The text area in the holder's coordinates, pulled in by two pixels on each side to keep its
    // edges out of the search.
    const QRect inside = QRect(edit->viewport()->mapTo(&holder, QPoint()), edit->viewport()->size()).adjusted(2, 2, -2, -2);
    // The leftmost and rightmost columns the hint's ink reaches.
    const auto inkSpan = [&inside](const QImage &image) {
        // Starting from an empty span, a picture without any ink gives a right edge of -1.
        int left = image.width(), right = -1;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::max({pixel.red(), pixel.green(), pixel.blue()}) > 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return std::pair(left, right);
    };
    const std::pair<int, int> untinted = inkSpan(holder.grab().toImage());
    // Without this check, two pictures that both lack the hint would compare as equal.
    QVERIFY(untinted.second >= 0);
    auto *effect = new ColorMatrixEffect;
    // The tint keeps the hint well over the threshold of 60: white comes out near 230, 230, 204,
    // and black stays black. Only its place is compared, not its colour.
    effect->setMatrix(ColorMatrix({0.8, 0.1, 0, 0, 0, 0.1, 0.8, 0, 0, 0, 0, 0.1, 0.7, 0, 0, 0, 0, 0, 1, 0}));
    effect->attachTo(page);
    QCOMPARE(inkSpan(holder.grab().toImage()), untinted);
    // The same for a picture of the page made ahead.
    QImage ahead(page->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, and stray bright ones would be taken for ink.
    ahead.fill(Qt::transparent);
    // Turned off so that the picture made ahead tests renderAsOnScreen() by itself, not the
    // effect.
    effect->setEnabled(false);
    renderAsOnScreen(page, &ahead, QPoint(), QRegion(page->rect()), QWidget::DrawChildren);
    // The page sits at the holder's origin, so the same search rectangle fits a picture of the
    // page alone.
    QCOMPARE(inkSpan(ahead), untinted);
}

void ExperienceKitTest::timerFollowsTheAnimationClock()
{
    // Declared before the timers and therefore destroyed after them.
    testsupport::ManualAnimationClock clock;
    ExperienceTimer repeating;
    repeating.start(std::chrono::milliseconds(100));
    // Connecting after start() misses nothing, since time stands still until the clock is
    // advanced.
    QSignalSpy ticks(&repeating, &ExperienceTimer::timeout);
    ExperienceTimer once;
    once.setSingleShot(true);
    once.start(std::chrono::milliseconds(250));
    QSignalSpy fired(&once, &ExperienceTimer::timeout);
    clock.advance(90);
    QCOMPARE(ticks.count(), 0);
    // Time is now 410, in one jump over several periods. The repeating timer must still give a
    // tick for 100, 200, 300 and 400 instead of folding them into one, and the single shot due at
    // 250 fires once.
    clock.advance(320);
    QCOMPARE(ticks.count(), 4);
    QCOMPARE(fired.count(), 1);
    QVERIFY(!once.isActive());
    repeating.stop();
    clock.advance(300);
    QCOMPARE(ticks.count(), 4);
}

void ExperienceKitTest::storeClaimsOnce()
{
    SpecialExperienceStore store;
    // Only the first claim is answered with true, which lets a caller celebrate the discovery
    // exactly once.
    QVERIFY(waitTask(store.claimDiscovery()));
    QVERIFY(!waitTask(store.claimDiscovery()));
    QCOMPARE(prefs()->getBool(SpecialExperienceStore::discoveredKey()), std::optional(true));
    // Another store over the same preferences finds the claim taken.
    SpecialExperienceStore later;
    QVERIFY(!waitTask(later.claimDiscovery()));
}

void ExperienceKitTest::storeCounters_data()
{
    QTest::addColumn<std::optional<qint64>>("stored");
    QTest::addColumn<qint64>("after");
    // An empty optional means that the key isn't written at all, which is different from a stored
    // 0.
    QTest::newRow("absent counts as 0") << std::optional<qint64>() << qint64(1);
    QTest::newRow("one more") << std::optional<qint64>(41) << qint64(42);
    QTest::newRow("the cap stays") << std::optional<qint64>(1'000'000) << qint64(1'000'000);
    QTest::newRow("past the cap comes back to it") << std::optional<qint64>(5'000'000) << qint64(1'000'000);
    // Negative values are taken as 0 before the one is added, so -5 gives 1 and not -4.
    QTest::newRow("a negative count restarts at 1") << std::optional<qint64>(-5) << qint64(1);
}

void ExperienceKitTest::storeCounters()
{
    QFETCH(std::optional<qint64>, stored);
    QFETCH(qint64, after);
    const QString key = SpecialExperienceStore::counterKey(SpecialExperienceEvent::seen);
    // Spelled out on purpose: counts are saved under this text, and a changed key would leave the
    // existing ones behind.
    QCOMPARE(key, QStringLiteral("special_experience.breaking_bad.seen"));
    if (stored)
        prefs()->setInt(key, *stored);
    SpecialExperienceStore store;
    waitTask(store.record(SpecialExperienceEvent::seen));
    QCOMPARE(prefs()->getInt(key), std::optional(after));
}

void ExperienceKitTest::storeKeepsCallOrder()
{
    QStringList order;
    // Notes both counters as "started/completed" each time the store opens its preferences, which
    // is before that call writes anything. The captured reference is read from the closure after
    // the co_await, so the closure must outlive the task.
    auto opener = [&order]() -> QCoro::Task<PreferenceStore *> {
        PreferenceStore *store = co_await PreferenceStore::open();
        order.append(QString::number(store->getInt(SpecialExperienceStore::counterKey(SpecialExperienceEvent::started)).value_or(0))
                     + QLatin1Char('/')
                     + QString::number(store->getInt(SpecialExperienceStore::counterKey(SpecialExperienceEvent::completed)).value_or(0)));
        co_return store;
    };
    SpecialExperienceStore store(opener);
    // Neither call is awaited before the next is made.
    auto started = store.record(SpecialExperienceEvent::started);
    auto completed = store.record(SpecialExperienceEvent::completed);
    const bool claimed = waitTask(store.claimDiscovery());
    QVERIFY(claimed);
    // Each link saw the store as the links before it left it.
    QCOMPARE(order, (QStringList{"0/0", "1/0", "1/1"}));
    QCOMPARE(prefs()->getInt(SpecialExperienceStore::counterKey(SpecialExperienceEvent::started)), std::optional<qint64>(1));
    QCOMPARE(prefs()->getInt(SpecialExperienceStore::counterKey(SpecialExperienceEvent::completed)), std::optional<qint64>(1));
}

void ExperienceKitTest::storeLeavesOtherTypes()
{
    const QString key = SpecialExperienceStore::counterKey(SpecialExperienceEvent::replayed);
    // Text stands where a number and a flag are expected. Neither call may overwrite it, and the
    // claim answers false because it couldn't be written down.
    prefs()->setString(key, QStringLiteral("many"));
    prefs()->setString(SpecialExperienceStore::discoveredKey(), QStringLiteral("yes"));
    SpecialExperienceStore store;
    waitTask(store.record(SpecialExperienceEvent::replayed));
    QVERIFY(!waitTask(store.claimDiscovery()));
    QCOMPARE(prefs()->getString(key), std::optional(QStringLiteral("many")));
    QCOMPARE(prefs()->getString(SpecialExperienceStore::discoveredKey()), std::optional(QStringLiteral("yes")));
}

void ExperienceKitTest::failingStoreAnswersFalse()
{
    int opens = 0;
    auto failing = [&opens]() -> QCoro::Task<PreferenceStore *> {
        ++opens;
        throw std::runtime_error("no preferences here");
        // Not reached, but a co_return is what makes this lambda a coroutine. With it the
        // exception is kept in the task and surfaces when awaited, rather than at the call itself.
        co_return nullptr;
    };
    SpecialExperienceStore store(failing);
    // The failure must stay inside the store: an exception let out of record() would end the test
    // here.
    waitTask(store.record(SpecialExperienceEvent::seen));
    QVERIFY(!waitTask(store.claimDiscovery()));
    // One failing link does not stop the next one.
    QVERIFY(!waitTask(store.claimDiscovery()));
    // One opening for each of the three calls, so a failure isn't remembered and the next call
    // tries afresh.
    QCOMPARE(opens, 3);
    QVERIFY(!prefs()->contains(SpecialExperienceStore::discoveredKey()));
}

// The second row repeats the radius, blur, offset and ratio of the first so that it can meet
// corners already kept from it. Moving it ahead or running it alone would no longer exercise the
// reuse.
void ExperienceKitTest::roundedShadowMatchesTheWholeBlur_data()
{
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<double>("blur");
    QTest::addColumn<qreal>("ratio");
    // Panels of the sizes the themed pages draw, on half pixels as the panels' outlines are.
    QTest::newRow("wide panel") << QRectF(40.5, 30.5, 520, 180) << qreal(22) << QPointF(0, 12) << 26.0 << qreal(1);
    // The corners the wide panel blurred, kept and used again.
    QTest::newRow("wide panel's style, another size and place") << QRectF(12.5, 50.5, 700, 260) << qreal(22) << QPointF(0, 12) << 26.0 << qreal(1);
    QTest::newRow("tall panel, soft glow") << QRectF(20.5, 20.5, 260, 420) << qreal(16) << QPointF() << 16.0 << qreal(1);
    QTest::newRow("at twice the pixels") << QRectF(30.5, 24.5, 300, 200) << qreal(18) << QPointF(0, 18) << 34.0 << qreal(2);
    QTest::newRow("fractional ratio") << QRectF(33.25, 27.75, 340, 210) << qreal(14) << QPointF(3, 4) << 22.0 << qreal(1.5);
    // Long one way only: cut in that direction alone.
    QTest::newRow("short, wide panel") << QRectF(30.5, 40.5, 600, 120) << qreal(24) << QPointF(0, 12) << 26.0 << qreal(1);
    QTest::newRow("narrow, tall strip") << QRectF(24.5, 20.5, 60, 500) << qreal(16) << QPointF(2, 0) << 16.0 << qreal(1);
    QTest::newRow("short, wide, at twice the pixels") << QRectF(20.5, 30.5, 420, 90) << qreal(10) << QPointF(0, 18) << 34.0 << qreal(2);
    // Too small to cut: drawn the whole way.
    QTest::newRow("small chip") << QRectF(60.5, 60.5, 70, 34) << qreal(17) << QPointF(0, 4) << 8.0 << qreal(1);
}

void ExperienceKitTest::roundedShadowMatchesTheWholeBlur()
{
    QFETCH(QRectF, box);
    QFETCH(qreal, radius);
    QFETCH(QPointF, offset);
    QFETCH(double, blur);
    QFETCH(qreal, ratio);
    const auto draw = [&](bool rounded) {
        // The extra 80 to the right and below gives the shadow room and still leaves the middle of
        // the canvas inside the box in every row. For the small chip it is about (105, 87), within
        // 60.5 to 130.5 by 60.5 to 94.5.
        const QSizeF canvas(box.right() + 80, box.bottom() + 80);
        QImage image((canvas * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        // Set before the painter begins, so both ways draw in logical units and the ratio alone
        // decides the pixels.
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(20, 24, 30));
        QPainter painter(&image);
        const ExperienceKit::BoxShadow shadow{QColor(180, 20, 30, 150), offset, blur, 0};
        if (rounded) {
            ExperienceKit::paintRoundedBoxShadow(painter, box, radius, shadow);
        } else {
            QPainterPath shape;
            shape.addRoundedRect(box, radius, radius);
            ExperienceKit::paintBoxShadow(painter, shape, shadow);
        }
        return image;
    };
    // The plain path version blurs the whole shape and serves as the reference for the faster one.
    const QImage whole = draw(false);
    const QImage cut = draw(true);
    QCOMPARE(cut.size(), whole.size());
    // Guards against both ways drawing nothing, which would also make the pictures equal.
    QVERIFY(whole.pixel(whole.width() / 2, whole.height() / 2) != qRgb(20, 24, 30));   // a shadow was drawn
    // Equal to the last bit, with no tolerance: a seam between reused corners and stretched edges
    // would show as a line even if it were one unit off.
    QCOMPARE(cut, whole);
}

// The test class is declared in a source file, so the moc output is included after it, where the
// full class is known.
APP_TEST_MAIN(ExperienceKitTest)
#include "tst_experience_kit.moc"
