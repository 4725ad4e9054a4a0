/*
 * Carries out the actions of a file row, and the copying of a whole group's links, as coroutines
 * started from a widget. A download first settles its link, fetching the file's record when there
 * is an id, and then goes to the download manager through queueDownloadWithDuplicatePermission,
 * which asks before adding a duplicate. The widget can be destroyed during any wait, so each
 * coroutine holds it in a QPointer and reports through snack, which stays silent once the window
 * is gone. EpisodeActionButton draws the row's buttons from the page's look, and fileActionRow
 * ties them to the coroutines.
 */
#include "features/detail/file_link_actions.h"

#include "core/async.h"
#include "core/theme.h"
#include "core/utils.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/download_groups.h"
#include "data/download_links.h"
#include "data/download_manager.h"
#include "features/detail/detail_looks.h"
#include "features/detail/file_group_labels_p.h"
#include "features/playback/open_player.h"
#include "features/special_experience/open_detail_look.h"
#include "platform/share_channel.h"
#include "shared/controls.h"
#include "shared/experience_scopes.h"
#include "shared/icons.h"
#include "shared/overlays.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

namespace {

// The widget must still exist and its window be visible. The widget's own visibility is not asked,
// so one hidden inside an open window still counts.
bool mounted(const QPointer<QWidget> &context)
{
    return context && context->window() && context->window()->isVisible();
}

void snack(const QPointer<QWidget> &context, const QString &text)
{
    if (mounted(context))
        spawn(showSnackBar(context, text));
}

QString missingLinkMessage()
{
    return QStringLiteral("لینک مستقیم دانلود دریافت نشد. ممکن است ورود یا اشتراک فعال لازم باشد.");
}

} // namespace

QCoro::Task<bool> queueDownloadWithDuplicatePermission(QWidget *context, qint64 fileId, QString label,
                                                       QString subtitleUrl, QString postTitle, QString url)
{
    QPointer<QWidget> guard(context);
    // co_await is not allowed inside a catch handler, so the item found is carried out of it and
    // the question is asked afterwards.
    ManagedDownloadPtr existing;
    try {
        co_await downloads().start(fileId, label, subtitleUrl, postTitle, url);
        co_return true;
    } catch (const DuplicateDownloadException &duplicate) {
        existing = duplicate.existing;
    }
    // Without a page there is nobody to ask, so the duplicate is not added.
    if (!mounted(guard))
        co_return false;
    const QString title = existing ? existing->title() : QString();
    const bool again = co_await showConfirmDialog(
        guard, QStringLiteral("دانلود تکراری"),
        QStringLiteral("این فایل قبلاً با عنوان «") + title + QStringLiteral("» اضافه شده است. یک نسخه دیگر اضافه شود؟"),
        QStringLiteral("اضافه دوباره"), QStringLiteral("انصراف"));
    if (!again)
        co_return false;
    // The same arguments go in again, now with the final true that follows the user's consent.
    // This call stands outside the try, so its failure goes straight to the caller.
    co_await downloads().start(fileId, label, subtitleUrl, postTitle, url, true);
    co_return true;
}

QCoro::Task<> startDownloadFromFileLink(QWidget *context, QString url, qint64 fileId, QString label, QString postTitle)
{
    QPointer<QWidget> guard(context);
    std::exception_ptr failure;
    try {
        url = url.trimmed();
        std::optional<Resource> record;
        // An id below 1 names no record to fetch, so the given link is all there is to work with.
        if (fileId < 1) {
            url = normalizeDownloadUrl(url);
        } else {
            std::exception_ptr fetchFailure;
            bool apiFailure = false;
            try {
                record = co_await api().file(fileId);
            } catch (const ApiException &) {
                apiFailure = true;
                fetchFailure = std::current_exception();
            }
            if (record) {
                // A usable HTTP link from the caller is kept. The record supplies one only when
                // that link is empty or not HTTP.
                if (url.isEmpty() || !isHttpUrl(url))
                    url = downloadUrlFromResource(*record, url);
            } else if (!(apiFailure && !url.isEmpty() && isHttpUrl(url))) {
                // A failed fetch is forgiven only if it was an ApiException and the caller's link
                // is usable; the download then goes on without a subtitle. Otherwise the failure
                // goes to the outer handler and is shown.
                std::rethrow_exception(fetchFailure);
            }
        }
        // Thrown rather than shown here, so that a missing link takes the same way to the snack
        // bar as the other failures.
        if (url.isEmpty())
            throw ApiException(0, missingLinkMessage());
        // The page may have closed while the record was being fetched; nothing is queued then.
        if (!mounted(guard))
            co_return;
        const QString subtitleUrl = record ? subtitleUrlFromFile(*record) : QString();
        // False means that the user declined or the page went away, and neither calls for a
        // message.
        const bool queued = co_await queueDownloadWithDuplicatePermission(guard, fileId, label, subtitleUrl, postTitle, url);
        if (queued)
            snack(guard, QStringLiteral("دانلود شروع شد"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        snack(guard, failureText(failure));
}

QString fileShareTitle(const Resource &file, const Resource &post)
{
    QStringList parts;
    for (const QString &part : {post.title(), downloadQualityLabel(file)}) {
        if (!part.trimmed().isEmpty())
            parts << part.trimmed();
    }
    const QString episode = fileEpisodeNumber(file).trimmed();
    if (!episode.isEmpty())
        parts << QStringLiteral("قسمت ") + faDigits(episode);
    // The fallback is reached only when the post's title is itself blank, so callers can still
    // receive a blank share title.
    return parts.isEmpty() ? post.title() : parts.join(QStringLiteral(" • "));
}

QCoro::Task<> shareFileLink(QWidget *context, Resource file, Resource post)
{
    QPointer<QWidget> guard(context);
    const QString url = downloadUrlFromResource(file).trimmed();
    if (url.isEmpty()) {
        snack(guard, QStringLiteral("لینک قابل اشتراک‌گذاری در دسترس نیست"));
        co_return;
    }
    const bool shared = co_await ShareChannel::shareText(fileShareTitle(file, post), url);
    if (shared)
        co_return;
    // Reached when sharing reports false: the link replaces the clipboard's content, and the
    // message says so.
    QGuiApplication::clipboard()->setText(url);
    snack(guard, QStringLiteral("اشتراک‌گذاری روی این پلتفرم فعال نیست؛ لینک کپی شد"));
}

QCoro::Task<> copyQualityGroupLinks(QWidget *context, QList<Resource> files)
{
    QPointer<QWidget> guard(context);
    QStringList urls;
    // Files without a link are skipped and the rest keep their order, one link per line. If none
    // has a link, the clipboard is left as it was.
    for (const Resource &file : std::as_const(files)) {
        const QString url = downloadUrlFromResource(file).trimmed();
        if (!url.isEmpty())
            urls << url;
    }
    if (urls.isEmpty()) {
        snack(guard, QStringLiteral("برای کپی لینک‌ها اشتراک فعال لازم است"));
        co_return;
    }
    QGuiApplication::clipboard()->setText(urls.join(QLatin1Char('\n')));
    snack(guard, QStringLiteral("لینک‌های این گروه کپی شدند"));
}

EpisodeActionButton::EpisodeActionButton(FileLinkAction action, std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent), m_action(action)
{
    setFixedSize(46, 46);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const QString label = action == FileLinkAction::Download ? QStringLiteral("دانلود")
                          : action == FileLinkAction::Play   ? QStringLiteral("پخش")
                                                             : QStringLiteral("اشتراک‌گذاری لینک");
    setToolTip(label);
    setAccessibleName(label);
    setObjectName(action == FileLinkAction::Download ? QStringLiteral("file-download")
                  : action == FileLinkAction::Play   ? QStringLiteral("file-play")
                                                     : QStringLiteral("file-share"));
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
    new ExperienceScopeWatcher(this, [this] { restyle(); });
    DetailLooks::followDetailRoles(this, [this] { restyle(); });
    // Must run before the first paint, because the border width and radius in m_look have no
    // default values.
    restyle();
}

void EpisodeActionButton::restyle()
{
    // The enum value is the index into the look's buttons, so the order of FileLinkAction and the
    // order of that array have to change together.
    const DetailLook::Files::Button button = DetailLook::of(this).files.buttons[size_t(m_action)];
    m_look = {button.icon, button.fill, button.border, button.borderWidth, button.radius};
    update();
}

void EpisodeActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its outline, so half the border would fall outside the widget. With a
    // border of 2 the box shrinks by 1 on each side, and the stroke ends exactly at the edge.
    const qreal inset = m_look.borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QColor fill = m_look.fill;
    // Pressed is tested before hover, since a button held down by the mouse is normally under it
    // as well.
    if (isDown())
        fill = fill.darker(115);
    else if (underMouse() || showsKeyboardFocus(this))
        fill = fill.lighter(112);
    painter.setPen(QPen(m_look.border, m_look.borderWidth));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, m_look.radius, m_look.radius);
    const AppIcon icon = m_action == FileLinkAction::Download ? AppIcon::Download
                         : m_action == FileLinkAction::Play   ? AppIcon::Play
                                                              : AppIcon::Share;
    // 13 + 20 + 13 makes 46, which centres the icon in the fixed size of the button.
    paintIcon(painter, icon, QRectF(13, 13, 20, 20), m_look.icon, layoutDirection() == Qt::RightToLeft);
    paintFocusRing(painter, this, QRectF(rect()), m_look.radius);
}

QWidget *fileActionRow(const Resource &file, const Resource &post, const QString &url, const QString &downloadLabel,
                       QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    const qint64 fileId = file.integer("id");
    const QString postTitle = post.title();
    // The lambdas hold copies, since the arguments of this function are gone by the time of a
    // click. The row itself serves as the context, so an action's messages stop when the row is
    // destroyed. The buttons are made without a parent and get the row as theirs from the layout.
    layout->addWidget(new EpisodeActionButton(FileLinkAction::Download, [row, url, fileId, downloadLabel, postTitle] {
        spawn(startDownloadFromFileLink(row, url, fileId, downloadLabel, postTitle));
    }));
    layout->addWidget(new EpisodeActionButton(FileLinkAction::Play, [row, file, post, url] {
        spawn(openPlayerFromFileLink(row, file, post, url));
    }));
    layout->addWidget(new EpisodeActionButton(FileLinkAction::Share, [row, file, post] {
        spawn(shareFileLink(row, file, post));
    }));
    return row;
}
