/*
 * Builds two profile panels, one that links a Telegram account and one that requests an e-mail
 * verification, and derives the Telegram link from the service's answer. A click sets a busy flag,
 * refreshes the view and spawns a coroutine that calls the service, may run the refresh callback,
 * and finally clears the flag if the panel still exists. The coroutines hold their panel through a
 * QPointer, since the widget can be deleted during an await. Both panels share the icon, label and
 * grid helpers, and resizing rearranges them when the width crosses kLinkPanelRowWidth.
 */
#include "features/account/account_link_panels.h"

#include "build_config.h"
#include "core/async.h"
#include "core/utils.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "features/account/profile_cards.h"
#include "features/account/profile_values.h"
#include "features/account/sign_in_steps.h"
#include "platform/url_launcher.h"
#include "shared/controls.h"
#include "shared/icons.h"
#include "shared/layout.h"
#include "shared/overlays.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QString kLinkCopied = QStringLiteral("لینک اتصال کپی شد");
const QColor kLightBlue = QColor(0x93, 0xC5, 0xFD);
const QColor kAmber = QColor(0xF5, 0x9E, 0x0B);

// The circle is returned without a parent, so the caller must give it one. The optional view
// receives the inner icon, which lives as long as the circle.
QWidget *roundIcon(AppIcon icon, const QColor &color, IconView **view = nullptr)
{
    auto *circle = new QWidget;
    circle->setFixedSize(48, 48);
    circle->setAttribute(Qt::WA_StyledBackground);
    // A radius of half the 48 pixel side makes a circle, and the 12 pixel margins below leave 48 -
    // 24 = 24 pixels for the icon.
    circle->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,0.16); border-radius: 24px;")
                              .arg(color.red()).arg(color.green()).arg(color.blue()));
    auto *box = new QVBoxLayout(circle);
    box->setContentsMargins(12, 12, 12, 12);
    auto *iconView = new IconView(icon, 24, color, circle);
    box->addWidget(iconView);
    if (view)
        *view = iconView;
    return circle;
}

ElidedLabel *label(const QString &text, Theme::TextStyle style, QFont::Weight weight, const QColor &color, int lines)
{
    auto *label = new ElidedLabel(text);
    label->setTextFont(Theme::font(style, weight));
    label->setColor(color);
    label->setMaxLines(lines);
    return label;
}

// Wide: icon, texts and the buttons in one row. Narrow: icon and texts, the buttons under them at the
// left edge.
void arrangeRow(QGridLayout *grid, QWidget *icon, QWidget *texts, QWidget *buttons, bool row)
{
    // Taken out first because the buttons change cells between the two forms. removeWidget neither
    // deletes nor hides a widget, and has no effect on one that is not in the grid yet.
    for (QWidget *widget : {icon, texts, buttons})
        if (widget)
            grid->removeWidget(widget);
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    grid->addWidget(texts, 0, 1);
    grid->setColumnStretch(1, 1);
    if (!buttons)
        return;
    // In the narrow form AlignAbsolute keeps the buttons at the physical left; without it a
    // right-to-left layout would mirror AlignLeft to the right.
    if (row)
        grid->addWidget(buttons, 0, 2, Qt::AlignVCenter);
    else
        grid->addWidget(buttons, 1, 0, 1, 3, Qt::AlignLeft | Qt::AlignAbsolute);
}

// The service says "platform" when a payment needs a fresh sign-in; joiners do not count.
bool asksForFreshSignIn(std::exception_ptr error)
{
    // Rethrowing gives access to the type behind the exception_ptr. Anything other than an
    // ApiException answers false.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // U+200C is the invisible zero-width non-joiner. It is removed from both strings, so the
        // word matches whether or not the message is written with it.
        const QChar joiner(0x200C);
        QString message = e.message();
        message.remove(joiner);
        QString word = QStringLiteral("پلتفرم");
        word.remove(joiner);
        // Both conditions must hold: a 422 with another message is treated as an ordinary failure.
        return e.statusCode() == 422 && message.contains(word);
    } catch (...) {
        return false;
    }
}

} // namespace

// Prefers a ready link from the answer and otherwise builds one from a token; an empty result
// means that neither was found. For example, a data object holding only the token "a+b" gives
// botUrl followed by "?start=sync_a%2Bb".
QString telegramSyncLinkFromResult(const Json &answer, const QString &botUrl)
{
    const Json root = ProfileValues::map(answer);
    const Json data = ProfileValues::map(jsonAt(root, "data"));
    // All five keys are tried in data before root is looked at, so a link under "link" in data
    // wins over "sync_url" in root.
    for (const Json *map : {&data, &root}) {
        for (const char *key : {"sync_url", "deep_link_url", "telegram_url", "url", "link"}) {
            const Json &value = jsonAt(*map, key);
            if (value.is_null())
                continue;
            // The test runs on the untrimmed text, so a value with a leading space, a bare path or
            // another scheme is passed over and the search goes on.
            const QString text = jsonText(value);
            if (!text.trimmed().isEmpty() && text.startsWith(QLatin1String("http")))
                return text;
        }
    }
    QString token;
    // Here the key name ranks above the place: "token" in root is taken before "sync_token" in
    // data. The first text that is not empty ends the loop.
    for (const auto &[map, key] : {std::pair{&data, "token"}, std::pair{&root, "token"}, std::pair{&data, "sync_token"},
                                   std::pair{&root, "sync_token"}}) {
        token = ProfileValues::string(*map, key);
        if (!token.isEmpty())
            break;
    }
    if (token.isEmpty())
        return {};
    // A query value: a token that is not plain letters and digits must not change the link's shape.
    return botUrl + QStringLiteral("?start=sync_") + QString::fromLatin1(QUrl::toPercentEncoding(token));
}

TelegramAccountSyncPanel::TelegramAccountSyncPanel(const QString &telegramId, std::function<QCoro::Task<>()> onRefresh,
                                                   QWidget *parent)
    : QWidget(parent), m_telegramId(telegramId), m_onRefresh(std::move(onRefresh))
{
    setObjectName(QStringLiteral("profile-telegram-panel"));
    m_content = new QWidget;
    m_grid = new QGridLayout(m_content);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(12);
    // m_icon points at the icon inside the circle; arrange later reaches the circle itself as that
    // icon's parent, so the two must stay nested directly.
    QWidget *circle = roundIcon(isSynced() ? AppIcon::Verified : AppIcon::Send, kLightBlue, &m_icon);
    circle->setParent(m_content);
    m_texts = new QWidget(m_content);
    auto *texts = new QVBoxLayout(m_texts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(label(QStringLiteral("اتصال حساب تلگرام"), Theme::TextStyle::TitleMedium, QFont::Bold, Qt::white, 1));
    m_body = label({}, Theme::TextStyle::BodyMedium, QFont::Normal, Theme::color(Theme::kOnSurfaceMuted), 2);
    m_body->setObjectName(QStringLiteral("telegram-body"));
    texts->addWidget(m_body);
    m_buttons = new QWidget(m_content);
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    m_connect = new AccentButton(QStringLiteral("اتصال به ربات"), AppIcon::Send, AccentButton::Kind::Filled, m_buttons);
    m_connect->setObjectName(QStringLiteral("telegram-connect-button"));
    connect(m_connect, &QAbstractButton::clicked, this, &TelegramAccountSyncPanel::openSyncLink);
    m_spinner = new ProgressSpinner(22, m_buttons);
    m_copy = new ProfileOutlinedButton(QStringLiteral("کپی لینک"), AppIcon::ContentCopy, kLightBlue, m_buttons);
    m_copy->setObjectName(QStringLiteral("telegram-copy-button"));
    connect(m_copy, &QAbstractButton::clicked, this, &TelegramAccountSyncPanel::copyLink);
    buttons->addWidget(m_connect);
    buttons->addWidget(m_spinner);
    buttons->addWidget(m_copy);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new GlassPanel(m_content));
    // Must match the form laid out on the next line, because arrange compares against it and does
    // nothing when they agree.
    m_row = false;
    arrangeRow(m_grid, circle, m_texts, m_buttons, m_row);
    refreshView();
}

bool TelegramAccountSyncPanel::isSynced() const
{
    // An id made only of spaces counts as not linked.
    return !m_telegramId.trimmed().isEmpty();
}

void TelegramAccountSyncPanel::setTelegramId(const QString &telegramId)
{
    m_telegramId = telegramId;
    refreshView();
}

void TelegramAccountSyncPanel::refreshView()
{
    m_icon->setIcon(isSynced() ? AppIcon::Verified : AppIcon::Send);
    m_body->setText(isSynced() ? QStringLiteral("حساب شما با تلگرام ") + m_telegramId + QStringLiteral(" متصل است.")
                               : QStringLiteral("برای انتقال تاریخچه و تعامل‌های ربات، حساب تلگرام خود را به پروفایل وصل کنید."));
    const bool connectShown = !isSynced();
    // The spinner takes the button's place and its focus, and gives both back. The button is disabled only
    // while it holds no focus: disabling it would move the focus on to the next control.
    if (!connectShown) {
        m_connect->hide();
        m_spinner->hide();
    } else if (m_busy) {
        showInPlaceOf(m_spinner, m_connect);
    } else {
        // Enabled before the swap because a disabled button could not take the focus back from the
        // spinner.
        m_connect->setEnabled(true);
        showInPlaceOf(m_connect, m_spinner);
    }
    m_connect->setEnabled(!m_busy);
    m_copy->setVisible(!m_syncLink.isEmpty());
    // The button row also stays while a link can be copied, even once the account is linked and
    // the connect button is gone.
    m_buttons->setVisible(connectShown || !m_syncLink.isEmpty());
}

void TelegramAccountSyncPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void TelegramAccountSyncPanel::arrange()
{
    const bool row = width() >= kLinkPanelRowWidth;
    // Resize events come in quick succession, so the grid is rebuilt only when the width crosses
    // the limit.
    if (row == m_row)
        return;
    m_row = row;
    m_body->setMaxLines(row ? 2 : 4);
    arrangeRow(m_grid, m_icon->parentWidget(), m_texts, m_buttons, row);
}

void TelegramAccountSyncPanel::openSyncLink()
{
    // Allows one run at a time. The flag is set before the coroutine is spawned and stays set
    // until runOpen clears it, so clicks in between do nothing.
    if (m_busy)
        return;
    m_busy = true;
    refreshView();
    spawn(runOpen(QPointer<TelegramAccountSyncPanel>(this)));
}

// Static, with a guarded pointer in place of this, because the coroutine can outlive the panel.
// After an await, self must be tested before it is used.
QCoro::Task<> TelegramAccountSyncPanel::runOpen(QPointer<TelegramAccountSyncPanel> self)
{
    // Copied before the first await, while the panel is still there, so that the refresh can run
    // even if the panel is deleted later.
    std::function<QCoro::Task<>()> onRefresh = self->m_onRefresh;
    try {
        const Json answer = co_await api().telegramAccountSyncToken();
        const QString link = telegramSyncLinkFromResult(answer, BuildConfig::telegramBotUrl());
        // An answer without a usable link takes the same path as a failed request: the handler
        // below reports it and the button comes back.
        if (link.isEmpty())
            throw std::runtime_error("لینک اتصال تلگرام دریافت نشد");
        // The link is stored before the browser is tried, so the copy button is available whatever
        // the opener answers.
        if (self) {
            self->m_syncLink = link;
            self->refreshView();
        }
        const bool opened = co_await UrlLauncher::openExternal(QUrl(link));
        // When nothing opened the link, it goes to the clipboard so that the user can paste it
        // into a browser.
        if (!opened) {
            QGuiApplication::clipboard()->setText(link);
            if (!self)
                co_return;
            spawn(showSnackBar(self, kLinkCopied));
        }
        if (onRefresh)
            co_await onRefresh();
    } catch (...) {
        // Failures of the request, the opener and the refresh all end here. Without a panel there
        // is nowhere to show them and they are dropped.
        if (self)
            spawn(showSnackBar(self, failureText(std::current_exception())));
    }
    // Reached after success and failure alike, so an error cannot leave the button replaced by the
    // spinner.
    if (self) {
        self->m_busy = false;
        self->refreshView();
    }
}

void TelegramAccountSyncPanel::copyLink()
{
    if (m_syncLink.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_syncLink);
    spawn(showSnackBar(this, kLinkCopied));
}

EmailVipGiftBanner::EmailVipGiftBanner(std::function<QCoro::Task<>()> onRefresh, QWidget *parent)
    : QWidget(parent), m_onRefresh(std::move(onRefresh))
{
    setObjectName(QStringLiteral("profile-email-banner"));
    auto *content = new QWidget;
    m_grid = new QGridLayout(content);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(12);
    m_icon = roundIcon(AppIcon::AutoAwesome, kAmber);
    // Created without a parent, like the button box below; arrangeRow adds them to the grid, which
    // makes content their parent.
    m_texts = new QWidget;
    auto *texts = new QVBoxLayout(m_texts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(label(QStringLiteral("تایید ایمیل و دریافت ۵ روز VIP رایگان"), Theme::TextStyle::TitleMedium,
                           QFont::Bold, Qt::white, 2));
    texts->addWidget(label(QStringLiteral("ایمیل حسابتان را تایید کنید تا اشتراک هدیه به پروفایل شما اضافه شود."),
                           Theme::TextStyle::BodyMedium, QFont::Normal, QColor(0xFD, 0xE6, 0x8A), 3));
    m_buttonBox = new QWidget;
    auto *buttons = new QHBoxLayout(m_buttonBox);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto *send = new QPushButton(makeIcon(AppIcon::Email, QColor(0x1F, 0x14, 0x00), 18), QStringLiteral("ارسال لینک تایید"));
    send->setObjectName(QStringLiteral("email-verification-button"));
    send->setCursor(Qt::PointingHandCursor);
    send->setFont(Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold));
    send->setStyleSheet(QStringLiteral("QPushButton { background: #F59E0B; color: #1F1400; border: none; border-radius: 14px;"
                                       " padding: 0 18px; min-height: 42px; }"
                                       "QPushButton:hover { background: #FBBF24; }"
                                       "QPushButton:focus { border: 2px solid #FDE68A; }"));
    m_send = send;
    connect(send, &QAbstractButton::clicked, this, &EmailVipGiftBanner::sendVerification);
    m_spinner = new ProgressSpinner(22);
    buttons->addWidget(send);
    buttons->addWidget(m_spinner);
    GlassPanelOptions options;
    options.tint = QColor(0x3B, 0x24, 0x08, 200);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new GlassPanel(content, options));
    arrangeRow(m_grid, m_icon, m_texts, m_buttonBox, false);
    refreshView();
}

void EmailVipGiftBanner::refreshView()
{
    // As the Telegram panel's button: the spinner takes over the focus before the button is disabled.
    if (m_sending) {
        showInPlaceOf(m_spinner, m_send);
    } else {
        // A disabled button cannot receive focus, so it is enabled before it takes the spinner's
        // place.
        m_send->setEnabled(true);
        showInPlaceOf(m_send, m_spinner);
    }
    m_send->setEnabled(!m_sending);
}

void EmailVipGiftBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void EmailVipGiftBanner::arrange()
{
    const bool row = width() >= kLinkPanelRowWidth;
    // As in the Telegram panel, only a change of form touches the grid.
    if (row == m_row)
        return;
    m_row = row;
    arrangeRow(m_grid, m_icon, m_texts, m_buttonBox, row);
}

void EmailVipGiftBanner::sendVerification()
{
    // A click during a running request is ignored, so one request is in progress per banner.
    if (m_sending)
        return;
    m_sending = true;
    refreshView();
    spawn(runSend(QPointer<EmailVipGiftBanner>(this)));
}

QCoro::Task<> EmailVipGiftBanner::runSend(QPointer<EmailVipGiftBanner> self)
{
    // Read before any await, while the panel surely exists; the copy stays valid in the coroutine
    // if the panel goes during the refresh.
    std::function<QCoro::Task<>()> onRefresh = self->m_onRefresh;
    // Keeps the error beyond the handler, because C++ does not allow co_await inside a catch block
    // and the sign-out below has to await clearToken.
    std::exception_ptr failure;
    try {
        const Json answer = co_await api().resendEmailVerification();
        // If the banner was deleted during the request, the run ends here, without a message or a
        // refresh.
        if (!self)
            co_return;
        spawn(showSnackBar(self, successMessage(answer)));
        if (onRefresh)
            co_await onRefresh();
    } catch (...) {
        failure = std::current_exception();
    }
    // This case signs the user out instead of showing the error. The token is cleared first, then
    // the sign-out steps run.
    if (failure && asksForFreshSignIn(failure)) {
        co_await api().clearToken();
        runSignOutSteps();
        // Tested only after the sign-out, so that deleting the banner midway does not leave it
        // half done.
        if (!self)
            co_return;
        spawn(showSnackBar(self, QStringLiteral("برای فعال شدن پرداخت، یک بار دوباره وارد حساب شوید.")));
    } else if (!self) {
        co_return;
    } else if (failure) {
        spawn(showSnackBar(self, failureText(failure)));
    }
    // Each branch above has returned if the panel was gone, and nothing is awaited after those
    // tests, so self is valid here.
    self->m_sending = false;
    self->refreshView();
}
