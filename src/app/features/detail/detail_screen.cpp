/*
 * Keeps one title on screen while its record improves: the handed one first, then the cached one,
 * then the live one. A new record is stored in m_item, and rebuild() then decides between the
 * error panel, the present page with new data and a new page. The loads are coroutines, and those
 * that write members hold a QPointer to the screen, which they test after each wait before going
 * on.
 */
#include "features/detail/detail_screen.h"

#include "core/async.h"
#include "data/api_client.h"
#include "features/detail/post_detail_page.h"
#include "features/special_experience/open_experience.h"
#include "shared/layout.h"
#include "shared/state_widgets.h"

#include <QVBoxLayout>

namespace {

// Unlike Resource::postType, a present but empty type stays empty and matches no series or film.
QString triggerType(const Resource &post)
{
    return post.string("post_type", post.string("type", QStringLiteral("movie")));
}

} // namespace

DetailScreen::DetailScreen(const Resource &post, QWidget *parent)
    : QWidget(parent), m_post(post), m_slug(post.string("slug")), m_item(post)
{
    setObjectName(QStringLiteral("detail-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuild();
    spawn(loadCachedThenLive());
}

std::optional<DetailExperience> DetailScreen::experienceFor(const Resource &post)
{
    const QString slug = post.string("slug");
    const QString title = post.title();
    const QString type = triggerType(post);
    // With slug "dark" and id 7 the suffix is "dark-7", and a row puts its prefix before that, as
    // in "silo-dark-7". The Breaking Bad key is the bare slug.
    const QString suffix = slug + u'-' + QString::number(post.integer("id"));
    if (hasBreakingBadExperience(slug, title, type))
        return DetailExperience{ExperienceKind::BreakingBad, slug};
    if (hasHarryPotterPostExperience(post.collections(), slug, title))
        return DetailExperience{ExperienceKind::HarryPotter, QStringLiteral("harry-potter-post-") + suffix};
    struct Row {
        bool (*trigger)(const QString &, const QString &, const QString &);
        ExperienceKind kind;
        const char *prefix;
    };
    static const Row rows[] = {
        {hasStrangerThingsExperience, ExperienceKind::StrangerThings, "stranger-things-"},
        {hasHouseOfDragonExperience, ExperienceKind::HouseOfDragon, "house-dragon-"},
        {hasSiloExperience, ExperienceKind::Silo, "silo-"},
        {hasInterstellarExperience, ExperienceKind::Interstellar, "interstellar-"},
        {hasMoneyHeistExperience, ExperienceKind::MoneyHeist, "money-heist-"},
        {hasRickAndMortyExperience, ExperienceKind::RickAndMorty, "rick-morty-"},
    };
    // The first match wins, so the order of the two checks above and of the rows settles a post
    // that several triggers accept.
    for (const Row &row : rows) {
        if (row.trigger(slug, title, type))
            return DetailExperience{row.kind, QLatin1String(row.prefix) + suffix};
    }
    return std::nullopt;
}

QCoro::Task<Resource> DetailScreen::load()
{
    // Without a slug there is nothing to ask for: the handed record is the answer.
    if (m_slug.isEmpty())
        co_return m_post;
    co_return co_await api().post(m_slug);
}

QCoro::Task<> DetailScreen::loadCachedThenLive()
{
    QPointer self(this);
    // The live request is under way while the cache is read.
    QCoro::Task<Resource> live = load();
    std::optional<Resource> cached;
    if (!m_slug.isEmpty())
        cached = co_await api().cachedPost(m_slug);
    if (!self)
        co_return;
    if (cached) {
        m_item = *cached;
        rebuild();
    }
    // The live answer may be in before the cache is read, but it is applied only here, so the
    // older cached record cannot overwrite it.
    co_await refreshLive(std::move(live));
}

QCoro::Task<> DetailScreen::refresh()
{
    return refreshLive(std::nullopt);
}

QCoro::Task<> DetailScreen::refreshLive(std::optional<QCoro::Task<Resource>> request)
{
    QPointer self(this);
    // A request already under way is taken over; otherwise a new one is sent.
    QCoro::Task<Resource> running = request ? std::move(*request) : load();
    try {
        Resource answer = co_await std::move(running);
        if (!self)
            co_return;
        m_item = std::move(answer);
        m_error = nullptr;
    } catch (...) {
        // The page keeps what it shows; the failure only decides the error panel.
        if (!self)
            co_return;
        m_error = std::current_exception();
    }
    rebuild();
}

void DetailScreen::rebuild()
{
    // A failure replaces the content only when the record has no slug; with one, the page stays up
    // and hasError() tells of the failure.
    if (m_error && m_item.string("slug").isEmpty()) {
        m_page = nullptr;
        m_experience = nullptr;
        // Cleared with the page, so the next good record builds a new page.
        m_shownExperience.reset();
        auto *panel = new CinematicBackground(new ErrorState(m_error, [self = QPointer(this)] {
            if (self)
                spawn(self->refresh());
        }));
        panel->setObjectName(QStringLiteral("detail-error"));
        m_errorPanel = panel;
        show(panel);
        return;
    }
    const std::optional<DetailExperience> wanted = experienceFor(m_item);
    // The outer optional says whether a page was shown, the inner one whether it had an
    // experience. A page without one thus stays when the new record wants none either, and takes
    // the data in place.
    if (m_page && m_shownExperience && *m_shownExperience == wanted) {
        m_page->setPost(m_item);
        return;
    }
    // A new experience key starts the page over: scroll, header and tabs.
    auto *page = new PostDetailPage(m_item, [self = QPointer(this)]() -> QCoro::Task<> {
        if (self)
            return self->refresh();
        return []() -> QCoro::Task<> { co_return; }();
    });
    m_page = page;
    m_shownExperience = wanted;
    m_errorPanel = nullptr;
    m_experience = wanted ? createExperience(wanted->kind, wanted->key, page) : nullptr;
    show(m_experience ? m_experience.data() : page);
}

void DetailScreen::show(QWidget *content)
{
    if (m_shown) {
        // Deletion waits for the event loop because the call can come from the old content's own
        // retry or refresh callback.
        m_shown->hide();
        layout()->removeWidget(m_shown);
        m_shown->deleteLater();
    }
    m_shown = content;
    layout()->addWidget(content);
    content->show();
}
