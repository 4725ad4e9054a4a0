/*
 * Builds a full-window page with a centred panel that names the current and the latest build and
 * offers two ways on. The download button runs openDownload(), which opens the link, copies it or
 * reports it missing; the retry button calls the callback given at construction. The key, mouse
 * and shortcut handlers work together to swallow back input, so the page stays until its owner
 * replaces it. The version result is stored once and both the notes and the download read it from
 * there.
 */
#include "shell/update_screen.h"

#include "core/theme.h"
#include "core/utils.h"
#include "platform/url_launcher.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/icons.h"
#include "shared/overlays.h"
#include "shared/scroll_content.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("به‌روزرسانی ضروری است");
const QString kMessage = QStringLiteral("برای ادامه استفاده از Corvane باید آخرین نسخه برنامه را نصب کنید.");
const QString kDownloadLabel = QStringLiteral("دانلود نسخه جدید");
const QString kRetryLabel = QStringLiteral("بررسی دوباره");
const QString kLinkMissing = QStringLiteral("لینک دانلود نسخه جدید در دسترس نیست.");
const QString kLinkCopied = QStringLiteral("لینک دانلود نسخه جدید کپی شد.");
constexpr std::chrono::milliseconds kSnackDuration{4000};

SnackBarOptions snackOptions()
{
    SnackBarOptions options;
    options.duration = kSnackDuration;
    return options;
}

// Builds below 1 show a dash, which covers the 0 that stands for a latest build that could not be
// read.
QString buildText(int build)
{
    return build < 1 ? QStringLiteral("-") : faDigits(build);
}

// The round accent badge with the system-update glyph: a device with a downward arrow.
class UpdateBadge : public QWidget {
public:
    explicit UpdateBadge(QWidget *parent) : QWidget(parent) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accentGradient(QPointF(0, 0), QPointF(width(), height())));
        painter.drawEllipse(rect());
        // The margins of 14 leave the glyph a 36 px square inside the 64 px circle.
        paintIcon(painter, AppIcon::SystemUpdate, QRectF(rect()).adjusted(14, 14, -14, -14), Qt::white);
    }
};

// Builds a wrapping label coloured through its palette.
QLabel *centredLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text matters for the release notes, which come from the service: left to detect the
    // format, QLabel would render markup in them as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
} // namespace

// For builds 12 and 15 without notes this gives two lines, one for each build; notes follow after
// a blank line.
QString requiredUpdateVersionText(const AppVersionCheckResult &result)
{
    QString text = QStringLiteral("نسخه فعلی: ") + buildText(result.currentBuild) + QLatin1Char('\n') +
        QStringLiteral("آخرین نسخه: ") + buildText(result.latestBuild);
    // Trimmed first, so notes of nothing but white space do not leave an empty tail below the
    // build numbers.
    const QString notes = result.description.trimmed();
    if (!notes.isEmpty())
        text += QStringLiteral("\n\n") + notes;
    return text;
}

RequiredUpdateScreen::RequiredUpdateScreen(AppVersionCheckResult result, std::function<void()> onRetry,
                                           QWidget *parent)
    : QWidget(parent), m_result(std::move(result)), m_onRetry(std::move(onRetry))
{
    setObjectName(QStringLiteral("required-update-screen"));
    // Takes the focus, but Tab goes to its buttons.
    setFocusPolicy(Qt::ClickFocus);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width, so the labels wrap to it, and long notes scroll
    // vertically instead of being cut.
    scroll->setWidgetResizable(true);
    auto *page = new QWidget(scroll);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 24, 24, 24);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(14);
    auto *badge = new UpdateBadge(column);
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    layout->addWidget(centredLabel(kTitle, Theme::font(Theme::TextStyle::TitleLarge, QFont::Bold),
                                   Theme::color(Theme::kOnSurface), column));
    layout->addWidget(centredLabel(kMessage, Theme::font(Theme::TextStyle::BodyMedium),
                                   Theme::color(Theme::kOnSurfaceMuted), column));
    // Reads the member, because the parameter was moved from in the initialiser list.
    const QString notes = requiredUpdateVersionText(m_result);
    if (!notes.trimmed().isEmpty()) {
        auto *box = new QWidget(column);
        box->setObjectName(QStringLiteral("required-update-notes"));
        // Without this a plain child widget does not paint its palette's window colour, and the
        // faint box would not show.
        box->setAutoFillBackground(true);
        QPalette boxPalette = box->palette();
        boxPalette.setColor(QPalette::Window, Theme::white(0.05));
        box->setPalette(boxPalette);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(14, 12, 14, 12);
        m_notes = centredLabel(notes, Theme::font(Theme::TextStyle::BodyMedium), Theme::color(Theme::kOnSurface), box);
        boxLayout->addWidget(m_notes);
        layout->addWidget(box);
    }
    auto *download = new AccentButton(kDownloadLabel, AppIcon::OpenInNew, AccentButton::Kind::Filled, column);
    download->setObjectName(QStringLiteral("required-update-download"));
    // The click handler cannot await, so the coroutine is spawned and runs on by itself.
    connect(download, &QAbstractButton::clicked, this, [this] { spawn(openDownload()); });
    layout->addWidget(download);
    auto *retry = new AccentButton(kRetryLabel, std::nullopt, AccentButton::Kind::Outlined, column);
    retry->setObjectName(QStringLiteral("required-update-retry"));
    connect(retry, &QAbstractButton::clicked, this, [this] {
        // An empty callback makes the button do nothing; calling it unchecked would throw.
        if (m_onRetry)
            m_onRetry();
    });
    layout->addWidget(retry);
    m_download = download;
    m_retry = retry;

    GlassPanelOptions options;
    options.blurSigma = 0;
    auto *panel = new GlassPanel(column, options, page);
    // Centred by stretches, not by an alignment: an aligned item is measured at one width and laid
    // out at another, which cuts wrapped text.
    panel->setMaximumWidth(460);
    // Expanding lets the panel grow to its maximum width. On a page 1000 px wide, the margins
    // leave 952, the panel takes 460 and each side 246. On one of 360 px, the weight of 100
    // against 1 gives it about 306 of the 312 left.
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(panel, 100);
    row->addStretch(1);
    // This stretch and the one after the row centre the panel vertically while the page is taller
    // than the panel.
    pageLayout->addStretch(1);
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);
    setSeeThroughContent(scroll, page);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

QCoro::Task<> RequiredUpdateScreen::openDownload()
{
    // The screen may be deleted while the launcher is awaited; this pointer then turns null,
    // whereas `this` would dangle. The link is a local copy, so it survives the wait as well.
    QPointer<RequiredUpdateScreen> self(this);
    const QString link = m_result.downloadUrl.trimmed();
    if (link.isEmpty()) {
        spawn(showSnackBar(this, kLinkMissing, snackOptions()));
        co_return;
    }
    // Only http and https go to the system; anything else is copied for the user to judge.
    const QUrl url(link, QUrl::StrictMode);
    // Stays false both for a link that may not be opened and for one the launcher failed to open,
    // so the two end in the same copy to the clipboard.
    bool opened = false;
    if (UrlLauncher::isExternalWebLink(url))
        opened = co_await UrlLauncher::openExternal(url);
    // Must come before any further use of the screen. An opened link needs no message.
    if (!self || opened)
        co_return;
    // Copies the trimmed text and not the parsed URL, so a link the strict parser rejects still
    // arrives as it was sent.
    QGuiApplication::clipboard()->setText(link);
    spawn(showSnackBar(this, kLinkCopied, snackOptions()));
}

void RequiredUpdateScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Runs from the top left to 30 % of the width at the bottom, which tilts it slightly: in a
    // window of 1000 by 800 it ends at (300, 800).
    QLinearGradient background(0, 0, width() * 0.3, height());
    background.setColorAt(0, Theme::color(0xFF111B33));
    background.setColorAt(1, Theme::color(Theme::kBackground));
    painter.fillRect(rect(), background);
}

void RequiredUpdateScreen::keyPressEvent(QKeyEvent *event)
{
    // Nothing leaves this screen: back keys are taken and dropped.
    if (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape ||
        (event->key() == Qt::Key_Left && (event->modifiers() & Qt::AltModifier))) {
        // Accepting the event keeps Qt from offering it to the parent widgets, where it could
        // still act as a back key. Other keys take the normal way.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RequiredUpdateScreen::mousePressEvent(QMouseEvent *event)
{
    // The mouse's back button is dropped like the back keys, for the same reason.
    if (event->button() == Qt::BackButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool RequiredUpdateScreen::event(QEvent *event)
{
    // Taken before a surrounding navigator could read a back key as a pop.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Back || key->key() == Qt::Key_Escape) {
            // Accepting the override tells Qt to deliver the key as an ordinary press instead of
            // triggering a shortcut; the press then ends in keyPressEvent().
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}
