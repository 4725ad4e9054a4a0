/*
 * Checks which titles get a special experience, how an upside-down page scrolls, and that
 * experiences and their buttons are built with the expected names, keys and sizes. The matching
 * checks are table-driven: a data slot fills rows of slugs, titles, types or collections, and the
 * slot of the same name runs once per row and compares the answer with the row's last column. The
 * scroll checks attach a controller to a real scroll area of known size, so positions can be
 * worked out from the bar's maximum. Each test builds its own widgets, and nothing is shared
 * between them.
 */
#include "features/special_experience/open_experience.h"

#include "test_main.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

using Trigger = bool (*)(const QString &, const QString &, const QString &);

// Turns the first column of a triggers() row into the function to call. An unknown name gives
// nullptr, and triggers() calls the result without looking, so a new row must use one of these
// names exactly.
Trigger triggerNamed(const QString &name)
{
    if (name == QLatin1String("breaking bad")) return hasBreakingBadExperience;
    if (name == QLatin1String("stranger things")) return hasStrangerThingsExperience;
    if (name == QLatin1String("house of the dragon")) return hasHouseOfDragonExperience;
    if (name == QLatin1String("silo")) return hasSiloExperience;
    if (name == QLatin1String("interstellar")) return hasInterstellarExperience;
    if (name == QLatin1String("money heist")) return hasMoneyHeistExperience;
    if (name == QLatin1String("rick and morty")) return hasRickAndMortyExperience;
    return nullptr;
}

Resource collection(const char *slug, const char *title)
{
    return Resource::fromJson(Json{{"slug", slug}, {"title", title}});
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// itself: it supplies the rows for the slot named before the suffix.
class ExperienceTriggersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void triggers_data();
    void triggers();
    void harryPotter_data();
    void harryPotter();
    void wizardTitle_data();
    void wizardTitle();
    void upsideDownMirrorsOnce();
    void upsideDownReversesTheWheelOnly();
    void experienceWidgetsAndButtons();
};

// The "x" stands in the field that must not match, so an accepted row proves that the other field
// was enough by itself.
void ExperienceTriggersTest::triggers_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("accepted");
    const QString series = QStringLiteral("tv_show");
    QTest::newRow("slug with an underscore") << "stranger things" << "stranger_things" << "x" << series << true;
    QTest::newRow("slug with blanks around") << "stranger things" << " stranger-things-2016 " << "x" << "mini_series" << true;
    // The counterpart of the row above: the same kind of leading blank is accepted for Stranger
    // Things and refused here, so the two slug rules can't be merged.
    QTest::newRow("breaking bad slug is not trimmed") << "breaking bad" << " breaking-bad" << "x" << series << false;
    QTest::newRow("breaking bad slug in capitals") << "breaking bad" << "Breaking_Bad" << "x" << series << true;
    // Blanks at the ends are dropped and the inner run, a tab among them, counts as one blank;
    // case is ignored too.
    QTest::newRow("title with runs of blanks") << "breaking bad" << "x" << "  BREAKING \t  bad " << series << true;
    QTest::newRow("persian title") << "breaking bad" << "x" << "برکینگ بد" << series << true;
    QTest::newRow("film type is not a series") << "breaking bad" << "breaking-bad" << "x" << "movie" << false;
    QTest::newRow("type compared exactly") << "silo" << "silo" << "x" << "TV_SHOW" << false;
    QTest::newRow("silo title") << "silo" << "x" << "سیلو" << series << true;
    QTest::newRow("dragon slug with anything after") << "house of the dragon" << "house-of-the-dragon-s2" << "x" << series << true;
    // What follows the slug has to be set off from it: "-s2" passes in the row above, while a bare
    // "2" does not.
    QTest::newRow("dragon slug with a digit after") << "house of the dragon" << "house-of-the-dragon2" << "x" << series << false;
    QTest::newRow("interstellar film") << "interstellar" << "interstellar" << "x" << "movie" << true;
    QTest::newRow("interstellar series") << "interstellar" << "interstellar" << "x" << series << false;
    // U+200C, the zero-width non-joiner, is written as an escape because it can't be seen in the
    // source.
    QTest::newRow("interstellar with joiners") << "interstellar" << "x" << QStringLiteral("میان\u200Cستاره\u200Cای") << "movie" << true;
    QTest::newRow("money heist with a hyphen") << "money heist" << "x" << "Money-Heist" << series << true;
    QTest::newRow("la casa de papel in capitals") << "money heist" << "x" << "LA CASA DE PAPEL" << series << true;
    // A hyphen may stand between the two words, as in "Money-Heist" above, but one left at the end
    // spoils the match.
    QTest::newRow("money heist then a hyphen") << "money heist" << "x" << "money heist-" << series << false;
    QTest::newRow("stranger things with a hyphen") << "stranger things" << "x" << "stranger-things" << series << false;
    QTest::newRow("persian title with a joiner") << "stranger things" << "x" << QStringLiteral("چیز\u200Cهای عجیب") << series << true;
    QTest::newRow("rick and morty slug") << "rick and morty" << "rick-and-morty-2013" << "x" << "mini_series" << true;
    QTest::newRow("empty type") << "rick and morty" << "rick-and-morty" << "x" << "" << false;
}

void ExperienceTriggersTest::triggers()
{
    QFETCH(QString, trigger);
    QFETCH(QString, slug);
    QFETCH(QString, title);
    QFETCH(QString, type);
    QFETCH(bool, accepted);
    QCOMPARE(triggerNamed(trigger)(slug, title, type), accepted);
}

void ExperienceTriggersTest::harryPotter_data()
{
    QTest::addColumn<QList<Resource>>("collections");
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("film slug") << QList<Resource>{} << "harry-potter-and-the-goblet-of-fire-2005" << "x" << true;
    QTest::newRow("title in capitals with blanks") << QList<Resource>{} << "x"
                                                   << "  HARRY POTTER AND THE CHAMBER OF SECRETS " << true;
    // Only blanks at the ends are forgiven here; an inner run is not collapsed as it is for
    // Breaking Bad.
    QTest::newRow("title with two blanks inside") << QList<Resource>{} << "x"
                                                  << "harry potter  and the chamber of secrets" << false;
    // The matching collection comes second and the post's own slug and title match nothing, so the
    // search has to go past the first collection.
    QTest::newRow("collection slug with underscore and capitals")
        << QList<Resource>{collection("x", "x"), collection("Harry_Potter", "x")} << "anything" << "anything" << true;
    QTest::newRow("collection title") << QList<Resource>{collection("x", "مجموعه هری پاتر")} << "x" << "x" << true;
    QTest::newRow("untitled post") << QList<Resource>{} << "" << "بدون عنوان" << false;
}

void ExperienceTriggersTest::harryPotter()
{
    QFETCH(QList<Resource>, collections);
    QFETCH(QString, slug);
    QFETCH(QString, title);
    QFETCH(bool, accepted);
    QCOMPARE(hasHarryPotterPostExperience(collections, slug, title), accepted);
}

void ExperienceTriggersTest::wizardTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("film") << "Harry Potter and the Goblet of Fire" << QStringLiteral("Har¡y Pot¤e¥ and the Goblet of Fire");
    // The capitals come back as the same mixed-case spelling as in the row above, so the name is
    // replaced whole rather than letter by letter.
    QTest::newRow("any case") << "HARRY POTTER" << QStringLiteral("Har¡y Pot¤e¥");
    QTest::newRow("other title") << "The Potter" << "The Potter";
}

void ExperienceTriggersTest::wizardTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QCOMPARE(wizardDisplayTitle(title), shown);
}

void ExperienceTriggersTest::upsideDownMirrorsOnce()
{
    QScrollArea view;
    // With no frame the viewport keeps the full 200 pixels of height, so the bar's maximum is 3200
    // - 200 = 3000, the number every mirrored position below is taken from.
    view.setFrameShape(QFrame::NoFrame);
    view.resize(300, 200);
    auto *content = new QWidget;
    content->setFixedSize(280, 200 + 3000);
    view.setWidget(content);
    view.show();
    UpsideDownScrollController controller(QStringLiteral("post detail"));
    QVERIFY(!controller.hasPosition());
    controller.attach(&view);
    QScrollBar *bar = view.verticalScrollBar();
    QCOMPARE(bar->maximum(), 3000);
    bar->setValue(400);
    // Mirroring sets the bar to maximum - value: 3000 - 400 = 2600. Asking for the same state
    // again must not mirror a second time, which would put the bar back at 400.
    controller.setUpsideDown(true);
    QCOMPARE(bar->value(), 2600);
    controller.setUpsideDown(true);
    QCOMPARE(bar->value(), 2600);
    controller.setUpsideDown(false);
    QCOMPARE(bar->value(), 400);
    bar->setValue(0);
    controller.setUpsideDown(true);
    QCOMPARE(bar->value(), 3000);
    controller.setUpsideDown(false);
    QCOMPARE(bar->value(), 0);

    // Without a view only the flag is kept.
    UpsideDownScrollController alone(QStringLiteral("alone"));
    alone.setUpsideDown(true);
    QVERIFY(alone.isUpsideDown());
}

void ExperienceTriggersTest::upsideDownReversesTheWheelOnly()
{
    QScrollArea view;
    view.setFrameShape(QFrame::NoFrame);
    view.resize(300, 200);
    auto *content = new QWidget;
    content->setFixedSize(280, 2200);
    view.setWidget(content);
    view.show();
    UpsideDownScrollController controller(QStringLiteral("post detail"));
    controller.attach(&view);
    QScrollBar *bar = view.verticalScrollBar();
    // One wheel notch down (120 units) over the viewport. sendEvent delivers it before returning,
    // so the bar can be read straight afterwards.
    const auto wheelDown = [&] {
        const QPointF at(100, 100);
        QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &wheel);
    };
    // The middle of a range of 2200 - 200 = 2000, which mirrors onto itself and leaves room for a
    // step either way.
    bar->setValue(1000);
    wheelDown();
    // The step is measured rather than written as a number, since its length depends on scroll
    // settings outside this test.
    const int down = bar->value() - 1000;
    QVERIFY(down > 0);
    controller.setUpsideDown(true);
    const int mirrored = bar->value();
    wheelDown();
    QCOMPARE(bar->value(), mirrored - down);
    // Keys and jumps are not reversed.
    bar->setValue(500);
    QCOMPARE(bar->value(), 500);
}

void ExperienceTriggersTest::experienceWidgetsAndButtons()
{
    auto *page = new QWidget;
    std::unique_ptr<QWidget> experience(createExperience(ExperienceKind::Silo, QStringLiteral("silo-silo-0"), page));
    QCOMPARE(experience->objectName(), QStringLiteral("silo-experience"));
    QCOMPARE(experience->property("experienceKey").toString(), QStringLiteral("silo-silo-0"));
    // The page has become a descendant of the experience, so the unique_ptr deletes both; the page
    // must not be deleted separately.
    QVERIFY(experience->isAncestorOf(page));
    QCOMPARE(experienceChild(experience.get()), page);
    // Every button is there with its key and takes no room.
    QWidget row;
    for (ExperienceKind kind : kExperienceKinds)
        createExperienceButton(kind, &row);
    // Written out by hand instead of derived from kExperienceKinds, so a kind missing there shows
    // up as a button not found. A new kind needs its key added here to be checked.
    const QStringList keys = {"breaking-bad", "harry-potter", "stranger-things", "house-dragon",
                              "silo",         "interstellar", "money-heist",     "rick-morty"};
    for (const QString &key : keys) {
        auto *button = row.findChild<QWidget *>(key + QStringLiteral("-experience-button"));
        QVERIFY2(button, qPrintable(key));
        // expandedTo takes the larger width and height of the two sizes, so one comparison with
        // (0, 0) covers both the hint and the actual size. An invalid hint of (-1, -1) passes as
        // well.
        QCOMPARE(button->sizeHint().expandedTo(button->size()), QSize(0, 0));
    }
}

APP_TEST_MAIN(ExperienceTriggersTest)
#include "tst_experience_triggers.moc"
