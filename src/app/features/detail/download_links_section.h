#pragma once
// The body of a title's download tab: an invitation to sign in for a signed-out user, else the
// title's files grouped once per answer and laid out as film or series cards.
#include "core/async.h"
#include "core/json.h"
#include "data/download_groups.h"
#include "data/resource.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GlassPanel;
class QLabel;
class QVBoxLayout;

class DownloadLinksSection : public QWidget {
    Q_OBJECT
public:
    enum class View { SignedOut, Loading, Failed, Empty, Movie, Series };

    // `filesFuture`: the tabs' request for the title's files, none when they made none.
    DownloadLinksSection(const Resource &post, std::optional<SharedFuture<Json>> filesFuture, QWidget *parent = nullptr);

    // A new title or another request starts the load again; the same ones change nothing.
    void setArguments(const Resource &post, std::optional<SharedFuture<Json>> filesFuture);
    // Chooses the view again, as after any change the section does not see itself (a sign-out).
    void rebuild();

    View view() const { return m_view; }
    QWidget *currentView() const { return m_current; }
    int groupingsMade() const { return m_groupingsMade; }

private:
    QCoro::Task<> loadLive(quint64 generation);
    QCoro::Task<> requestAuth(bool signup);

    Resource m_post;
    std::optional<SharedFuture<Json>> m_filesFuture;
    std::shared_ptr<const Json> m_files;         // the last answer; compared by identity
    std::shared_ptr<const Json> m_groupedFrom;
    std::optional<QList<DownloadGroup>> m_groups;
    bool m_loading = true;
    std::exception_ptr m_error;
    quint64 m_generation = 0;
    int m_groupingsMade = 0;

    QVBoxLayout *m_layout;
    QPointer<QWidget> m_current;
    View m_view = View::Loading;
};

// The signed-out invitation: one column below 760 pixels of width, a row from there on.
class DownloadAuthPrompt : public QWidget {
    Q_OBJECT
public:
    DownloadAuthPrompt(std::function<void()> onLogin, std::function<void()> onSignup, QWidget *parent = nullptr);
    bool isCompact() const { return m_compact; }
    int headlinePixelSize() const;
    int contentMargin() const;
    // The kicker's colour, and the colour the ground's gradient runs to from the primary.
    QColor kickerColor() const;
    QColor promptAccent() const;

    // The glass panel it stands on.
    GlassPanel *panel() const { return m_panel; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool compact);
    void recolor();

    GlassPanel *m_panel = nullptr;
    QWidget *m_surface = nullptr;

    std::function<void()> m_onLogin;
    std::function<void()> m_onSignup;
    QWidget *m_inner = nullptr;
    bool m_compact = false;
    bool m_arranged = false;
    QLabel *m_kicker = nullptr;
    QLabel *m_headline = nullptr;
};
