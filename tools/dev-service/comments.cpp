/*
 * Keeps comment threads in memory as JSON, one per title under its slug, and serves reading,
 * posting and reacting. The constructor fills the threads with seeded comments in deliberately
 * uneven shapes, and the code that searches and changes them has to cope with those shapes. New
 * comments and counts are written into the same JSON that the next read returns, so they last as
 * long as the object. Reading is open, while posting and reacting pass an authorization check
 * first. The handlers point to the object, which must outlive them.
 */
#include "comments.h"

#include "catalogue.h"
#include "experiences.h"

#include <QDateTime>

#include <cmath>

namespace {

SampleJson message(const char *text)
{
    return {{"message", text}};
}

TestResponse answerJson(const SampleJson &value, int status = 200)
{
    return TestResponse::json(QByteArray::fromStdString(value.dump()), status);
}

std::string s(const QString &text)
{
    return text.toStdString();
}

// The comment with `id` anywhere in `list`, its replies under "children" or "replies" included.
SampleJson *findComment(SampleJson &list, int id)
{
    // Lets the recursion below pass in whatever stands under a reply key, since anything but an
    // array simply holds no match.
    if (!list.is_array())
        return nullptr;
    for (SampleJson &comment : list) {
        // The pointer leads into the thread itself, so the caller can change the comment in place.
        // It stays good only until the array that holds the comment grows or shrinks.
        if (comment.value("id", 0) == id)
            return &comment;
        // Both keys are searched even when the first exists, because a seeded comment can have an
        // empty "children" beside a filled "replies".
        for (const char *key : {"children", "replies"}) {
            if (comment.contains(key))
                if (SampleJson *found = findComment(comment[key], id))
                    return found;
        }
    }
    return nullptr;
}

// The count under the first key the comment uses, whatever its form, as an integer.
int bump(SampleJson &comment, const char *const keys[3])
{
    // The first key present decides, even if its value cannot be read: comment 511 has "many"
    // under "likes_count", which counts as 0 and becomes 1, and its "likes" is left alone.
    for (int i = 0; i < 3; ++i) {
        if (!comment.contains(keys[i]))
            continue;
        const SampleJson &value = comment[keys[i]];
        int current = 0;
        // Reals are rounded with halves away from zero, so the 3.5 of comment 502 counts as 4 and
        // is stored as 5. The text "12" of comment 501 becomes the number 13.
        if (value.is_number())
            current = int(std::lround(value.get<double>()));
        else if (value.is_string())
            current = QString::fromStdString(value.get<std::string>()).toInt();
        // `value` refers to this same slot, so the old count has to be read before the write. From
        // here on the count is an integer, whatever form it had.
        comment[keys[i]] = current + 1;
        return current + 1;
    }
    // Without any of the keys the count starts at 1 under the first: a like on comment 520 creates
    // "likes_count".
    comment[keys[0]] = 1;
    return 1;
}

} // namespace

// The media base is set before the body runs, which author() relies on. The nested thread is built
// from the inside out because each level is copied into its parent: 504 goes into 503, that into
// 502 and that into 501.
SampleComments::SampleComments(QUrl mediaBase) : m_mediaBase(std::move(mediaBase))
{
    // Every shape the client must read: names hidden and shown, avatars as text and as objects,
    // counts as numbers, reals and text, local and zoned dates, replies three levels deep.
    SampleJson deep = SampleJson::array({{
        {"id", 504},
        {"user", author(4, QStringLiteral("Nima"))},
        {"body", "و پاسخ سوم: صحنهٔ فانوس در باران را فراموش نکنید."},
        {"nesk_rate", 4},
        {"is_spoiler", false},
        {"likes_count", 0},
        {"dislikes_count", 0},
        {"created_at", "2024-12-15T09:00:00Z"},
    }});
    // Has an empty "children" beside a filled "replies", so a reader that stops at the first key
    // misses the reply below it.
    SampleJson thirdLevel = SampleJson::array({{
        {"id", 503},
        {"profile", {{"full_name", "member-7"}, {"nickname", "Leila"}, {"photo_url", s(m_mediaBase.toString() + "/avatars/3.png")}}},
        {"comment", "موافقم، اما پایانش می‌توانست کوتاه‌تر باشد."},
        {"rate", "3"},
        {"is_spoiler", false},
        {"like_count", "2"},
        {"published_at", "2024-06-01T12:00:00Z"},
        {"children", SampleJson::array()},
        {"replies", deep},
    }});
    SampleJson silent = SampleJson::array({
        {
            {"id", 501},
            {"author", {{"name", "123"}, {"username", "moviefan"}, {"avatar", {{"url", s(m_mediaBase.toString() + "/avatars/1.png")}}}}},
            {"body", "فیلم آرام و دقیقی است؛ فیلم‌برداری دریا و نور فانوس فوق‌العاده است و بازی‌ها باورپذیرند."},
            {"nesk_rate", 5},
            {"is_spoiler", false},
            {"likes_count", "12"},
            {"dislikes_count", 1},
            {"created_at", "2024-03-20"},
            {"children",
             SampleJson::array({{
                 {"id", 502},
                 {"user", {{"display_name", "Sara"}, {"avatar_url", s(m_mediaBase.toString() + "/avatars/2.png")}}},
                 {"body", "کاملاً موافقم. موسیقی متن هم خیلی به فضا کمک کرده."},
                 {"nesk_rate", 4.5},
                 {"is_spoiler", false},
                 {"likes_count", 3.5},
                 {"created_at", "2025-03-20T10:00:00"},
                 {"children", thirdLevel},
             }})},
        },
        {
            {"id", 510},
            {"author", {{"name", "user_77"}}},
            {"body", "در پایان معلوم می‌شود که خود نگهبان کشتی را غرق کرده و فانوس را برای پنهان کردنش روشن نگه داشته است."},
            {"nesk_rate", 4},
            {"is_spoiler", true},
            {"likes_count", 7},
            {"dislikes_count", "2"},
            {"created_at", "2024-12-15T08:30:00+03:30"},
            {"children", SampleJson::array()},
            {"replies",
             SampleJson::array({{
                 {"id", 511},
                 {"author_name", "user 42"},
                 {"profile", {{"avatar", ""}, {"avatar_url", s(m_mediaBase.toString() + "/avatars/5.png")}}},
                 {"body", "ای کاش اسپویل نمی‌کردی!"},
                 {"is_spoiler", "true"},
                 {"likes_count", "many"},
                 {"like_count", "not a number"},
                 {"likes", 1},
                 {"created_at", "yesterday"},
             }})},
        },
        {
            {"id", 520},
            {"user", {{"name", "User_42"}, {"username", "  "}}},
            {"display_name", "Reza"},
            {"title", "بدون متن، فقط عنوان"},
            {"is_spoiler", 1},
            {"created_at", "2024-09-01T18:45:00Z"},
        },
    });
    m_threads.insert(QStringLiteral("silent-harbor"), silent);
    // An empty thread, for a title that nobody has commented on.
    m_threads.insert(QStringLiteral("north-station"), SampleJson::array());
    // A few plain comments on each franchise title, so their pages read as whole pages.
    const char *const kViews[][2] = {
        {"Mahsa", "از قسمت اول درگیرم کرد؛ ریتم داستان و موسیقی متن عالی است."},
        {"Arman", "بازی‌ها خوب است، اما وسط کار کمی کند می‌شود. در کل ارزش دیدن دارد."},
        {"Shirin", "دوبار دیدمش و بار دوم جزئیات بیشتری پیدا کردم."},
    };
    // Raised before each use, so the first comment gets 601 and each title takes three numbers in
    // a row. Ids must not repeat in any thread, because react() looks a comment up by its id
    // alone.
    int id = 600;
    for (const SampleTitle &title : experienceTitles()) {
        SampleJson thread = SampleJson::array();
        // Rating and likes fall as `i` rises: 5, 4, 3 and 9, 6, 3. The date uses `i` for the month
        // and the last digit of the title's id for the day, so title 1003 gets 2025-01-13,
        // 2025-02-13 and 2025-03-13.
        for (int i = 0; i < 3; ++i) {
            thread.push_back({
                {"id", ++id},
                {"user", author(1 + (id % 5), QString::fromUtf8(kViews[i][0]))},
                {"body", kViews[i][1]},
                {"nesk_rate", 5 - i},
                {"is_spoiler", false},
                {"likes_count", 9 - 3 * i},
                {"dislikes_count", i},
                {"created_at", s(QStringLiteral("2025-0%1-1%2T18:00:00Z").arg(1 + i).arg(title.id % 10))},
                {"children", SampleJson::array()},
            });
        }
        m_threads.insert(title.slug, thread);
    }
}

SampleJson SampleComments::author(int avatarId, const QString &name) const
{
    return {{"name", s(name)}, {"avatar", s(m_mediaBase.toString() + QStringLiteral("/avatars/%1.png").arg(avatarId))}};
}

// Returns the whole thread as page 1, whatever its length. The total counts top-level comments and
// leaves replies out. A slug without a thread gives an empty list, not an error.
SampleJson SampleComments::page(const QString &slug) const
{
    const SampleJson list = m_threads.value(slug, SampleJson::array());
    return {{"data", list},
            {"meta", {{"current_page", 1}, {"per_page", 20}, {"total", list.size()}}}};
}

void SampleComments::install(TestServer &server, std::function<bool(const TestRequest &)> authorized)
{
    // The check runs on every call, and a refused request does not reach the handler, so it cannot
    // change a thread.
    const auto guarded = [authorized](std::function<TestResponse(const TestRequest &)> handler) {
        return [authorized, handler](const TestRequest &request) {
            if (!authorized(request))
                return answerJson(message("Unauthenticated."), 401);
            return handler(request);
        };
    };
    // Exact paths per title, so the wider routes under /api/posts/ and /api/user/posts/ stay free.
    for (const std::vector<SampleTitle> *titles : {&catalogueTitles(), &experienceTitles()}) {
        for (const SampleTitle &title : *titles) {
            // Copied so that the handler does not depend on the loop. Reading goes by slug and
            // posting by numeric id, and add() turns the id back into the slug that both share.
            const QString slug = title.slug;
            server.on("GET", QStringLiteral("/api/posts/%1/comments").arg(slug),
                      [this, slug](const TestRequest &) { return answerJson(page(slug)); });
            server.on("POST", QStringLiteral("/api/user/posts/%1/comments").arg(title.id),
                      guarded([this, id = title.id](const TestRequest &request) { return add(id, request); }));
        }
    }
    server.onPrefix("POST", QStringLiteral("/api/user/comments/"),
                    guarded([this](const TestRequest &request) { return react(request); }));
}

// Checks title, text and rating before anything is stored, then puts the comment at the top of the
// thread or under its parent.
TestResponse SampleComments::add(int postId, const TestRequest &request)
{
    // The catalogue is asked first, so it wins if both lists should know the id.
    const SampleTitle *title = catalogueTitle(postId);
    if (!title)
        title = experienceTitle(postId);
    SampleJson body;
    try {
        body = SampleJson::parse(request.body.toStdString());
    } catch (const std::exception &) {
        return answerJson(message("The given data was invalid."), 422);
    }
    // The order of the tests matters: each one makes the next read legal, since taking a string
    // from another type would throw. Text made of spaces alone is refused, but accepted text is
    // stored untrimmed.
    const bool textOk = body.is_object() && body.contains("body") && body["body"].is_string() &&
        !QString::fromStdString(body["body"].get<std::string>()).trimmed().isEmpty();
    // Takes whole numbers from 1 to 5 only; 4.5 and the text "4" are refused, although seeded
    // comments contain such forms.
    const bool rateOk = body.is_object() && body.contains("nesk_rate") && body["nesk_rate"].is_number_integer() &&
        body["nesk_rate"].get<int>() >= 1 && body["nesk_rate"].get<int>() <= 5;
    if (!title || !textOk || !rateOk)
        return answerJson({{"message", "The given data was invalid."},
                           {"errors", {{"nesk_rate", SampleJson::array({"امتیاز باید بین ۱ تا ۵ باشد."})}}}},
                          422);
    // Indexing creates a null entry for a title that has no thread yet, and that has to become an
    // array before a comment can be inserted.
    SampleJson &thread = m_threads[title->slug];
    if (!thread.is_array())
        thread = SampleJson::array();
    // The number is used up even if the parent is refused below, so ids can have gaps.
    SampleJson comment = {
        {"id", ++m_nextId},
        {"user", author(7, QStringLiteral("کاربر نمونه"))},
        {"body", body["body"]},
        {"nesk_rate", body["nesk_rate"]},
        {"is_spoiler", body.value("is_spoiler", false)},
        {"likes_count", 0},
        {"dislikes_count", 0},
        {"created_at", s(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))},
        {"children", SampleJson::array()},
    };
    // The presence of the key makes this a reply, so a top-level comment has to leave it out; a
    // null value is refused. The parent is looked up only in this title's thread, so an id from
    // another title is refused too.
    if (body.contains("parent_id")) {
        SampleJson *parent = body["parent_id"].is_number_integer() ? findComment(thread, body["parent_id"].get<int>()) : nullptr;
        if (!parent)
            return answerJson(message("دیدگاهی که به آن پاسخ می‌دهید پیدا نشد."), 422);
        // Uses the list that already has entries, so replies stay together: 503 has an empty
        // "children" and a filled "replies", and a new reply joins the latter. If both are empty
        // or missing, "children" is used and created when needed.
        const char *key = (*parent).contains("children") && !(*parent)["children"].empty() ? "children"
                          : (*parent).contains("replies") && !(*parent)["replies"].empty() ? "replies"
                                                                                            : "children";
        (*parent)[key].push_back(comment);
        return answerJson({{"message", "پاسخ شما ثبت شد."}, {"data", comment}});
    }
    // New top-level comments go to the front, while replies are appended after the existing ones.
    thread.insert(thread.begin(), comment);
    return answerJson({{"message", "دیدگاه شما ثبت شد."}, {"data", comment}});
}

TestResponse SampleComments::react(const TestRequest &request)
{
    // /api/user/comments/<id>/like or /dislike
    const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
    bool ok = false;
    // "/api/user/comments/501/like" splits into five parts, with the id at index 3 and the action
    // at index 4. Any other length leaves `ok` false and so ends in the 404, as does an id that is
    // not a number.
    const int id = parts.size() == 5 ? parts[3].toInt(&ok) : 0;
    const bool like = parts.value(4) == QLatin1String("like");
    if (!ok || (!like && parts.value(4) != QLatin1String("dislike")))
        return answerJson(message("Not found"), 404);
    // The path names no title, so all threads are searched until one has the id.
    for (auto it = m_threads.begin(); it != m_threads.end(); ++it) {
        if (SampleJson *comment = findComment(it.value(), id)) {
            // The order sets the priority in bump(): the first name is also the one created when a
            // comment has no count yet.
            static const char *const likeKeys[3] = {"likes_count", "like_count", "likes"};
            static const char *const dislikeKeys[3] = {"dislikes_count", "dislike_count", "dislikes"};
            // Nothing records who reacted, so each request adds one: two likes by the same account
            // count twice, and a dislike does not take back a like.
            bump(*comment, like ? likeKeys : dislikeKeys);
            return answerJson(message(like ? "دیدگاه پسندیده شد." : "واکنش شما ثبت شد."));
        }
    }
    return answerJson(message("Not found"), 404);
}
