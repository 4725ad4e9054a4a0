/*
 * Feeds drops one at a time to a fresh puzzle and compares the answer to each, then the step the
 * puzzle is left on. The table fixes the order blue, yellow, clear and the return to step 0 after
 * a wrong drop. Two more tests cover drops added after completion and a reset halfway through.
 */
#include "features/special_experience/breaking_bad/breaking_bad_puzzle.h"

#include "test_main.h"

#include <QList>
#include <QTest>

Q_DECLARE_METATYPE(LabDrop)
Q_DECLARE_METATYPE(LabResult)

class BreakingBadPuzzleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drops_data();
    void drops();
    void solvedPuzzleStaysSolved();
    void resetStartsOver();
};

void BreakingBadPuzzleTest::drops_data()
{
    QTest::addColumn<QList<LabDrop>>("drops");
    QTest::addColumn<QList<LabResult>>("results");
    QTest::addColumn<int>("step");
    using D = LabDrop;
    using R = LabResult;
    QTest::newRow("yellow first is wrong") << QList<D>{D::yellow} << QList<R>{R::wrong} << 0;
    QTest::newRow("clear first is wrong") << QList<D>{D::clear} << QList<R>{R::wrong} << 0;
    QTest::newRow("blue is accepted") << QList<D>{D::blue} << QList<R>{R::accepted} << 1;
    // The second blue is wrong at step 1 and does not count as a new first drop, so the step ends
    // at 0, not 1.
    QTest::newRow("blue twice starts over") << QList<D>{D::blue, D::blue} << QList<R>{R::accepted, R::wrong} << 0;
    QTest::newRow("blue, yellow, blue ends at step 0")
        << QList<D>{D::blue, D::yellow, D::blue} << QList<R>{R::accepted, R::accepted, R::wrong} << 0;
    QTest::newRow("blue, yellow, clear completes")
        << QList<D>{D::blue, D::yellow, D::clear} << QList<R>{R::accepted, R::accepted, R::completed} << 3;
    // The step runs 1, 0, 1, 2, 3.
    QTest::newRow("a wrong drop restarts from blue")
        << QList<D>{D::blue, D::clear, D::blue, D::yellow, D::clear}
        << QList<R>{R::accepted, R::wrong, R::accepted, R::accepted, R::completed} << 3;
}

void BreakingBadPuzzleTest::drops()
{
    QFETCH(QList<LabDrop>, drops);
    QFETCH(QList<LabResult>, results);
    QFETCH(int, step);
    BreakingBadPuzzle puzzle;
    // Answers are matched by index, so a row needs one result for each drop.
    for (qsizetype i = 0; i < drops.size(); ++i)
        QCOMPARE(puzzle.add(drops[i]), results[i]);
    QCOMPARE(puzzle.step, step);
    QCOMPARE(puzzle.solved(), step == BreakingBadPuzzle::kSteps);
}

void BreakingBadPuzzleTest::solvedPuzzleStaysSolved()
{
    BreakingBadPuzzle puzzle;
    for (LabDrop drop : {LabDrop::blue, LabDrop::yellow, LabDrop::clear})
        puzzle.add(drop);
    // At step 3 even a drop that is out of order answers completed, and the step neither grows nor
    // falls back.
    for (LabDrop drop : {LabDrop::blue, LabDrop::yellow, LabDrop::clear}) {
        QCOMPARE(puzzle.add(drop), LabResult::completed);
        QCOMPARE(puzzle.step, 3);
    }
}

void BreakingBadPuzzleTest::resetStartsOver()
{
    BreakingBadPuzzle puzzle;
    puzzle.add(LabDrop::blue);
    puzzle.add(LabDrop::yellow);
    // Two right drops put the puzzle on step 2, so the 0 below comes from the reset.
    puzzle.reset();
    QCOMPARE(puzzle.step, 0);
    QCOMPARE(puzzle.add(LabDrop::yellow), LabResult::wrong);
    QCOMPARE(puzzle.add(LabDrop::blue), LabResult::accepted);
}

APP_TEST_MAIN(BreakingBadPuzzleTest)
#include "tst_breaking_bad_puzzle.moc"
