/*
 * Serves the profile routes of the one sample user from state held in memory. install() puts the
 * same authorisation check before each handler. The handlers change the shared SampleAccount or
 * this object's avatar and Telegram id, and user() reads these back to build the record that name
 * and avatar changes return. Answers leave through the injected m_answer, so the caller decides
 * how they are framed.
 */
#include "profile.h"

#include <QDateTime>

namespace {

// avatars() lists ids 1 to this number and updateAvatar() accepts the same range, which keeps the
// two in step.
constexpr int kAvatarCount = 24;

std::string s(const QString &text)
{
    return text.toStdString();
}

// The false argument makes the parser return a discarded value instead of throwing on malformed
// text. Arrays and plain values are refused too, so callers can look up members by name.
std::optional<SampleJson> parsedBody(const TestRequest &request)
{
    auto parsed = SampleJson::parse(request.body.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

// A missing member and one that is not a string both come back as a null QString, so a name sent
// as the number 5 is handled like no name at all.
QString textAt(const SampleJson &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

SampleJson message(const char *text)
{
    return {{"message", text}};
}

} // namespace

// The account is borrowed and dereferenced without a check, so it must be non-null and outlive
// this object.
DevProfile::DevProfile(Settings settings, SampleAccount *account, QUrl mediaBase, Authorized authorized, Answer answer)
    : m_settings(settings), m_account(account), m_mediaBase(std::move(mediaBase)), m_authorized(std::move(authorized)),
      m_answer(std::move(answer))
{
    if (m_settings.linked)
        m_telegramId = QStringLiteral("581204377");
}

DevProfile::Json DevProfile::user() const
{
    // Counted from the current time on each call, so the end date stays twelve days ahead however
    // long the service runs.
    const QString expires = QDateTime::currentDateTimeUtc().addDays(12).toString(Qt::ISODate);
    Json avatar = nullptr;
    if (m_avatarId)
        avatar = {{"id", *m_avatarId}, {"url", s(m_mediaBase.toString() + QStringLiteral("/avatars/%1.png").arg(*m_avatarId))}};
    return {{"id", 7},
            {"name", s(m_account->name)},
            {"email", s(m_account->email)},
            {"avatar", avatar},
            {"avatar_id", m_avatarId ? Json(*m_avatarId) : Json(nullptr)},
            {"has_active_vip", m_settings.vip},
            {"email_verified_at", m_settings.unverified ? Json(nullptr) : Json("2024-01-01T00:00:00Z")},
            {"telegram_id", m_telegramId.isEmpty() ? Json(nullptr) : Json(s(m_telegramId))},
            {"subscription_expire_at", s(expires)}};
}

void DevProfile::install(TestServer &server)
{
    // Wraps a handler so that it runs only for an accepted request; others get 401. The wrapper
    // keeps the this pointer, so the object must stay in place while the server can still call its
    // routes.
    const auto guarded = [this](auto handler) {
        return [this, handler](const TestRequest &request) {
            if (!m_authorized(request))
                return m_answer(message("Unauthenticated."), 401);
            return handler(request);
        };
    };
    server.on("POST", QStringLiteral("/api/user/account-sync/telegram/token"),
              guarded([this](const TestRequest &) { return telegramToken(); }));
    server.on("POST", QStringLiteral("/api/user/auth/email/verification/resend"),
              guarded([this](const TestRequest &) { return resendVerification(); }));
    server.on("PATCH", QStringLiteral("/api/user/profile/name"), guarded([this](const TestRequest &r) { return updateName(r); }));
    server.on("PATCH", QStringLiteral("/api/user/profile/avatar"),
              guarded([this](const TestRequest &r) { return updateAvatar(r); }));
    server.on("PATCH", QStringLiteral("/api/user/profile/password"),
              guarded([this](const TestRequest &r) { return updatePassword(r); }));
    server.on("GET", QStringLiteral("/api/user/avatars"), guarded([this](const TestRequest &) { return avatars(); }));
}

TestResponse DevProfile::telegramToken()
{
    // The stand-in has no bot: the next /user/me reports the link as finished.
    m_telegramId = QStringLiteral("581204377");
    const std::string token = "dev-sync-4f2a";
    // The Telegram id is set before this choice, so the account counts as linked even when the
    // answer holds no sync_url.
    if (m_settings.telegramTokenOnly)
        return m_answer({{"data", {{"token", token}}}}, 200);
    return m_answer({{"data", {{"token", token}, {"sync_url", "https://t.me/corvane_bot?start=sync_" + token}}}}, 200);
}

TestResponse DevProfile::resendVerification() const
{
    if (m_settings.verificationNeedsSignIn)
        return m_answer(message("برای این پلتفرم باید دوباره وارد شوید."), 422);
    return m_answer(message("لینک تایید به ایمیل شما ارسال شد."), 200);
}

TestResponse DevProfile::updateName(const TestRequest &request)
{
    const auto body = parsedBody(request);
    // An unreadable body, a name that is not text and a blank one all end up empty here and share
    // the 422 below.
    const QString name = body ? textAt(*body, "name").trimmed() : QString();
    if (name.isEmpty())
        return m_answer({{"message", "نام الزامی است."}, {"errors", {{"name", Json::array({"نام الزامی است."})}}}}, 422);
    m_account->name = name;
    // user() runs after the assignment, so the record already carries the new name.
    return m_answer({{"message", "نام به‌روزرسانی شد."}, {"data", user()}}, 200);
}

TestResponse DevProfile::updateAvatar(const TestRequest &request)
{
    const auto body = parsedBody(request);
    if (!body || !body->contains("avatar_id"))
        return m_answer(message("The given data was invalid."), 422);
    // Null removes the avatar, while leaving the member out is an error; the contains() check
    // above keeps the two cases apart.
    const Json &id = (*body)["avatar_id"];
    if (id.is_null()) {
        m_avatarId.reset();
    } else if (id.is_number_integer() && id.get<int>() >= 1 && id.get<int>() <= kAvatarCount) {
        m_avatarId = id.get<int>();
    } else {
        return m_answer({{"message", "آواتار انتخاب‌شده معتبر نیست."}}, 422);
    }
    return m_answer({{"message", "آواتار به‌روزرسانی شد."}, {"data", user()}}, 200);
}

TestResponse DevProfile::updatePassword(const TestRequest &request)
{
    const auto body = parsedBody(request);
    if (!body)
        return m_answer(message("The given data was invalid."), 422);
    if (textAt(*body, "current_password") != m_account->password)
        return m_answer({{"message", "رمز فعلی اشتباه است."},
                         {"errors", {{"current_password", Json::array({"رمز فعلی اشتباه است."})}}}},
                        422);
    const QString password = textAt(*body, "password");
    // The length counts UTF-16 units, without trimming. It is tested first, so a missing
    // confirmation, read as a null string, can't equal the eight or more characters left by then.
    if (password.size() < 8 || textAt(*body, "password_confirmation") != password)
        return m_answer(message("رمز جدید معتبر نیست."), 422);
    m_account->password = password;
    return m_answer(message("رمز عبور با موفقیت تغییر کرد."), 200);
}

TestResponse DevProfile::avatars() const
{
    Json list = Json::array();
    for (int id = 1; id <= kAvatarCount; ++id)
        list.push_back({{"id", id},
                        {"title", "آواتار " + std::to_string(id)},
                        {"url", s(m_mediaBase.toString() + QStringLiteral("/avatars/%1.png").arg(id))}});
    // One page holds the whole list: 24 entries against a per_page of 80.
    return m_answer({{"data", list}, {"meta", {{"current_page", 1}, {"last_page", 1}, {"per_page", 80}, {"total", kAvatarCount}}}},
                    200);
}
