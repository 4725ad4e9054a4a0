/*
 * Runs the comment area of a detail page: writing, replying, reacting and listing. CommentsSection
 * stacks the sign-in prompt or the composer, chosen in showAuthArea from the API token, above a
 * panel that lists threads from a cached and a fresh future. User actions run as coroutines
 * started with spawn; a comment, reply or reaction that succeeds ends in reloadComments, which
 * gives the panel new futures. The section can be destroyed while a coroutine waits, so each one
 * takes a QPointer to it at the start and tests it after every co_await before touching a member.
 */
#include "features/detail/comments_section.h"

#include "core/theme.h"
#include "core/utils.h"
#include "data/api_exception.h"
#include "features/detail/comment_controls.h"
#include "features/detail/comment_rating_sheet.h"
#include "features/detail/comment_readers.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/experience_scopes.h"
#include "shared/navigation.h"
#include "shared/overlays.h"
#include "shared/window_width.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int kNarrowWindow = 600;
constexpr int kMarkWide = 138;
constexpr int kMarkCompact = 92;
constexpr int kButtonColumn = 148;
constexpr int kDefaultRate = 5;
constexpr int kThreadsAtOnce = 2;
constexpr int kBuildSliceMs = 8;
constexpr int kThreadSpacing = 12;

QLabel *textLabel(const QString &text, Theme::TextStyle style, const QColor &color, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Theme::font(style, weight));
    label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A label in one of the theme's text colours, following it.
QLabel *themedLabel(const QString &text, Theme::TextStyle style, QColor AppTheme::*role, QFont::Weight weight = QFont::Normal)
{
    QLabel *label = textLabel(text, style, AppTheme::plain().*role, weight);
    followThemeText(label, role);
    return label;
}

QPlainTextEdit *multiLineField(const QString &hint, AppIcon icon, QWidget *parent)
{
    return new CommentTextField(hint, icon, parent);
}

GlassPanelOptions panelOptions(QMargins padding, qreal radius)
{
    GlassPanelOptions options;
    options.padding = padding;
    options.radius = radius;
    return options;
}

// What the reply dialog closes with; the type has to match the one showAppDialog is asked for in
// replyToComment.
struct ReplyDraft {
    QString body;
    bool spoiler = false;
};

// The reply dialog's content: the field, the spoiler box and the two actions.
class ReplyForm : public QWidget {
public:
    ReplyForm(const QString &author, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("comment-reply-form"));
        setLayoutDirection(Qt::RightToLeft);
        setMaximumWidth(520);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(textLabel(QStringLiteral("پاسخ به ") + author, Theme::TextStyle::TitleMedium, Qt::white, QFont::Bold));
        m_field = multiLineField(QStringLiteral("پاسخ خود را بنویسید..."), AppIcon::Reply, this);
        m_field->setObjectName(QStringLiteral("comment-reply-field"));
        column->addWidget(m_field);
        m_spoiler = new SpoilerCheckBox(QStringLiteral("این پاسخ حاوی اسپویل است"), this);
        m_spoiler->setObjectName(QStringLiteral("comment-reply-spoiler"));
        column->addWidget(m_spoiler);
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        auto *cancel = new AccentButton(QStringLiteral("انصراف"), std::nullopt, AccentButton::Kind::Text);
        cancel->setObjectName(QStringLiteral("comment-reply-cancel"));
        auto *proceed = new AccentButton(QStringLiteral("ادامه"), std::nullopt, AccentButton::Kind::Filled);
        proceed->setObjectName(QStringLiteral("comment-reply-continue"));
        connect(cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(this); });
        connect(proceed, &QAbstractButton::clicked, this, [this] {
            // A blank reply leaves the dialog open, so a draft that reaches replyToComment has a
            // trimmed, non-empty body.
            const QString body = m_field->toPlainText().trimmed();
            if (body.isEmpty())
                return;
            closeOverlay(this, ReplyDraft{body, m_spoiler->isChecked()});
        });
        actions->addWidget(cancel);
        actions->addWidget(proceed);
        column->addLayout(actions);
        // Queued because the form is still being built here and is not on screen yet; the focus is
        // set once the event loop runs again.
        QMetaObject::invokeMethod(m_field, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    }

private:
    QPlainTextEdit *m_field;
    QCheckBox *m_spoiler;
};

} // namespace

// The prompt's mark: a ring in the accent around a filled circle with three dots.
class CommentAuthMark : public QWidget {
public:
    explicit CommentAuthMark(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("comment-auth-mark"));
    }
    void setDiameter(int diameter) { setFixedSize(diameter, diameter); }
    // Read as it paints, so the mark follows an experience's blend.
    QColor ringColor() const { return AppTheme::of(this).primary; }
    QColor innerFill() const
    {
        const AppTheme theme = AppTheme::of(this);
        return theme.detailPage.comments.markFill.value_or(theme.primary);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        // All sizes follow the widget's width: at 138 the ring is 6.9 wide, the filled circle 82.8
        // across and the icon 45.54; at 92 they are 4.6, 55.2 and 30.36. The ring's rectangle is
        // inset by a full pen width, so the stroke, half of which lies outside it, is not cut off
        // at the edge.
        const qreal ring = box.width() * 0.05;
        const QColor accent = ringColor();
        painter.setPen(QPen(accent, ring));
        painter.setBrush(Theme::withAlpha(accent, 0.12));
        painter.drawEllipse(box.adjusted(ring, ring, -ring, -ring));
        const QRectF inner = box.adjusted(box.width() * 0.2, box.height() * 0.2, -box.width() * 0.2, -box.height() * 0.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(innerFill());
        painter.drawEllipse(inner);
        const qreal icon = inner.width() * 0.55;
        paintIcon(painter, AppIcon::MoreHoriz, QRectF(inner.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)), Qt::white);
    }
};

// The base panel is given an empty widget as its child, and m_holder inside it is the part that
// arrange empties and fills again. The compact form is laid out first; resizeEvent switches to the
// wide one when the width allows it.
CommentAuthPrompt::CommentAuthPrompt(std::function<void()> onLogin, std::function<void()> onSignup, QWidget *parent)
    : GlassPanel(new QWidget, panelOptions({20, 18, 20, 18}, 24), parent),
      m_onLogin(std::move(onLogin)), m_onSignup(std::move(onSignup))
{
    setObjectName(QStringLiteral("comment-auth-prompt"));
    auto *layout = new QVBoxLayout(child());
    layout->setContentsMargins(0, 0, 0, 0);
    m_holder = new QWidget;
    layout->addWidget(m_holder);
    arrange(true);
}

QColor CommentAuthPrompt::markRing() const
{
    return m_mark ? m_mark->ringColor() : QColor();
}

QColor CommentAuthPrompt::markFill() const
{
    return m_mark ? m_mark->innerFill() : QColor();
}

void CommentAuthPrompt::resizeEvent(QResizeEvent *event)
{
    GlassPanel::resizeEvent(event);
    const bool compact = width() < kWideFrom;
    if (compact != m_compact || !m_arranged)
        arrange(compact);
}

void CommentAuthPrompt::arrange(bool compact)
{
    if (m_arranged && compact == m_compact)
        return;
    // A pass made while the prompt is hidden and has no width is not counted, so the next resize
    // lays it out even if compact stays the same.
    m_arranged = isVisible() || width() > 0;
    m_compact = compact;
    // The pieces are few: rebuilt on a change of layout rather than moved between two.
    delete m_holder->layout();
    // Deleting the layout left its widgets alive, so they go next; the layout had to go first
    // because a widget that has one does not accept another. Only direct children are listed,
    // since nested ones die with their parent and would otherwise be deleted twice.
    qDeleteAll(m_holder->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));

    m_mark = new CommentAuthMark(m_holder);
    m_mark->setDiameter(compact ? kMarkCompact : kMarkWide);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(textLabel(QStringLiteral("نظرتان را با بقیه به اشتراک بگذارید"), Theme::TextStyle::TitleLarge,
                               Qt::white, QFont::Bold));
    texts->addWidget(themedLabel(QStringLiteral("وارد حساب شوید و تجربه تماشای خودتان را کنار نظر بقیه کاربران ثبت کنید."),
                                 Theme::TextStyle::BodyMedium, &AppTheme::onSurfaceMuted));
    auto *buttons = new QWidget(m_holder);
    auto *buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(10);
    auto *login = new AccentButton(QStringLiteral("ورود"), AppIcon::Person, AccentButton::Kind::Filled);
    login->setObjectName(QStringLiteral("comment-auth-login"));
    auto *signup = new OutlinedPillButton(QStringLiteral("ثبت‌نام"), AppIcon::PersonAdd);
    signup->setObjectName(QStringLiteral("comment-auth-signup"));
    signup->setMinimumHeight(44);
    connect(login, &QAbstractButton::clicked, this, [this] {
        if (m_onLogin)
            m_onLogin();
    });
    connect(signup, &QAbstractButton::clicked, this, [this] {
        if (m_onSignup)
            m_onSignup();
    });
    buttonColumn->addWidget(login);
    buttonColumn->addWidget(signup);

    if (compact) {
        auto *column = new QVBoxLayout(m_holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        column->addWidget(m_mark, 0, Qt::AlignRight | Qt::AlignAbsolute);
        column->addLayout(texts);
        column->addWidget(buttons);
    } else {
        auto *rowHolder = new QWidget(m_holder);
        rowHolder->setObjectName(QStringLiteral("comment-auth-wide-layout"));
        auto *row = new QHBoxLayout(rowHolder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(20);
        m_mark->setParent(rowHolder);
        buttons->setParent(rowHolder);
        buttons->setFixedWidth(kButtonColumn);
        row->addWidget(m_mark, 0, Qt::AlignVCenter);
        texts->insertStretch(0, 1);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        row->addWidget(buttons, 0, Qt::AlignVCenter);
        auto *column = new QVBoxLayout(m_holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(rowHolder);
    }
    // On a rebuild m_holder may already be on screen, and widgets added to a visible parent stay
    // hidden until they are shown.
    for (QWidget *widget : m_holder->findChildren<QWidget *>())
        widget->show();
}

// The caller may pass a future that is already under way; only when it is not valid is a request
// made here. m_actions, m_narrow and the futures are set before the panel is made, because
// buildList reads the first two and the panel takes the others.
CommentsSection::CommentsSection(const Resource &post, SharedFuture<ResourceList> commentsFuture, QWidget *parent)
    : QWidget(parent), m_post(post), m_future(std::move(commentsFuture))
{
    setObjectName(QStringLiteral("comments-section"));
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_authArea = new QVBoxLayout;
    m_authArea->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_authArea);

    // The actions are shared with the threads, so they hold a QPointer rather than this: once the
    // section is gone, isReacting answers false and the others do nothing.
    QPointer<CommentsSection> self(this);
    auto actions = std::make_shared<CommentThreadActions>();
    actions->isReacting = [self](const Resource &comment) { return self && self->isReacting(comment.id()); };
    actions->onLike = [self](const Resource &comment) {
        if (self)
            spawn(self->reactToComment(comment, true));
    };
    actions->onDislike = [self](const Resource &comment) {
        if (self)
            spawn(self->reactToComment(comment, false));
    };
    actions->onReply = [self](const Resource &comment) {
        if (self)
            spawn(self->replyToComment(comment));
    };
    m_actions = std::move(actions);

    m_narrow = windowWidth(this) < kNarrowWindow;
    m_cachedFuture = SharedFuture<std::optional<ResourceList>>(api().cachedPostComments(m_post.slug()));
    if (!m_future.isValid())
        m_future = SharedFuture<ResourceList>(api().postComments(m_post.slug()));
    m_panel = new CachedFuturePanel<ResourceList>(
        m_cachedFuture, m_future, [this](QWidget *parent, const ResourceList &comments) { return buildList(parent, comments); },
        {}, [](QWidget *parent) -> QWidget * { return new InlineLoadingState(parent); }, this);
    m_panel->setObjectName(QStringLiteral("comments-list-panel"));
    column->addWidget(m_panel);
    showAuthArea();
    new WindowWidthWatcher(this, [this] { applyNarrow(); });
}

// Can be called after any change of sign-in state. If the right piece is already there it stays,
// which keeps a half-written comment; otherwise the old one is deleted and the other built.
void CommentsSection::showAuthArea()
{
    const bool signedIn = api().hasNonEmptyToken();
    if (signedIn && m_composer)
        return;
    if (!signedIn && m_prompt)
        return;
    delete m_prompt;
    delete m_composer;
    // These point into the composer, which is gone by now. A null m_field is how submit and
    // setSubmitting see that there is no composer.
    m_field = nullptr;
    m_spoiler = nullptr;
    m_send = nullptr;
    m_sending = nullptr;
    if (signedIn) {
        m_composer = buildComposer();
        m_authArea->addWidget(m_composer);
    } else {
        QPointer<CommentsSection> self(this);
        m_prompt = new CommentAuthPrompt(
            [self] {
                if (self)
                    spawn(self->requestCommentAuth(false));
            },
            [self] {
                if (self)
                    spawn(self->requestCommentAuth(true));
            },
            this);
        m_authArea->addWidget(m_prompt);
    }
}

QWidget *CommentsSection::buildComposer()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new SectionHeader(QStringLiteral("ثبت دیدگاه")));
    auto *caption = themedLabel(QStringLiteral("دیدگاه شما"), Theme::TextStyle::LabelLarge, &AppTheme::onSurfaceMuted);
    column->addWidget(caption);
    m_field = multiLineField(QStringLiteral("نظر خود را درباره این عنوان بنویسید"), AppIcon::Comment, content);
    m_field->setObjectName(QStringLiteral("comment-composer-field"));
    column->addWidget(m_field);
    m_spoiler = new SpoilerCheckBox(QStringLiteral("این دیدگاه حاوی اسپویل است"), content);
    m_spoiler->setObjectName(QStringLiteral("comment-composer-spoiler"));
    column->addWidget(m_spoiler);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    m_send = new AccentButton(QStringLiteral("ارسال دیدگاه"), AppIcon::Send, AccentButton::Kind::Filled);
    m_send->setObjectName(QStringLiteral("comment-submit"));
    m_send->setMinimumHeight(44);
    connect(m_send, &QAbstractButton::clicked, this, [this] { spawn(submit()); });
    // While sending, a disabled twin with a ring takes the button's place.
    auto *sending = new AccentButton(QStringLiteral("در حال ارسال..."), std::nullopt, AccentButton::Kind::Filled);
    sending->setObjectName(QStringLiteral("comment-submitting"));
    sending->setEnabled(false);
    sending->setMinimumHeight(44);
    auto *ring = new ProgressSpinner(18, sending);
    auto *sendingLayout = new QHBoxLayout(sending);
    sendingLayout->setContentsMargins(14, 0, 14, 0);
    sendingLayout->addWidget(ring, 0, Qt::AlignVCenter);
    sendingLayout->addStretch(1);
    sending->hide();
    m_sending = sending;
    buttons->addWidget(m_send);
    buttons->addWidget(sending);
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto *panel = new GlassPanel(content, panelOptions({18, 12, 18, 18}, 24));
    panel->setObjectName(QStringLiteral("comment-composer"));
    return panel;
}

// The list is filled in two steps: with 20 comments, 2 threads are built here and the other 18 by
// buildRest; with 2 or fewer no timer is started.
QWidget *CommentsSection::buildList(QWidget *parent, const ResourceList &comments)
{
    if (comments.isEmpty())
        return new EmptyState(QStringLiteral("هنوز دیدگاهی ثبت نشده است."), {}, {}, parent);
    auto *list = new QWidget(parent);
    list->setObjectName(QStringLiteral("comments-list"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kThreadSpacing);
    // The first threads fill the view at once; the rest follow a few at a time, so a long answer
    // shows quickly and the event loop keeps turning while it is built.
    const int now = std::min<int>(kThreadsAtOnce, int(comments.size()));
    for (int i = 0; i < now; ++i)
        column->addWidget(new CommentThread(comments[i], m_actions, m_revealed, m_narrow, list));
    if (now < comments.size())
        buildRest(QPointer<QWidget>(list), comments, now);
    return list;
}

// Builds threads starting at index from in one turn of the event loop and calls itself for what is
// left. from has to be below comments.size(), which both callers check, because the loop builds
// one thread before it tests anything. comments is taken by value and moved from slice to slice,
// as the reference buildList was given need not live that long.
void CommentsSection::buildRest(QPointer<QWidget> list, ResourceList comments, int from)
{
    // With list as the timer's context the slice is dropped when the list is destroyed, so
    // replacing the list ends the building.
    QTimer::singleShot(0, list, [this, list, comments = std::move(comments), from]() mutable {
        if (!list)
            return;
        // Each slice is built apart and joins the list as one block: showing a child lays its
        // parent out again, and the list then has a few blocks to place rather than every thread.
        auto *block = new QWidget;
        auto *blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(kThreadSpacing);
        QElapsedTimer spent;
        spent.start();
        int next = from;
        // At least one thread is built per slice, so a slow one cannot stall progress. If each
        // takes 3 ms, the clock reads 3, 6 and 9, and the slice ends after the third.
        do {
            blockColumn->addWidget(new CommentThread(comments[next], m_actions, m_revealed, m_narrow, block));
            ++next;
        } while (next < comments.size() && spent.elapsed() < kBuildSliceMs);
        static_cast<QVBoxLayout *>(list->layout())->addWidget(block);
        block->show();
        if (next < comments.size())
            buildRest(list, std::move(comments), next);
    });
}

void CommentsSection::applyNarrow()
{
    const bool narrow = windowWidth(this) < kNarrowWindow;
    if (narrow == m_narrow)
        return;
    // Stored as well as sent to the cards: buildRest reads it for each thread, so threads not yet
    // built get the new form too.
    m_narrow = narrow;
    for (CommentCard *card : findChildren<CommentCard *>())
        card->setNarrow(narrow);
}

void CommentsSection::snack(const QString &text)
{
    spawn(showSnackBar(this, text));
}

// Locks the composer while a comment is being sent and swaps the send button for its twin with the
// ring. m_submitting changes even without a composer, and it is what stops a second submit.
void CommentsSection::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    if (!m_field)
        return;
    m_field->setEnabled(!submitting);
    m_spoiler->setEnabled(!submitting);
    m_send->setVisible(!submitting);
    m_sending->setVisible(submitting);
}

// Takes the state from isReacting, so m_reactingIds has to be changed before the call. Cards are
// found by object name, 42 giving "comment-42", and each card of that name is updated.
void CommentsSection::setReactingShown(qint64 id)
{
    const bool reacting = isReacting(id);
    const QString key = QStringLiteral("comment-") + QString::number(id);
    for (CommentCard *card : findChildren<CommentCard *>(key))
        card->setReacting(reacting);
}

// Asks for the comments again and gives the panel a new pair of futures. The composer is not
// touched, so text being typed there survives the reload after a reply or a reaction.
void CommentsSection::reloadComments()
{
    const QString slug = m_post.slug();
    m_future = SharedFuture<ResourceList>(api().postComments(slug));
    m_cachedFuture = SharedFuture<std::optional<ResourceList>>(api().cachedPostComments(slug));
    m_panel->setFutures(m_cachedFuture, m_future);
}

// Sends the composer's text as a new comment. It checks the token, a send under way and blank
// text, then asks for the rating, and only then locks the composer. Closing the rating sheet
// without a value ends it with the text still in the field.
QCoro::Task<> CommentsSection::submit()
{
    QPointer<CommentsSection> self(this);
    if (!api().hasNonEmptyToken()) {
        snack(QStringLiteral("برای ثبت دیدگاه وارد حساب کاربری شوید."));
        co_return;
    }
    if (m_submitting || !m_field)
        co_return;
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty()) {
        snack(QStringLiteral("متن دیدگاه را وارد کنید."));
        co_return;
    }
    const std::optional<int> rate = co_await showCommentRatingSheet(this, m_rate);
    if (!self || !rate)
        co_return;
    m_rate = *rate;
    const bool spoiler = self->m_spoiler && self->m_spoiler->isChecked();
    setSubmitting(true);
    try {
        // std::nullopt in the last place marks a comment of its own; replyToComment passes the id
        // of the comment being answered there.
        const Json answer = co_await api().addComment(m_post.id(), text, spoiler, *rate, std::nullopt);
        if (!self)
            co_return;
        // Tested again because showAuthArea may have replaced the composer during the wait.
        if (m_field)
            m_field->clear();
        if (m_spoiler)
            m_spoiler->setChecked(false);
        // Back to 5 only after a success. After a failure the text and the rating just chosen
        // remain, so the next try opens the sheet on that rating.
        m_rate = kDefaultRate;
        reloadComments();
        snack(successMessage(answer));
    } catch (...) {
        if (!self)
            co_return;
        snack(failureText(std::current_exception()));
    }
    setSubmitting(false);
}

// comment is a copy held by the coroutine, since the list it came from can be replaced by a reload
// while the dialogs are open. Without a token the user is asked to sign in first and the reply
// then goes on, with the area above switched to the composer on the way. Then come the form and
// the rating sheet; closing either one without a value ends the reply with nothing sent.
QCoro::Task<> CommentsSection::replyToComment(Resource comment)
{
    QPointer<CommentsSection> self(this);
    if (!api().hasNonEmptyToken()) {
        const bool signedIn = co_await ensureAuthenticated(this);
        if (!self || !signedIn)
            co_return;
        showAuthArea();
    }
    const QString author = commentUser(comment);
    // Named before the co_await: g++ 12 destroys a capturing lambda made inside one twice when the
    // coroutine returns early (every dismissal crashed).
    const auto buildForm = [author](QWidget *parent) -> QWidget * { return new ReplyForm(author, parent); };
    const std::optional<ReplyDraft> draft = co_await showAppDialog<ReplyDraft>(this, buildForm);
    if (!self || !draft)
        co_return;
    // Starts from m_rate but does not store the pick, so a reply leaves the composer's next rating
    // as it was.
    const std::optional<int> rate = co_await showCommentRatingSheet(this, m_rate);
    if (!self || !rate)
        co_return;
    try {
        const Json answer = co_await api().addComment(m_post.id(), draft->body, draft->spoiler, *rate, comment.id());
        if (!self)
            co_return;
        reloadComments();
        snack(successMessage(answer));
    } catch (...) {
        if (!self)
            co_return;
        snack(failureText(std::current_exception()));
    }
}

// A like and a dislike share one entry per comment in m_reactingIds: while either is under way,
// further presses of both are ignored. Without a token only a message is shown, where
// replyToComment would start the sign-in.
QCoro::Task<> CommentsSection::reactToComment(Resource comment, bool like)
{
    QPointer<CommentsSection> self(this);
    if (!api().hasNonEmptyToken()) {
        snack(QStringLiteral("برای ثبت واکنش به دیدگاه وارد حساب کاربری شوید."));
        co_return;
    }
    const qint64 id = comment.id();
    if (id <= 0 || m_reactingIds.contains(id))
        co_return;
    m_reactingIds.insert(id);
    setReactingShown(id);
    try {
        // Named first: g++ 12 mishandles a temporary task made inside a co_await expression.
        QCoro::Task<Json> request = like ? api().likeComment(id) : api().dislikeComment(id);
        const Json answer = co_await std::move(request);
        if (!self)
            co_return;
        reloadComments();
        snack(successMessage(answer));
    } catch (...) {
        if (!self)
            co_return;
        snack(failureText(std::current_exception()));
    }
    // Removed before the cards are refreshed, because setReactingShown reads the set. A failure
    // comes through here as well, so the buttons do not stay in their reacting state.
    m_reactingIds.remove(id);
    setReactingShown(id);
}

// signup is passed on to ensureAuthenticated; if the user leaves without signing in, the prompt
// stays as it is.
QCoro::Task<> CommentsSection::requestCommentAuth(bool signup)
{
    QPointer<CommentsSection> self(this);
    const bool signedIn = co_await ensureAuthenticated(this, signup);
    if (!self || !signedIn)
        co_return;
    showAuthArea();
}
