#pragma once
// The route of one title: the handed record at once, the full record from the service in the
// background, a pull-to-refresh that fetches it again, and the experience that wraps the page.
#include "data/resource.h"
#include "features/detail/post_detail_page.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

enum class ExperienceKind;

struct DetailExperience {
    ExperienceKind kind;
    QString key;
    bool operator==(const DetailExperience &) const = default;
};

class DetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit DetailScreen(const Resource &post, QWidget *parent = nullptr);

    // The first experience whose trigger accepts the post, with the key it starts afresh on.
    static std::optional<DetailExperience> experienceFor(const Resource &post);

    Resource item() const { return m_item; }
    bool hasError() const { return bool(m_error); }
    // A new live load of the handed slug; completes when it has ended and never fails.
    QCoro::Task<> refresh();

    // What is shown: the page (inside its experience, if any), or the error panel.
    PostDetailPage *page() const { return m_page; }
    QWidget *experience() const { return m_experience; }
    QWidget *errorPanel() const { return m_errorPanel; }

private:
    QCoro::Task<Resource> load();
    QCoro::Task<> loadCachedThenLive();
    QCoro::Task<> refreshLive(std::optional<QCoro::Task<Resource>> request);
    void rebuild();
    void show(QWidget *content);

    const Resource m_post;
    const QString m_slug;
    Resource m_item;
    std::exception_ptr m_error;
    std::optional<std::optional<DetailExperience>> m_shownExperience;   // unset before the first page
    QPointer<PostDetailPage> m_page;
    QPointer<QWidget> m_experience;
    QPointer<QWidget> m_errorPanel;
    QPointer<QWidget> m_shown;
};
