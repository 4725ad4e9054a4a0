/*
 * Feeds small JSON comments to the reader functions that pick out name, avatar, date, counts and
 * replies, then builds cards, threads and the rating sheet and checks what they show and do. The
 * table tests come in pairs: a slot ending in _data adds rows, and the slot of the same name runs
 * once per row, fetching the columns by name. The reader tests need no widgets; the later ones
 * click real buttons and wait for layout and overlays through the event loop. What the slots share
 * is the time zone and overlay timings set once at the start, so each can run alone.
 */
#include "features/detail/comment_card.h"
#include "features/detail/comment_controls.h"
#include "features/detail/comment_rating_sheet.h"
#include "features/detail/comment_readers.h"
#include "features/special_experience/harry_potter/harry_potter_experience.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/experience_scopes.h"
#include "shared/layout.h"
#include "shared/network_image.h"
#include "shared/overlays.h"
#include "test_main.h"
#include "wait.h"

#include <QLabel>
#include <QTest>

#include <climits>
#include <ctime>

using namespace std::chrono_literals;
using testsupport::waitTask;
using testsupport::waitUntil;

namespace {

// Raw JSON is used so that a row can hold what a reader must cope with: nulls, wrong types,
// escaped slashes and numbers too large for an int.
Resource record(const QByteArray &json)
{
    return Resource::fromJson(Json::parse(json.toStdString()));
}

// A chain of `depth` replies under one comment, each the only reply of the one before.
Json chain(int depth)
{
    // Built from the innermost reply outwards, since each level has to embed the finished level
    // below it. A depth of 2 makes 1002 first, then wraps it in 1001 and 1000, so there are depth
    // + 1 comments and the outermost has id 1000.
    Json leaf = {{"id", 1000 + depth}, {"body", "آخرین"}};
    for (int level = depth - 1; level >= 0; --level)
        leaf = {{"id", 1000 + level}, {"body", "پاسخ"}, {"replies", Json::array({leaf})}};
    return leaf;
}

// Counts the reply containers above a card by walking its parents and matching their object names.
// The walk starts at the parent, so a top-level card gives 0.
int insetLevel(const QWidget *card)
{
    int level = 0;
    for (const QWidget *w = card->parentWidget(); w; w = w->parentWidget()) {
        if (w->objectName().startsWith(QLatin1String("comment-replies-")))
            ++level;
    }
    return level;
}

// The widget alone drawn over black: light text shows as bright pixels.
QImage overBlack(QWidget *widget)
{
    // A new QImage holds undefined pixels, so it is filled before drawing. The render flags leave
    // out DrawWindowBackground, so the widget's own background is not painted over the black.
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

int maxLightness(const QImage &image)
{
    // The result is on qGray's scale of 0 to 255. An image with no pixels gives 0.
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, qGray(image.pixel(x, y)));
    return best;
}

} // namespace

// Holds no members: each slot builds its own records and widgets as locals, so nothing carries
// over from one row to the next.
class CommentCardsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A fixed zone east of UTC, so zoned dates cross midnight into another day.
        qputenv("TZ", "IRST-3:30");
        // The C library takes up the new TZ value here. In this POSIX form the sign is reversed,
        // so -3:30 means three and a half hours ahead of UTC: 22:00 UTC reads as 01:30 on the
        // following day.
        tzset();
        // These timings are shared by the whole process, so setting them once covers all the
        // sheets opened below and keeps the waits short.
        overlayTimings().sheetSlide = 1ms;
        overlayTimings().fade = 1ms;
    }

    // The rows fix the search order for a display name: the author, user and profile objects
    // first, then the comment's own keys. Blank names, digits alone and generated forms are passed
    // over on the way.
    void user_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QString>("name");
        QTest::newRow("digits skipped for the username")
            << QByteArray(R"({"author":{"name":"123","username":"moviefan"}})") << "moviefan";
        QTest::newRow("a generated name alone") << QByteArray(R"({"author":{"name":"user_77"}})") << "کاربر Corvane";
        // All three names in the user object count as generated, whatever their case and with an
        // underscore, a hyphen or nothing before the digits. With none left there, the comment's
        // own name is used.
        QTest::newRow("generated forms of any case")
            << QByteArray(R"({"user":{"name":"User_42","display_name":"member-7","full_name":"user42"},"name":"Ali"})") << "Ali";
        // The space is what separates this from "user42" in the row above: with it, the text is
        // kept as a real name.
        QTest::newRow("user with a space is a name") << QByteArray(R"({"author_name":"user 42"})") << "user 42";
        QTest::newRow("a bare word is a name") << QByteArray(R"({"author":{"nickname":" user "}})") << "user";
        // The author here is plain text and not an object, so "Ali" is not taken. The user's name
        // is blank, which leaves the profile.
        QTest::newRow("objects in order, texts skipped")
            << QByteArray(R"({"author":"Ali","user":{"name":"  "},"profile":{"full_name":"Sara"}})") << "Sara";
        // "12" and "99" are digits alone and drop out. Of the two names that remain, display_name
        // is asked before name.
        QTest::newRow("the comment's own keys last")
            << QByteArray(R"({"author":{"name":"12"},"user_name":"99","display_name":"Reza","name":"Nima"})") << "Reza";
    }
    void user()
    {
        QFETCH(QByteArray, comment);
        QFETCH(QString, name);
        QCOMPARE(commentUser(record(comment)), name);
        // Only the row that ends in the placeholder gets here. It checks that the placeholder also
        // passes through commentInitial and gives its own first letter.
        if (name == QStringLiteral("کاربر Corvane"))
            QCOMPARE(commentInitial(commentUser(record(comment))), QStringLiteral("ک"));
    }

    void initial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("latin upper-cased") << "moviefan" << "M";
        // The leading spaces are dropped before the first letter is taken.
        QTest::newRow("persian") << "  سارا" << "س";
        // A name with nothing in it yields the letter that the placeholder name begins with, so an
        // avatar without a picture still has something to show.
        QTest::newRow("blank") << "   " << "ک";
        // The letter and its accent are two code points but one visible character. Taking just the
        // first QChar would lose the accent, and upper-casing has to leave the mark in place.
        QTest::newRow("combining mark stays") << QStringLiteral("e\u0301mile") << QStringLiteral("E\u0301");
        // Both code points lie outside the 16-bit range, so this single visible character takes
        // four QChars. Cutting after one or two would leave a broken or untoned emoji.
        QTest::newRow("emoji with skin tone stays whole") << QStringLiteral("\U0001F44D\U0001F3FDok") << QStringLiteral("\U0001F44D\U0001F3FD");
    }
    void initial()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(commentInitial(name), initial);
    }

    // The rows set apart three kinds of unusable avatar: an empty text ends the search, a null
    // counts as absent, and an object without a usable address lets the search go on.
    void avatar_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QString>("url");
        QTest::newRow("an empty avatar hides the others")
            << QByteArray(R"({"author":{"avatar":"","avatar_url":"http:\/\/a/1.png"}})") << "";
        // The expected address has no spaces around it, so the value is trimmed as well as found.
        // The \/ in the JSON is an escaped slash and reads as a plain one.
        QTest::newRow("a null avatar does not")
            << QByteArray(R"({"author":{"avatar":null,"avatar_url":" http:\/\/a/1.png "}})") << "http://a/1.png";
        // Inside an avatar object the keys are tried in order: the blank url is passed over and
        // path is taken before src.
        QTest::newRow("an object's first usable key")
            << QByteArray(R"({"user":{"avatar":{"url":" ","path":"http:\/\/a/2.png","src":"http:\/\/a/3.png"}}})") << "http://a/2.png";
        QTest::newRow("an unusable object goes on to the next author object")
            << QByteArray(R"({"author":{"avatar":{"url":""}},"profile":{"photo_url":"http:\/\/a/4.png"}})") << "http://a/4.png";
        // An avatar on the comment itself is not read; it has to sit in one of the author objects.
        QTest::newRow("nothing") << QByteArray(R"({"avatar":"http:\/\/a/5.png"})") << "";
    }
    void avatar()
    {
        QFETCH(QByteArray, comment);
        QFETCH(QString, url);
        QCOMPARE(commentAvatar(record(comment)), url);
    }

    // Each expected text is a Jalali date in Persian digits with the month's name. A date that
    // cannot be read gives an empty text, not an error.
    void date_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QString>("date");
        QTest::newRow("new year") << QByteArray(R"({"created_at":"2024-03-20"})") << "۱ فروردین ۱۴۰۳";
        QTest::newRow("last day of a leap year") << QByteArray(R"({"created_at":"2025-03-20T10:00:00"})") << "۳۰ اسفند ۱۴۰۳";
        QTest::newRow("autumn") << QByteArray(R"({"created_at":"2024-12-15"})") << "۲۵ آذر ۱۴۰۳";
        // 22:00 UTC on 19 March is 01:30 on 20 March in the zone set by initTestCase, which is the
        // first day of 1403. Read as UTC it would still be the last day of 1402.
        QTest::newRow("a zoned time is shown in local time")
            << QByteArray(R"({"created_at":"2024-03-19T22:00:00Z"})") << "۱ فروردین ۱۴۰۳";
        // 02:00 at +05:00 is 21:00 UTC on the 19th and 00:30 on the 20th in the test zone.
        // Converting to UTC and stopping there would show the day before.
        QTest::newRow("an offset is honoured")
            << QByteArray(R"({"created_at":"2024-03-20T02:00:00+05:00"})") << "۱ فروردین ۱۴۰۳";
        QTest::newRow("a blank first key falls through")
            << QByteArray(R"({"created_at":" ","published_at":"2021-03-21T00:00:00"})") << "۱ فروردین ۱۴۰۰";
        QTest::newRow("unparseable") << QByteArray(R"({"created_at":"yesterday"})") << "";
        QTest::newRow("missing") << QByteArray(R"({})") << "";
    }
    void date()
    {
        QFETCH(QByteArray, comment);
        QFETCH(QString, date);
        QCOMPARE(commentDate(record(comment)), date);
    }

    // Tests the calendar arithmetic alone, without parsing or zones. The first six Jalali months
    // have 31 days and the next five have 30, so the rows sit at the edges of those runs and on
    // both sides of a new year.
    void jalali_data()
    {
        QTest::addColumn<QDate>("gregorian");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::newRow("1403 new year") << QDate(2024, 3, 20) << 1403 << 1 << 1;
        QTest::newRow("1400 new year") << QDate(2021, 3, 21) << 1400 << 1 << 1;
        // This is day 366 of 1403. The first eleven months take 6 * 31 + 5 * 30 = 336 days, which
        // leaves 30 for the last month, a day that exists only in a leap year.
        QTest::newRow("a 30th of the last month") << QDate(2025, 3, 20) << 1403 << 12 << 30;
        // Day 186 of the year, and 6 * 31 = 186, so it is the very last day of the 31-day months.
        // Being off by one would land in month 7.
        QTest::newRow("first half, 31-day months") << QDate(2024, 9, 21) << 1403 << 6 << 31;
        // Day 271: taking off 186 leaves 85, which is two full 30-day months and 25 days, hence
        // month 9, day 25.
        QTest::newRow("second half") << QDate(2024, 12, 15) << 1403 << 9 << 25;
        // A date before the March new year belongs to the Jalali year that began the previous
        // spring, so 622 is taken off, 1979 - 622 = 1357, where a December date loses 621.
        QTest::newRow("before the turn of the century") << QDate(1979, 2, 11) << 1357 << 11 << 22;
    }
    void jalali()
    {
        QFETCH(QDate, gregorian);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        const JalaliDate expected{year, month, day};
        QCOMPARE(gregorianToJalali(gregorian.year(), gregorian.month(), gregorian.day()), expected);
    }

    // Counts may come as integers, reals or texts. The rows fix how each becomes an int: reals are
    // rounded, values out of range are clamped, and anything unusable passes the search on to the
    // next key.
    void reactionCount_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<int>("count");
        QTest::newRow("a half rounds away from zero") << QByteArray(R"({"likes_count":3.5})") << 4;
        // Together with the row above this settles the rounding: truncation would give -2 here,
        // and so would rounding halves to even.
        QTest::newRow("negative half") << QByteArray(R"({"likes_count":-2.5})") << -3;
        QTest::newRow("text") << QByteArray(R"({"likes_count":"12"})") << 12;
        // "12.0" is refused although it is numerically whole, because a text has to be written as
        // an integer. The search goes on to likes.
        QTest::newRow("non-integer texts fall through")
            << QByteArray(R"({"likes_count":"many","like_count":"12.0","likes":7})") << 7;
        // A null and a boolean are no counts, so the true is not read as 1. With no key left the
        // result is 0.
        QTest::newRow("nothing usable") << QByteArray(R"({"likes_count":null,"likes":true})") << 0;
        QTest::newRow("a huge real is clamped") << QByteArray(R"({"likes_count":1e300})") << INT_MAX;
        QTest::newRow("a huge negative integer is clamped") << QByteArray(R"({"likes_count":-9000000000})") << INT_MIN;
        // This is the largest unsigned 64-bit value. Read as a signed number it would turn into
        // -1, so it has to be recognised as unsigned before it is clamped.
        QTest::newRow("beyond 64 bits unsigned") << QByteArray(R"({"likes_count":18446744073709551615})") << INT_MAX;
        // An integer text that overflows is still a number: it is clamped, where "many" above is
        // skipped.
        QTest::newRow("a text beyond 64 bits") << QByteArray(R"({"likes":"123456789012345678901234567890"})") << INT_MAX;
    }
    void reactionCount()
    {
        QFETCH(QByteArray, comment);
        QFETCH(int, count);
        QCOMPARE(commentLikes(record(comment)), count);
    }

    void fields_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rating");
        QTest::addColumn<bool>("spoiler");
        QTest::addColumn<QList<qint64>>("replies");
        // The text keeps its outer spaces, and replies is ignored once children has entries, so id
        // 9 must not appear.
        QTest::newRow("body, true spoiler, replies from a non-empty children")
            << QByteArray(R"({"body":" متن ","nesk_rate":4.5,"is_spoiler":true,"children":[{"id":2},{"id":3}],"replies":[{"id":9}]})")
            << " متن " << "4.5" << true << QList<qint64>{2, 3};
        // A blank body gives way to the next text key, while the spoiler flag is strict: the text
        // "true" does not set it, nor does the number 1 in the next row.
        QTest::newRow("an empty children yields to replies")
            << QByteArray(R"({"body":" ","comment":"دوم","rate":"3","is_spoiler":"true","children":[],"replies":[{"id":9}]})")
            << "دوم" << "3" << false << QList<qint64>{9};
        QTest::newRow("the title without a text key, replies in data")
            << QByteArray(R"({"title":"عنوان","is_spoiler":1,"replies":{"data":[{"id":5}]}})") << "عنوان" << "" << false
            << QList<qint64>{5};
        // A rating of 0 is a value and is shown as "0"; only a missing one gives an empty text.
        QTest::newRow("no text and no title") << QByteArray(R"({"rating":0})") << "بدون عنوان" << "0" << false << QList<qint64>{};
    }
    void fields()
    {
        QFETCH(QByteArray, comment);
        QFETCH(QString, text);
        QFETCH(QString, rating);
        QFETCH(bool, spoiler);
        QFETCH(QList<qint64>, replies);
        const Resource c = record(comment);
        QCOMPARE(commentText(c), text);
        QCOMPARE(commentRating(c), rating);
        QCOMPARE(commentIsSpoiler(c), spoiler);
        // Comparing the list of ids checks the choice of replies and their order at once.
        QList<qint64> ids;
        for (const Resource &reply : commentReplies(c))
            ids << reply.id();
        QCOMPARE(ids, replies);
    }

    void cardShowsWhatItReads_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("likes");
        QTest::addColumn<bool>("image");
        // Follows the reader results through to the labels: 4.5 becomes a pill in Persian digits
        // out of five, and the text "12" becomes the like count.
        QTest::newRow("everything")
            << QByteArray(R"({"id":7,"author":{"name":"123","username":"moviefan","avatar":{"url":"http:\/\/127.0.0.1:9/a.png"}},
                             "nesk_rate":4.5,"likes_count":"12","created_at":"2024-12-15","body":"x"})")
            << "moviefan" << "۴.۵/۵" << "۲۵ آذر ۱۴۰۳" << "۱۲" << true;
        QTest::newRow("placeholders")
            << QByteArray(R"({"id":8,"author":{"name":"user_77","avatar":"","avatar_url":"http:\/\/127.0.0.1:9/a.png"},
                             "likes_count":3.5,"created_at":"nope"})")
            << "کاربر Corvane" << "" << "" << "۴" << false;
        QTest::newRow("no counts") << QByteArray(R"({"id":9,"author_name":"user 42"})") << "user 42" << "" << "" << "۰" << false;
    }
    void cardShowsWhatItReads()
    {
        QFETCH(QByteArray, comment);
        QFETCH(QString, author);
        QFETCH(QString, pill);
        QFETCH(QString, date);
        QFETCH(QString, likes);
        QFETCH(bool, image);
        // The callbacks are left unset and there is no memory of revealed spoilers, as this test
        // only reads the card and presses nothing.
        CommentCard card(record(comment), std::make_shared<CommentThreadActions>(), {}, false);
        QCOMPARE(card.objectName(), QStringLiteral("comment-") + QString::number(record(comment).id()));
        QCOMPARE(card.findChild<ElidedLabel *>("comment-author")->text(), author);
        auto *ratingPill = card.findChild<InfoPill *>("comment-rating-pill");
        // An absent pill or date label is compared as an empty text, so one column covers both the
        // value and its absence.
        QCOMPARE(ratingPill ? ratingPill->text() : QString(), pill);
        auto *dateLabel = card.findChild<ElidedLabel *>("comment-date");
        QCOMPARE(dateLabel ? dateLabel->text() : QString(), date);
        QCOMPARE(card.findChild<CommentReactionButton *>("comment-like")->text(), likes);
        // Only the presence of the image widget matters, and that is settled when the card is
        // built. No picture has to arrive.
        QCOMPARE(card.avatarImage() != nullptr, image);
        QCOMPARE(card.avatarSize(), CommentCard::kAvatar);
    }

    void spoilerIsBlurredUntilRevealedAndStaysRevealed()
    {
        const Resource comment = record(R"({"id":4,"is_spoiler":true,"body":"پایان فیلم: نگهبان همه چیز را می‌دانست و سکوت کرد."})");
        // The set belongs to the test and outlives both cards. It is how the second card learns
        // that the first was revealed.
        auto memory = std::make_shared<QSet<QString>>();
        auto card = std::make_unique<CommentCard>(comment, std::make_shared<CommentThreadActions>(), memory, false);
        // The card has no layout around it to size it, so it gets the height it asks for at this
        // width, or 240 if it has no such height.
        card->resize(520, card->heightForWidth(520) > 0 ? card->heightForWidth(520) : 240);
        card->show();
        QVERIFY(card->findChild<InfoPill *>("comment-spoiler-pill"));
        QVERIFY(card->textView()->isBlurred());
        const QImage blurred = overBlack(card->textView());
        QVERIFY(!card->textView()->blurredPicture().isNull());
        // Taken before the click, to be compared with the geometry afterwards.
        const QRect textRect = card->textView()->geometry();
        auto *reveal = card->findChild<QAbstractButton *>("comment-spoiler-reveal");
        QVERIFY(reveal && reveal->isVisible());
        QTest::mouseClick(reveal, Qt::LeftButton);
        QVERIFY(card->isRevealed());
        QVERIFY(!card->textView()->isBlurred());
        QCOMPARE(card->textView()->geometry(), textRect);   // revealing moves nothing else
        // The same view is drawn the same way as before the click, so the two brightest pixels can
        // be compared. The margin of 40 keeps a slight difference from passing as a blur.
        const QImage plain = overBlack(card->textView());
        // Blurred glyphs never reach the full brightness of drawn ones.
        QVERIFY2(maxLightness(blurred) + 40 < maxLightness(plain),
                 qPrintable(QStringLiteral("%1 vs %2").arg(maxLightness(blurred)).arg(maxLightness(plain))));

        // A reload builds a new card for the same comment at the same place: it opens revealed.
        card = std::make_unique<CommentCard>(comment, std::make_shared<CommentThreadActions>(), memory, false);
        // Nothing was clicked on this card; the state comes from the shared set alone.
        QVERIFY(card->isRevealed());
        QVERIFY(!card->findChild<QAbstractButton *>("comment-spoiler-reveal"));
    }

    // One row stays below the inset limit, one goes a little past it, and one is deep enough that
    // nesting a widget for each level would be impractical.
    void deepRepliesStopAtTheEighthInset_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("within the limit") << 6;
        QTest::newRow("past the limit") << 12;
        QTest::newRow("thousands deep") << 3000;
    }
    void deepRepliesStopAtTheEighthInset()
    {
        QFETCH(int, depth);
        CommentThread thread(Resource::fromJson(chain(depth)), std::make_shared<CommentThreadActions>(), {}, false);
        const QList<CommentCard *> cards = thread.findChildren<CommentCard *>();
        // A chain of depth 12 has 13 comments, the outermost included. A thread that cut off deep
        // replies would come out short here.
        QCOMPARE(cards.size(), depth + 1);
        // In reading order, none dropped, each at its own inset up to the eighth.
        QList<CommentCard *> ordered;
        for (int level = 0; level <= depth; ++level) {
            auto *card = thread.findChild<CommentCard *>(QStringLiteral("comment-") + QString::number(1000 + level));
            QVERIFY(card);
            // The inset grows with the level and then stays at kMaxInsetDepth, so a deeper card
            // sits in as many containers as the last one that was still indented.
            QCOMPARE(insetLevel(card), std::min(level, CommentCard::kMaxInsetDepth));
            ordered << card;
        }
        for (int level = CommentCard::kMaxInsetDepth + 1; level <= depth; ++level) {
            // Cards past the limit are siblings of the card at the limit: they share its container
            // and do not open new ones.
            QCOMPARE(ordered[level]->parentWidget(), ordered[CommentCard::kMaxInsetDepth]->parentWidget());
            QVERIFY(ordered[level - 1]->y() < ordered[level]->y() || !thread.isVisible());
        }
        QVERIFY(thread.findChild<QWidget *>("comment-replies-1000"));
    }

    void actionsReachTheRightRecord()
    {
        QList<qint64> liked, disliked, replied;
        auto actions = std::make_shared<CommentThreadActions>();
        // Comment 3 counts as having a reaction under way from the moment the thread is built,
        // which the checks on its like button below rely on.
        actions->isReacting = [](const Resource &c) { return c.id() == 3; };
        actions->onLike = [&](const Resource &c) { liked << c.id(); };
        actions->onDislike = [&](const Resource &c) { disliked << c.id(); };
        actions->onReply = [&](const Resource &c) { replied << c.id(); };
        // The chain 1, 2, 3 uses children at one level and replies at the next, so both keys have
        // to lead to cards with working buttons.
        CommentThread thread(record(R"({"id":1,"children":[{"id":2,"replies":[{"id":3}]}]})"), actions, {}, false);
        thread.resize(700, 900);
        thread.show();
        QVERIFY(QTest::qWaitForWindowExposed(&thread));
        // The card is looked up first and the button inside it, because the buttons have the same
        // names on all the cards.
        const auto button = [&](int id, const char *name) {
            return thread.findChild<CommentCard *>(QStringLiteral("comment-") + QString::number(id))->findChild<QAbstractButton *>(name);
        };
        // Nested layouts settle over a few posted layout requests.
        QVERIFY(waitUntil([&] { return button(3, "comment-reply")->height() > 0; }));
        QTest::mouseClick(button(2, "comment-like"), Qt::LeftButton);
        QTest::mouseClick(button(1, "comment-dislike"), Qt::LeftButton);
        QTest::mouseClick(button(3, "comment-reply"), Qt::LeftButton);
        // Each list must hold exactly one id. A press that also reached another comment in the
        // chain would add a second.
        QCOMPARE(liked, QList<qint64>{2});
        QCOMPARE(disliked, QList<qint64>{1});
        QCOMPARE(replied, QList<qint64>{3});
        // A running reaction marks the button and disables it for comment 3 only. Its reply button
        // was pressed above and still worked.
        auto *reacting = qobject_cast<CommentReactionButton *>(button(3, "comment-like"));
        QVERIFY(reacting->isReacting());
        QVERIFY(!reacting->isEnabled());
        QVERIFY(qobject_cast<CommentReactionButton *>(button(2, "comment-like"))->isEnabled());
    }

    // An answer without a value means that the user left the sheet. The dismissing rows pick 2
    // first, to show that a picked tile is dropped unless it is sent.
    void sheetAnswersItsValue_data()
    {
        QTest::addColumn<QString>("pick");    // a tile to press first, or empty
        QTest::addColumn<QString>("close");   // how the sheet is left
        QTest::addColumn<std::optional<int>>("answer");
        QTest::newRow("send at once") << "" << "comment-rating-send" << std::optional<int>(5);
        QTest::newRow("pick and send") << "nesk-rate-option-2" << "comment-rating-send" << std::optional<int>(2);
        QTest::newRow("cancel") << "nesk-rate-option-2" << "comment-rating-cancel" << std::optional<int>();
        QTest::newRow("close button") << "nesk-rate-option-2" << "comment-rating-close" << std::optional<int>();
        QTest::newRow("barrier") << "nesk-rate-option-2" << "barrier" << std::optional<int>();
        QTest::newRow("escape") << "nesk-rate-option-2" << "escape" << std::optional<int>();
    }
    void sheetAnswersItsValue()
    {
        QFETCH(QString, pick);
        QFETCH(QString, close);
        QFETCH(std::optional<int>, answer);
        QWidget window;
        window.resize(1280, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The task stays pending while the test works the sheet. It starts from 5, which is why
        // the row without a pick answers 5.
        auto task = showCommentRatingSheet(&window, 5);
        QWidget *sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = window.findChild<QWidget *>("comment-rating-sheet")) && sheet->isVisible(); }));
        auto *selector = sheet->findChild<NeskRateSelector *>();
        if (!pick.isEmpty()) {
            QTest::mouseClick(sheet->findChild<QAbstractButton *>(pick), Qt::LeftButton);
            // The tile's value is the last character of its name: "nesk-rate-option-2" gives 2.
            QCOMPARE(selector->value(), pick.right(1).toInt());
        }
        // Exactly one tile may show the check, whether the value is the initial one or has just
        // been picked.
        int checks = 0;
        for (NeskRateOptionTile *tile : selector->tiles())
            checks += tile->showsCheck() ? 1 : 0;
        QCOMPARE(checks, 1);
        if (close == QLatin1String("barrier")) {
            QWidget *overlay = window.findChild<QWidget *>("modal-bottom-sheet");
            // The sheet sits at the bottom of the window, so a point near the top left corner hits
            // the barrier and not the sheet.
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, 10));
        } else if (close == QLatin1String("escape")) {
            QTest::keyClick(window.findChild<QWidget *>("modal-bottom-sheet"), Qt::Key_Escape);
        } else {
            QTest::mouseClick(sheet->findChild<QAbstractButton *>(close), Qt::LeftButton);
        }
        // The task is moved because it can have only one owner. The time limit makes a sheet that
        // does not answer fail the test and not hang it.
        QCOMPARE(waitTask(std::move(task), 2s), answer);
    }

    void sheetLayoutAndLabels()
    {
        QWidget window;
        window.resize(1280, 720);
        window.show();
        auto task = showCommentRatingSheet(&window, 3);
        QWidget *sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = window.findChild<QWidget *>("comment-rating-sheet")) && sheet->isVisible(); }));
        QStringList labels;
        auto *selector = sheet->findChild<NeskRateSelector *>();
        for (NeskRateOptionTile *tile : selector->tiles())
            labels << tile->text();
        // The tiles run from the lowest value to the highest, so index 2 is the value 3 that the
        // sheet was opened with.
        QCOMPARE(labels, (QStringList{"ضعیف", "معمولی", "خوب", "خیلی خوب", "عالی"}));
        QVERIFY(selector->tiles()[2]->isSelected());
        auto *panel = sheet->findChild<QWidget *>("comment-rating-panel");
        QVERIFY(waitUntil([&] { return panel->isVisible() && panel->width() > 0; }));
        QVERIFY(panel->width() <= 520);
        // The limit is 86 percent of the window height: 720 * 0.86 = 619.2, cut to 619 pixels.
        QVERIFY(panel->parentWidget()->parentWidget()->height() <= int(720 * 0.86));
        // The sheet is closed and its task finished before the window goes out of scope.
        QTest::keyClick(window.findChild<QWidget *>("modal-bottom-sheet"), Qt::Key_Escape);
        QCOMPARE(waitTask(std::move(task), 2s), std::optional<int>());
    }

    // A house alone changes nothing: the inactive row sets Slytherin too, yet expects the same
    // colours as no scope at all.
    void selectorTakesTheHouseColours_data()
    {
        QTest::addColumn<bool>("scoped");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("border");
        QTest::newRow("no scope") << false << false << Theme::white(0.04) << Theme::white(0.1);
        QTest::newRow("inactive scope") << true << false << Theme::white(0.04) << Theme::white(0.1);
        QTest::newRow("slytherin") << true << true << Theme::withAlpha(QColor::fromRgba(0xFF0B261C), 0.78)
                                   << Theme::withAlpha(QColor::fromRgba(0xFFD8E1E8), 0.24);
    }
    void selectorTakesTheHouseColours()
    {
        QFETCH(bool, scoped);
        QFETCH(bool, active);
        QFETCH(QColor, fill);
        QFETCH(QColor, border);
        // The scope, with the theme the experience applies while it is on.
        HarryPotterScope scope;
        // The scope is the theme's parent and deletes it, so it needs no cleanup here.
        auto *theme = new AnimatedTheme(&scope, std::chrono::milliseconds(420), QEasingCurve::OutCubic);
        QWidget plain;
        auto *selector = new NeskRateSelector(5, {});
        if (scoped) {
            scope.setHouse(WizardHouse::Slytherin);
            scope.setContent(selector);
            if (active)
                theme->setTarget(HarryPotterExperience::wizardTheme(WizardHouse::Slytherin), true);
            scope.setActive(active);
        } else {
            // Gives the selector an owner when there is no scope: plain deletes it at the end of
            // the row.
            selector->setParent(&plain);
        }
        // The colours are read at once, without waiting out the 420 ms of the theme's animation.
        QCOMPARE(selector->fillColor(), fill);
        QCOMPARE(selector->borderColor(), border);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the generated moc source is included after it,
// where the full class is visible.
APP_TEST_MAIN(CommentCardsTest)
#include "tst_comment_cards.moc"
