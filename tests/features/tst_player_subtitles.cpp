// Subtitle appearance, picked subtitle files and the client-drawn subtitle layer.
#include "core/theme.h"
#include "features/playback/picked_player_subtitle.h"
#include "features/playback/player_subtitle_appearance.h"
#include "features/playback/player_subtitle_layer.h"
#include "platform/file_picker.h"
#include "platform/preference_store.h"
#include "test_main.h"
#include "wait.h"

#include <QFontDatabase>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

using testsupport::waitTask;

namespace {

// The layer tests measure real Persian text, so the fonts are loaded from the build folder. The
// substitutions give the app's family name a font to resolve to, with Noto Sans Arabic as the
// second choice.
void registerFonts()
{
    const QDir fonts(QStringLiteral(QT_TESTCASE_BUILDDIR "/../data/assets/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    QFont::insertSubstitutions(Theme::kFontFamily, {QStringLiteral("Vazirmatn"), QStringLiteral("Noto Sans Arabic")});
}

// A file of `size` bytes (sparse, so 10 MiB costs nothing).
QString makeFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // resize() sets the length without writing data. A failure gives an empty path, which the
    // caller checks before going on.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return {};
    return path;
}

// The x of the leading edge of each character of the layout's only line.
QList<qreal> leadingEdges(const QTextLayout &layout)
{
    QList<qreal> edges;
    const QTextLine line = layout.lineAt(0);
    for (int i = 0; i < layout.text().size(); ++i)
        edges.append(line.cursorToX(i, QTextLine::Leading));
    return edges;
}

} // namespace

class PlayerSubtitlesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerFonts(); }
    // Runs after each test function or data row, also a failed one, so a replaced file dialog does
    // not carry over into the next.
    void cleanup() { FilePicker::setDialogForTests({}); }

    // The result and the signal follow the clamped value, not the one asked for. 50 is stored as
    // 48, a change from the default 28; 60 also clamps to 48, so nothing changes, the call gives
    // false and the count stays at 1.
    void fontSizeIsClampedAndNotifiesOnlyOnChange()
    {
        PlayerSubtitleAppearanceController controller;
        QSignalSpy changed(&controller, &PlayerSubtitleAppearanceController::changed);
        QVERIFY(controller.setFontSize(50));
        QCOMPARE(controller.fontSize(), 48.0);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!controller.setFontSize(60));   // clamps to the value it holds
        QCOMPARE(changed.count(), 1);
        QVERIFY(controller.setVerticalOffset(-500));
        QCOMPARE(controller.verticalOffset(), -72.0);
        QCOMPARE(changed.count(), 2);
    }

    // The size is held within 18 to 48 and the offset within -72 to 160, with 28 and 0 as
    // defaults. Not a number leaves the size at 28 while the offset of the same call is still
    // stored.
    void updateStoresBothWithOneNotice_data()
    {
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("offset");
        QTest::addColumn<PlayerSubtitleSettings>("expected");
        QTest::addColumn<int>("notices");
        QTest::newRow("offset over its bound") << 28.0 << 200.0 << PlayerSubtitleSettings{28, 160} << 1;
        QTest::newRow("both under their bounds") << 2.0 << -90.0 << PlayerSubtitleSettings{18, -72} << 1;
        QTest::newRow("the defaults again: nothing") << 28.0 << 0.0 << PlayerSubtitleSettings{28, 0} << 0;
        QTest::newRow("not a number keeps the value") << qQNaN() << 10.0 << PlayerSubtitleSettings{28, 10} << 1;
    }

    void updateStoresBothWithOneNotice()
    {
        QFETCH(double, fontSize);
        QFETCH(double, offset);
        QFETCH(PlayerSubtitleSettings, expected);
        QFETCH(int, notices);
        PlayerSubtitleAppearanceController controller;
        QSignalSpy changed(&controller, &PlayerSubtitleAppearanceController::changed);
        // The controller is new for each row and starts from the defaults. The return value has to
        // agree with the signal: true goes with one notice, even if both values changed, and false
        // with none.
        QCOMPARE(controller.update(fontSize, offset), notices > 0);
        QCOMPARE(controller.settings(), expected);
        QCOMPARE(changed.count(), notices);
    }

    // An empty optional means that the key is not in the store, which differs from a stored 0.
    void settingsLoadFromOlderKeys_data()
    {
        QTest::addColumn<std::optional<double>>("storedSize");
        QTest::addColumn<std::optional<double>>("storedOffset");
        QTest::addColumn<PlayerSubtitleSettings>("expected");
        QTest::newRow("out of bounds: clamped") << std::optional<double>(10) << std::optional<double>(-100)
                                                << PlayerSubtitleSettings{18, -72};
        QTest::newRow("absent: the defaults") << std::optional<double>() << std::optional<double>()
                                              << PlayerSubtitleSettings{28, 0};
        QTest::newRow("within bounds") << std::optional<double>(33.5) << std::optional<double>(160)
                                       << PlayerSubtitleSettings{33.5, 160};
    }

    void settingsLoadFromOlderKeys()
    {
        QFETCH(std::optional<double>, storedSize);
        QFETCH(std::optional<double>, storedOffset);
        QFETCH(PlayerSubtitleSettings, expected);
        PreferenceStore *store = waitTask(PreferenceStore::open());
        const QString sizeKey = QStringLiteral("player_subtitle_font_size");
        const QString offsetKey = QStringLiteral("player_subtitle_vertical_offset");
        // The store outlives a data row, so both keys are removed first. Otherwise the row without
        // values would read the 10 and -100 that the row before it had stored.
        store->remove(sizeKey);
        store->remove(offsetKey);
        if (storedSize)
            store->setDouble(sizeKey, *storedSize);
        if (storedOffset)
            store->setDouble(offsetKey, *storedOffset);
        QCOMPARE(waitTask(PlayerSubtitleSettings::load()), expected);
    }

    // Whole numbers may be stored under the same keys as an integer type. They have to load as
    // well and be clamped like the others: 40 stays, 400 becomes 160.
    void settingsLoadTakesWholeNumbers()
    {
        PreferenceStore *store = waitTask(PreferenceStore::open());
        store->setInt(QStringLiteral("player_subtitle_font_size"), 40);
        store->setInt(QStringLiteral("player_subtitle_vertical_offset"), 400);
        QCOMPARE(waitTask(PlayerSubtitleSettings::load()), (PlayerSubtitleSettings{40, 160}));
    }

    // Only the last extension counts, in capitals or not, so "subtitle.srt.txt" is refused. The
    // size limit is inclusive: 10 * 1024 * 1024 = 10485760 bytes pass and one more fails. An empty
    // file is accepted.
    void pickerChecksTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("expected");   // the picked name, or the error's message
        const QString format = QStringLiteral("فرمت زیرنویس پشتیبانی نمی\u200cشود. فایل SRT، VTT، ASS، SSA یا SUB انتخاب کنید.");
        const QString tooLarge = QStringLiteral("حجم فایل زیرنویس بیشتر از ۱۰ مگابایت است.");
        QTest::newRow("SRT in capitals") << "subtitle.SRT" << qint64(100) << "subtitle.SRT";
        QTest::newRow("vtt") << "فیلم.vtt" << qint64(0) << "فیلم.vtt";
        QTest::newRow("a text file named like a subtitle") << "subtitle.srt.txt" << qint64(100) << format;
        QTest::newRow("no extension") << "subtitle" << qint64(100) << format;
        QTest::newRow("exactly 10 MiB") << "big.ass" << qint64(10485760) << "big.ass";
        QTest::newRow("one byte over 10 MiB") << "big.ssa" << qint64(10485761) << tooLarge;
    }

    void pickerChecksTheFile()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = makeFile(dir, name, size);
        QVERIFY(!path.isEmpty());
        // The dialog's answer has blanks around it, and the picked path must come back without
        // them. The lambda is a coroutine, whose captures live in the closure and not in the
        // coroutine frame, so it has to outlive the task; cleanup() clears it only after the test.
        FilePicker::setDialogForTests([path](QWidget *, QString) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("  ") + path + QStringLiteral(" ");
        });
        QString got;
        // Wrong format and excess size are reported by the same exception type with different
        // messages. Taking either the name or the message into got lets one column state the
        // outcome; another type of exception would escape and fail the test.
        try {
            const auto picked = waitTask(pickPlayerSubtitleFile(nullptr));
            QVERIFY(picked.has_value());
            QCOMPARE(picked->path, path);
            got = picked->name;
        } catch (const PlayerSubtitleFormatError &error) {
            got = error.message();
        }
        QCOMPARE(got, expected);
    }

    // A cancelled dialog is not an error: the empty answer is passed on as an empty result,
    // without an exception.
    void cancelledPickerGivesNone()
    {
        FilePicker::setDialogForTests([](QWidget *, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        QVERIFY(!waitTask(pickPlayerSubtitleFile(nullptr)).has_value());
    }

    // Text that already has a file or content scheme is only trimmed. The scheme is recognised in
    // capitals too and keeps its case, and an existing %20 must not be escaped a second time.
    // Plain paths are encoded into a file URI.
    void uriForPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("already a file URI: unchanged") << " file:///tmp/a%20b.srt " << "file:///tmp/a%20b.srt";
        QTest::newRow("a content URI: unchanged") << "CONTENT://media/7" << "CONTENT://media/7";
        QTest::newRow("a path with blanks and Persian letters")
            << "/tmp/زیرنویس ها/a b.srt" << QUrl::fromLocalFile("/tmp/زیرنویس ها/a b.srt").toString(QUrl::FullyEncoded);
    }

    void uriForPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(playerSubtitleUriForPath(path), expected);
    }

    // A path becomes an external track by its URI; without a path the text is needed, which fails.
    void pickedFileBecomesTrack()
    {
        // The URI serves as the track's id and the file name as its title. The language is left
        // unset, since nothing in the name tells it.
        const PlayerTrack track = waitTask(PickedPlayerSubtitle{"a.srt", "/tmp/x/a.srt"}.toMpvTrack());
        QCOMPARE(track.source, PlayerTrackSource::externalUri);
        QCOMPARE(track.id, QStringLiteral("file:///tmp/x/a.srt"));
        QCOMPARE(track.title, std::optional<QString>("a.srt"));
        QVERIFY(!track.language);

        QTemporaryDir dir;
        QFile file(dir.filePath("s.srt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1\n00:00:01,000 --> 00:00:02,000\nسلام\n");
        // Closing writes the buffered bytes out; without it the read below could find an empty
        // file.
        file.close();
        QCOMPARE(waitTask(PickedPlayerSubtitle{"s.srt", file.fileName()}.readAsString()),
                 QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nسلام\n"));

        // A path of blanks counts as no path, so the text would have to be read, and that ends in
        // the format error.
        QVERIFY_THROWS_EXCEPTION(PlayerSubtitleFormatError, waitTask(PickedPlayerSubtitle{"s.srt", "  "}.toMpvTrack()));
    }

    // Each entry is trimmed at its ends, empty ones are dropped and the rest are joined by a line
    // break. Dropping comes before joining, so an empty primary leaves no blank line above the
    // second entry.
    void displayText_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both, trimmed") << QStringList{" سلام \n", "\tHello "} << "سلام\nHello";
        QTest::newRow("an empty primary is dropped") << QStringList{"  ", "Hello"} << "Hello";
        QTest::newRow("lines inside one entry stay") << QStringList{"یک\nدو", ""} << "یک\nدو";
        QTest::newRow("nothing") << QStringList{"", ""} << "";
    }

    void displayText()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, expected);
        QCOMPARE(playerSubtitleDisplayText(entries), expected);
    }

    // The scale is relative to 1920 by 1080 and does not exceed 1. 960 by 540 has half of both
    // sides and gives 0.5; a view with no width gives 0, not an error.
    void scale_data()
    {
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<double>("expected");
        QTest::newRow("full HD") << QSizeF(1920, 1080) << 1.0;
        QTest::newRow("larger never grows") << QSizeF(3840, 2160) << 1.0;
        QTest::newRow("a quarter of the area: half") << QSizeF(960, 540) << 0.5;
        QTest::newRow("empty") << QSizeF(0, 500) << 0.0;
    }

    void scale()
    {
        QFETCH(QSizeF, view);
        QFETCH(double, expected);
        QCOMPARE(playerSubtitleScale(view), expected);
    }

    // The base is 12 with the controls hidden and 88 with them shown, or the clearance if that is
    // larger: 137 wins over 88, 60 does not. The offset is added and the result kept within 0 to
    // 220. So 88 + 150 = 238 becomes 220, 12 + 150 stays 162, and 12 - 72 = -60 becomes 0.
    void liftFollowsControlsAndOffset_data()
    {
        QTest::addColumn<bool>("controls");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("lift");
        QTest::addColumn<double>("clearance");
        QTest::newRow("controls shown, offset 150: capped at 220") << true << 150.0 << 220.0 << 0.0;
        QTest::newRow("controls hidden, offset 150") << false << 150.0 << 162.0 << 0.0;
        QTest::newRow("controls shown, no offset") << true << 0.0 << 88.0 << 0.0;
        QTest::newRow("lowest offset, controls hidden: not below 0") << false << -72.0 << 0.0 << 0.0;
        QTest::newRow("a taller bottom panel raises the line above it") << true << 0.0 << 137.0 << 137.0;
        QTest::newRow("a shorter one leaves the 88") << true << 0.0 << 88.0 << 60.0;
        QTest::newRow("hidden controls take no clearance") << false << 0.0 << 12.0 << 137.0;
    }

    // The layer places its text's bottom at the lift above its own bottom.
    void liftFollowsControlsAndOffset()
    {
        QFETCH(bool, controls);
        QFETCH(double, offset);
        QFETCH(double, lift);
        QFETCH(double, clearance);
        PlayerSubtitleAppearanceController appearance;
        appearance.setVerticalOffset(offset);
        PlayerSubtitleLayer layer;
        layer.resize(1280, 720);
        layer.setAppearance(&appearance);
        layer.setControlsVisible(controls);
        layer.setControlsClearance(clearance);
        layer.setLines(QStringLiteral("زیرنویس"), QString());
        // The free function and the layer are checked against the same number, so the layer cannot
        // drift away from the rule.
        QCOMPARE(playerSubtitleLift(controls, offset, clearance), lift);
        QCOMPARE(layer.lift(), lift);
        // The second text is empty, so the last layout is that of the first. Should it wrap, its
        // last line is the one that has to sit at the lift.
        const QTextLayout &last = layer.lineLayout(layer.lineCount() - 1);
        const QTextLine line = last.lineAt(last.lineCount() - 1);
        // Adds the layout's place, the line's place inside it and the line's height to get the
        // bottom edge. With a lift of 88 in a view 720 high that is 632.
        QCOMPARE(last.position().y() + line.y() + line.height(), 720 - lift);
    }

    // The layer covers whatever it is placed in, following its size.
    void coversItsParent()
    {
        QWidget first, second;
        first.resize(640, 360);
        second.resize(300, 200);
        first.show();
        second.show();
        // The layer belongs to its parent widget. After setParent() it belongs to second, which
        // deletes it at the end of the test.
        auto *layer = new PlayerSubtitleLayer(&first);
        QCOMPARE(layer->geometry(), first.rect());
        first.resize(800, 450);
        QCOMPARE(layer->geometry(), first.rect());
        layer->setParent(&second);
        QCOMPARE(layer->geometry(), second.rect());
        // The old parent is resized first: the layer must no longer react to it, only to the new
        // one.
        first.resize(100, 100);
        second.resize(320, 180);
        QCOMPARE(layer->geometry(), second.rect());
    }

    // Size and place follow the controller live, scaled to the layer, inside the side margins.
    void layerFollowsAppearance()
    {
        PlayerSubtitleAppearanceController appearance;
        PlayerSubtitleLayer layer;
        // Half of full HD on both sides, so the scale is 0.5: the default size 28 becomes 14, and
        // 40 becomes 20.
        layer.resize(960, 540);
        layer.setAppearance(&appearance);
        layer.setLines(QStringLiteral("این متن آن قدر بلند است که باید در چند سطر بشکند تا در کناره ها جا شود، "
                                      "و باز هم ادامه دارد تا دیگر در یک سطر جا نشود."),
                       QStringLiteral("This is long enough to wrap inside the margins of a small view, and then some more."));
        QCOMPARE(layer.scaledFontSize(), 14.0);
        appearance.setFontSize(40);
        QCOMPARE(layer.scaledFontSize(), 20.0);
        QCOMPARE(layer.lineLayout(0).font().pixelSize(), 20);
        QCOMPARE(layer.lineLayout(0).font().weight(), QFont::ExtraBold);
        // The text has to wrap, otherwise the margin check below would pass simply because the
        // line is short.
        QVERIFY(layer.lineLayout(0).lineCount() > 1);
        const QRectF bounds = layer.textBounds();
        // The margins are 24 pixels, so in a view 960 wide the text must lie between 24 and 936.
        QVERIFY2(bounds.left() >= 24 && bounds.right() <= 960 - 24, qPrintable(QStringLiteral("%1..%2").arg(bounds.left()).arg(bounds.right())));
        // Centred: as much room on either side.
        QVERIFY(std::abs((bounds.left() - 0) - (960 - bounds.right())) <= 2);
    }

    // Every line in the direction of its own first strong character.
    void eachLineKeepsItsOwnOrder()
    {
        PlayerSubtitleLayer layer;
        layer.resize(1280, 720);
        const QString persian = QStringLiteral("این یک زیرنویس است.");
        const QString question = QStringLiteral("درست است؟");
        const QString english = QStringLiteral("An English line.");
        const QString mixed = QStringLiteral("قسمت 123 از Breaking Bad.");
        // The line breaks split the first text into three layouts and the second text adds one.
        // Indexes 0 and 1 are Persian, 2 is English and 3 is the mixed line.
        layer.setLines(persian + u'\n' + question + u'\n' + english, mixed);
        QCOMPARE(layer.lineCount(), 4);

        for (int i : {0, 1}) {
            const QTextLayout &line = layer.lineLayout(i);
            const QList<qreal> x = leadingEdges(line);
            // Right to left: the first letter at the right, the end punctuation left of every letter.
            for (int c = 1; c < x.size(); ++c)
                QVERIFY2(x[c] < x[0], qPrintable(QStringLiteral("line %1, char %2").arg(i).arg(c)));
            for (int c = 0; c < x.size() - 1; ++c)
                QVERIFY2(x.last() < x[c], qPrintable(QStringLiteral("line %1: its end mark is not at the left").arg(i)));
        }

        // The English line stands between Persian ones, so this would fail if one direction were
        // applied to the whole block.
        const QList<qreal> en = leadingEdges(layer.lineLayout(2));
        for (int c = 1; c < en.size(); ++c)
            QVERIFY2(en[c] > en[c - 1], "the English line does not read left to right");

        // Inside a run, each character's leading edge; the end of the text is the cursor after the last.
        const QTextLayout &mixedLayout = layer.lineLayout(3);
        // Gives the cursor's x at an offset within a part of the mixed line. The checks use offset
        // 1 and up, because the position at the border of two runs of opposite direction belongs
        // to both and has no single x.
        const auto at = [&](const QString &part, int offset) {
            return mixedLayout.lineAt(0).cursorToX(mixed.indexOf(part) + offset);
        };
        const qreal end = mixedLayout.lineAt(0).cursorToX(mixed.size());
        QVERIFY(at(QStringLiteral("قسمت"), 1) > at(QStringLiteral("123"), 1));   // Persian first, at the right
        QVERIFY(at(QStringLiteral("123"), 1) < at(QStringLiteral("123"), 2));    // the number reads left to right
        QVERIFY(at(QStringLiteral("123"), 1) > at(QStringLiteral("Breaking"), 1));   // and sits right of what follows
        QVERIFY(at(QStringLiteral("Breaking"), 1) < at(QStringLiteral("Bad"), 1));   // the English words in order
        QVERIFY(end < at(QStringLiteral("Breaking"), 1));   // the end mark is the leftmost, not after "Bad"
    }

    // White text with a dark halo drawn from the cached image, on whatever lies below.
    void paintsWhiteTextWithShadow()
    {
        PlayerSubtitleAppearanceController appearance;
        // At full HD the scale is 1, so the text is drawn at its largest, 48 pixels, which gives
        // the pixel checks a thick stroke to find.
        appearance.setFontSize(48);
        PlayerSubtitleLayer layer;
        layer.resize(1920, 1080);
        layer.setAppearance(&appearance);
        layer.setLines(QStringLiteral("ــــــــــــ"), QString());   // a solid stroke of tatweels
        QImage image(layer.size(), QImage::Format_ARGB32_Premultiplied);
        // Middle grey lets both effects show: white text lies above 240 and the shadow has to fall
        // below 110.
        image.fill(QColor(128, 128, 128));
        // Empty render flags leave the window background out, so the grey of the image stays
        // wherever the layer paints nothing.
        layer.render(&image, {}, {}, QWidget::RenderFlags());
        const QRectF bounds = layer.textBounds();
        QVERIFY(!bounds.isEmpty());
        // Starts as a null rectangle and grows by one pixel at a time into the box around all
        // white pixels. If none is found its width stays 0 and the next check fails.
        QRect ink;   // where the white text landed
        for (int x = int(bounds.left()); x < int(bounds.right()); ++x)
            for (int y = int(bounds.top()); y < int(bounds.bottom()); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 240 && c.green() > 240 && c.blue() > 240)
                    ink |= QRect(x, y, 1, 1);
            }
        QVERIFY2(ink.width() > 100 && ink.height() > 2, qPrintable(QStringLiteral("%1x%2").arg(ink.width()).arg(ink.height())));
        // Just outside the text the shadows darken the grey below; further off they fade out.
        QVERIFY2(image.pixelColor(ink.center().x(), ink.top() - 3).red() < 110, "no shadow above the text");
        QVERIFY2(image.pixelColor(ink.center().x(), ink.bottom() + 3).red() < 110, "no shadow below the text");
        QVERIFY(image.pixelColor(ink.center().x(), ink.top() - 60).red() > 120);

        // The same picture for a surface that composes it itself; a change makes it stale.
        QPointF origin;
        // The image covers only part of the layer, so origin, which the call fills in, is needed
        // to draw it in the right place.
        const QImage composed = layer.composedImage(&origin);
        QImage own(layer.size(), QImage::Format_ARGB32_Premultiplied);
        own.fill(QColor(128, 128, 128));
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the pixels are read.
        QPainter(&own).drawImage(origin, composed);
        // Samples the text, the shadow above it and a far corner, so text, halo and untouched
        // background must all match the rendered layer.
        for (const QPoint at : {ink.center(), QPoint(ink.center().x(), ink.top() - 3), QPoint(10, 10)})
            QCOMPARE(own.pixelColor(at), image.pixelColor(at));
        // Created after the first composedImage() call, so the count covers only the change of
        // size. One change has to announce itself exactly once, or a surface would compose the
        // image again for nothing.
        QSignalSpy stale(&layer, &PlayerSubtitleLayer::composedImageChanged);
        appearance.setFontSize(30);
        QCOMPARE(stale.count(), 1);
        QVERIFY(layer.composedImage(&origin).width() < composed.width());
        layer.setLines(QString(), QString());
        // Without text there is nothing to draw, and a null image says so; the caller has to check
        // for it.
        QVERIFY(layer.composedImage(&origin).isNull());
        QCOMPARE(image.pixelColor(10, 10), QColor(128, 128, 128));
    }
};

APP_TEST_MAIN(PlayerSubtitlesTest)
#include "tst_player_subtitles.moc"
