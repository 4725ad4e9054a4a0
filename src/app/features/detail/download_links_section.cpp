/*
 * Shows a title's downloads as one view at a time, chosen in rebuild() from the sign-in state, the
 * load flags and the last answer. loadLive() fetches the answer, stores it and calls rebuild();
 * setArguments() and requestAuth() start a new load after raising m_generation, which makes a load
 * still waiting drop its result. The grouping is kept beside the answer it was made from, so
 * choosing the view again does not repeat it. DownloadAuthPrompt is the signed-out view: it
 * rebuilds its inner widgets when its width crosses the compact limit, and its buttons lead back
 * to requestAuth().
 */
#include "features/detail/download_links_section.h"

#include "core/theme.h"
#include "data/api_client.h"
#include "data/download_groups.h"
#include "features/detail/file_group_cards.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/experience_scopes.h"
#include "shared/flow_layout.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/plain_label.h"
#include "shared/state_widgets.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr int kCompactBelow = 760;

bool isMovie(const Resource &post)
{
    return post.postType() == QLatin1String("movie");
}

QFont textFont(int px, QFont::Weight weight)
{
    QFont font(Theme::kFontFamily);
    font.setPixelSize(px);
    font.setWeight(weight);
    return font;
}

// Line height needs markup; the texts are ours, and escaped all the same.
QString paragraphMarkup(const QString &text, const QColor &color, qreal lineHeight)
{
    // The colour and the text go in through one arg() call, so a sequence such as "%2" inside the
    // text is not taken for a place marker. A line height of 1.4 is written as 140%.
    return QStringLiteral("<div style=\"line-height:%1%;color:%2\">%3</div>")
        .arg(int(lineHeight * 100))
        .arg(color.name(QColor::HexArgb), text.toHtmlEscaped());
}

QLabel *paragraph(const QString &text, const QFont &font, const QColor &color, qreal lineHeight, Qt::Alignment alignment)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setText(paragraphMarkup(text, color, lineHeight));
    return label;
}

const QString kPromptHeadline = QStringLiteral("برای دیدن لینک‌های دانلود و تماشای آنلاین عضو شوید");
constexpr qreal kHeadlineLineHeight = 1.4;
// Shared by the glass panel and the wash painted on it, so that their corners coincide.
constexpr qreal kPromptRadius = 34;

// The prompt's inner surface: a faint wash from the primary colour at the left to the prompt's accent
// at the right, over the glass panel that holds it.
class PromptSurface : public QWidget {
public:
    explicit PromptSurface(const DownloadAuthPrompt *prompt, QWidget *parent = nullptr) : QWidget(parent), m_prompt(prompt)
    {
        setObjectName(QStringLiteral("download-auth-surface"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        QLinearGradient gradient(box.topLeft(), box.topRight());
        gradient.setColorAt(0, Theme::withAlpha(AppTheme::of(this).primary, 0.10));
        gradient.setColorAt(0.5, Qt::transparent);
        gradient.setColorAt(1, Theme::withAlpha(m_prompt->promptAccent(), 0.10));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(box, kPromptRadius, kPromptRadius);
    }

private:
    // Borrowed, not owned: the prompt creates the surface. The accent is asked for at every paint,
    // so after a theme change a repaint is enough.
    const DownloadAuthPrompt *m_prompt;
};

} // namespace

DownloadLinksSection::DownloadLinksSection(const Resource &post, std::optional<SharedFuture<Json>> filesFuture,
                                           QWidget *parent)
    : QWidget(parent), m_post(post), m_filesFuture(std::move(filesFuture))
{
    setObjectName(QStringLiteral("download-links-section"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // m_loading starts true, so a signed-in user sees the loading view until the load ends; a
    // signed-out one gets the prompt, and loadLive() then ends without a request.
    rebuild();
    spawn(loadLive(m_generation));
}

void DownloadLinksSection::setArguments(const Resource &post, std::optional<SharedFuture<Json>> filesFuture)
{
    const bool sameFuture = filesFuture.has_value() == m_filesFuture.has_value()
                            && (!filesFuture || *filesFuture == *m_filesFuture);
    // A missing id reads as null, so two records without one count as the same title.
    const bool samePost = post.json().value("id", Json()) == m_post.json().value("id", Json());
    // Kept even when nothing reloads, so later rebuilds use the newest record.
    m_post = post;
    if (samePost && sameFuture)
        return;
    m_filesFuture = std::move(filesFuture);
    m_files.reset();
    m_groupedFrom.reset();
    m_groups.reset();
    m_error = nullptr;
    m_loading = true;
    // A load started under number 0 finds 1 here when its answer comes, and returns without
    // touching the new title's state.
    ++m_generation;
    rebuild();
    spawn(loadLive(m_generation));
}

QCoro::Task<> DownloadLinksSection::loadLive(quint64 generation)
{
    QPointer<DownloadLinksSection> self(this);
    if (!api().isSignedIn()) {
        m_loading = false;
        rebuild();
        co_return;
    }
    // A record without an id has no files to ask for.
    const qint64 id = m_post.integer("id");
    // The request made by the tabs comes first; without one, an id below 1 gets an empty object at
    // once and any other id its own request.
    SharedFuture<Json> future = m_filesFuture ? *m_filesFuture
                                : id < 1    ? SharedFuture<Json>::ready(Json::object())
                                            : SharedFuture<Json>(api().postFiles(id));
    std::exception_ptr failure;
    std::optional<Json> answer;
    try {
        answer = co_await future;
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked after the wait and before any member is touched: the section may be gone, or may
    // have moved on to another load.
    if (!self || self->m_generation != generation)
        co_return;
    // Each answer gets a new pointer, which is how rebuild() knows to group again. After a failure
    // the earlier files stay, and their cards with them, since the failed view needs m_files to be
    // empty.
    if (answer)
        m_files = std::make_shared<const Json>(std::move(*answer));
    m_error = failure;
    m_loading = false;
    rebuild();
}

QCoro::Task<> DownloadLinksSection::requestAuth(bool signup)
{
    QPointer<DownloadLinksSection> self(this);
    const bool signedIn = co_await ensureAuthenticated(this, signup);
    // Without a sign-in the prompt simply stays.
    if (!signedIn || !self)
        co_return;
    m_loading = true;
    m_error = nullptr;
    ++m_generation;
    rebuild();
    // The tabs made no request while signed out, so this load sends its own.
    co_await loadLive(m_generation);
}

void DownloadLinksSection::rebuild()
{
    View view;
    QWidget *next = nullptr;
    if (!api().isSignedIn()) {
        view = View::SignedOut;
        // The prompt and the loading view hold no data from the answer, so one already on screen
        // is kept; the views below are built anew each time.
        if (m_view == view && m_current)
            return;
        next = new DownloadAuthPrompt([this] { spawn(requestAuth(false)); }, [this] { spawn(requestAuth(true)); });
    } else if (m_loading && !m_files) {
        // Only without files: a load that runs over files already here leaves their cards on
        // screen.
        view = View::Loading;
        if (m_view == view && m_current)
            return;
        next = new InlineLoadingState;
    } else if (m_error && !m_files) {
        view = View::Failed;
        next = new ErrorState(m_error);
    } else {
        // m_groups is tested too, because before the first answer both pointers are null and would
        // look like a grouping already made.
        if (!m_groups || m_files != m_groupedFrom) {
            QList<DownloadGroup> groups = buildDownloadGroups(m_files ? *m_files : Json(), m_post.title());
            if (isMovie(m_post))
                groups = movieDownloadGroups(groups);
            m_groups = std::move(groups);
            m_groupedFrom = m_files;
            ++m_groupingsMade;
        }
        if (m_groups->isEmpty()) {
            view = View::Empty;
            next = new EmptyState(QStringLiteral("فایلی برای این عنوان ثبت نشده است."));
        } else {
            const bool movie = isMovie(m_post);
            view = movie ? View::Movie : View::Series;
            next = new QWidget;
            auto *column = new QVBoxLayout(next);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            for (const DownloadGroup &group : std::as_const(*m_groups)) {
                // A film gets one card per version, whatever group it is in; a series gets one
                // card per group, with the versions inside.
                if (movie) {
                    // The film card carries its own shadow room below, which stands for most of the gap.
                    for (const DownloadFileTypeGroup &version : group.fileTypeGroups)
                        column->addWidget(new DownloadFileTypeGroupCard(m_post, version));
                } else {
                    column->addWidget(new SeriesDownloadGroupCard(m_post, group));
                    column->addSpacing(12);
                }
            }
        }
    }
    if (m_current) {
        // Hidden at once to free its place in the layout, but deleted later: a click in the prompt
        // may still be running further up the stack.
        m_current->hide();
        m_current->deleteLater();
    }
    m_current = next;
    m_view = view;
    m_layout->addWidget(next);
    if (m_current && m_current->parentWidget() == nullptr)
        m_current->setParent(this);
}

// --- DownloadAuthPrompt ---

DownloadAuthPrompt::DownloadAuthPrompt(std::function<void()> onLogin, std::function<void()> onSignup, QWidget *parent)
    : QWidget(parent), m_onLogin(std::move(onLogin)), m_onSignup(std::move(onSignup))
{
    setObjectName(QStringLiteral("download-auth-prompt"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The glass panel every other panel of the page is, so an experience re-skins it as it does them.
    m_surface = new PromptSurface(this);
    GlassPanelOptions options;
    // No padding: the surface fills the panel to its edge, and the margins belong to the inner
    // widget.
    options.padding = QMargins();
    options.radius = kPromptRadius;
    options.tint = QColor::fromRgba(0xCC202A3E);
    m_panel = new GlassPanel(m_surface, options, this);
    m_panel->setObjectName(QStringLiteral("download-auth-panel"));
    layout->addWidget(m_panel);
    // Starts wide until the first resize tells the width. It must run before the watcher is made,
    // since recolor() uses the kicker and the headline created here.
    arrange(false);
    // The kicker and the headline take the theme's primary and text colours; the surface reads the
    // theme as it paints.
    new AppThemeWatcher(this, [this] { recolor(); });
}

void DownloadAuthPrompt::recolor()
{
    const AppTheme theme = AppTheme::of(this);
    QPalette palette = m_kicker->palette();
    palette.setColor(QPalette::WindowText, theme.primary);
    m_kicker->setPalette(palette);
    // The headline's colour is part of its markup, so the text is set again; the kicker takes its
    // colour from the palette.
    m_headline->setText(paragraphMarkup(kPromptHeadline, theme.bodyText, kHeadlineLineHeight));
    m_surface->update();
}

QColor DownloadAuthPrompt::kickerColor() const
{
    return m_kicker->palette().color(QPalette::WindowText);
}

int DownloadAuthPrompt::headlinePixelSize() const
{
    return m_compact ? 18 : 22;
}

int DownloadAuthPrompt::contentMargin() const
{
    return m_compact ? 22 : 34;
}

void DownloadAuthPrompt::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // 759 pixels is compact, 760 is not. Only a crossing rebuilds, as arrange() throws the whole
    // inner widget away.
    const bool compact = event->size().width() < kCompactBelow;
    if (compact != m_compact)
        arrange(compact);
}

void DownloadAuthPrompt::arrange(bool compact)
{
    // Set first, because contentMargin() and headlinePixelSize() read it below.
    m_compact = compact;
    // Takes the old labels and buttons with it, so m_kicker and m_headline point to nothing valid
    // until they are set again below. It runs on construction and on resizes, not from a button's
    // click, so no deleted button is still handling its event.
    delete m_inner;
    m_inner = new QWidget(m_surface);
    m_inner->setObjectName(QStringLiteral("download-auth-inner"));
    m_surface->layout()->addWidget(m_inner);

    const int margin = contentMargin();
    auto *textBlock = new QWidget;
    auto *text = new QVBoxLayout(textBlock);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    const AppTheme theme = AppTheme::of(this);
    auto *kicker = plainLabel(QStringLiteral("دسترسی سریع و رایگان"), textFont(14, QFont::Black), theme.primary);
    kicker->setObjectName(QStringLiteral("download-auth-kicker"));
    kicker->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);   // the right, reading right to left
    auto *headline = paragraph(kPromptHeadline, textFont(headlinePixelSize(), QFont::Black), theme.bodyText,
                               kHeadlineLineHeight, Qt::AlignLeading);
    headline->setObjectName(QStringLiteral("download-auth-headline"));
    m_kicker = kicker;
    m_headline = headline;
    auto *body = paragraph(QStringLiteral("عضویت در Corvane خیلی سریع است؛ نیازی به خرید اشتراک یا پرداخت نیست. "
                                          "همه کاربران بعد از ثبت‌نام ۳ روز هدیه دریافت می‌کنند."),
                           textFont(15, QFont::Normal), Theme::color(0xFF94A3B8), 1.8,
                           compact ? Qt::AlignHCenter : Qt::AlignLeading);
    text->addWidget(kicker);
    text->addSpacing(10);
    text->addWidget(headline);
    text->addSpacing(10);
    text->addWidget(body);
    text->addSpacing(16);
    auto *pills = new QWidget;
    auto *flow = new FlowLayout(pills, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setRunAlignment(FlowLayout::RunAlignment::Start);   // the start of a right-to-left run is its right
    flow->addWidget(new InfoPill(AppIcon::CreditCardOff, QStringLiteral("بدون پرداخت"), Theme::color(0xFF22C55E)));
    flow->addWidget(new InfoPill(AppIcon::Redeem, QStringLiteral("۳ روز هدیه")));
    flow->addWidget(new InfoPill(AppIcon::DownloadForOffline, QStringLiteral("دانلود و پخش آنلاین")));
    text->addWidget(pills);

    auto *buttons = new QWidget;
    buttons->setFixedWidth(compact ? 210 : 220);
    auto *buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(12);
    auto *login = new AccentButton(QStringLiteral("ورود و ادامه دانلود"), AppIcon::Person, AccentButton::Kind::Filled);
    login->setObjectName(QStringLiteral("download-auth-login"));
    auto *signup = new AccentButton(QStringLiteral("ثبت‌نام سریع"), AppIcon::PersonAdd, AccentButton::Kind::Outlined);
    signup->setObjectName(QStringLiteral("download-auth-signup"));
    for (AccentButton *button : {login, signup}) {
        button->setMinimumHeight(40);
        button->setFont(textFont(12, QFont::Bold));
        buttonColumn->addWidget(button);
    }
    // Both callbacks must be set, since calling an empty std::function throws. The connections end
    // with the buttons when arrange() replaces them.
    connect(login, &QAbstractButton::clicked, this, [this] { m_onLogin(); });
    connect(signup, &QAbstractButton::clicked, this, [this] { m_onSignup(); });

    if (compact) {
        auto *column = new QVBoxLayout(m_inner);
        column->setContentsMargins(margin, margin, margin, margin);
        column->setSpacing(0);
        column->addWidget(textBlock);
        column->addSpacing(24);
        column->addWidget(buttons, 0, Qt::AlignHCenter);
    } else {
        auto *row = new QHBoxLayout(m_inner);
        row->setContentsMargins(margin, margin, margin, margin);
        row->setSpacing(0);
        // The stretch gives the text all the width the fixed buttons leave.
        row->addWidget(textBlock, 1, Qt::AlignVCenter);
        row->addSpacing(40);
        row->addWidget(buttons, 0, Qt::AlignVCenter);
    }
    // A child added to a parent already on screen stays hidden until it is shown.
    m_inner->show();
}

QColor DownloadAuthPrompt::promptAccent() const
{
    const AppTheme theme = AppTheme::of(this);
    return theme.detailPage.files.promptAccent.value_or(theme.tertiary);
}
