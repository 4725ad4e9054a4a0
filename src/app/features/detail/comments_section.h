#pragma once
// The comments tab: the composer for a signed-in user (a sign-in prompt otherwise), and the list of
// comments with replies and reactions. Every comment and reply is rated in a sheet before it goes.
#include "core/async.h"
#include "data/api_client.h"
#include "features/detail/comment_card.h"
#include "shared/layout.h"
#include "shared/state_widgets.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class AccentButton;
class QCheckBox;
class QPlainTextEdit;
class QVBoxLayout;

// The invitation to sign in: mark, texts and the two buttons, in a row from 680 pixels of width.
class CommentAuthPrompt : public GlassPanel {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 680;
    CommentAuthPrompt(std::function<void()> onLogin, std::function<void()> onSignup, QWidget *parent = nullptr);
    bool isCompact() const { return m_compact; }
    // The mark's ring, in the theme's primary colour, and its inner circle: the primary too, or the
    // house's under an active wizard experience.
    QColor markRing() const;
    QColor markFill() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool compact);

    std::function<void()> m_onLogin;
    std::function<void()> m_onSignup;
    QWidget *m_holder = nullptr;
    class CommentAuthMark *m_mark = nullptr;
    bool m_compact = false;
    bool m_arranged = false;
};

class CommentsSection : public QWidget {
    Q_OBJECT
public:
    CommentsSection(const Resource &post, SharedFuture<ResourceList> commentsFuture, QWidget *parent = nullptr);

    int rate() const { return m_rate; }
    bool isSubmitting() const { return m_submitting; }
    bool isReacting(qint64 id) const { return m_reactingIds.contains(id); }
    SharedFuture<ResourceList> liveFuture() const { return m_future; }
    CachedFuturePanel<ResourceList> *listPanel() const { return m_panel; }
    // Null while signed out.
    QPlainTextEdit *composerField() const { return m_field; }
    QCheckBox *spoilerBox() const { return m_spoiler; }
    CommentAuthPrompt *authPrompt() const { return m_prompt; }

    QCoro::Task<> submit();
    QCoro::Task<> replyToComment(Resource comment);
    QCoro::Task<> reactToComment(Resource comment, bool like);
    QCoro::Task<> requestCommentAuth(bool signup = false);

private:
    void showAuthArea();
    QWidget *buildComposer();
    QWidget *buildList(QWidget *parent, const ResourceList &comments);
    void buildRest(QPointer<QWidget> list, ResourceList comments, int from);
    void setSubmitting(bool submitting);
    void setReactingShown(qint64 id);
    void reloadComments();
    void applyNarrow();
    void snack(const QString &text);

    Resource m_post;
    SharedFuture<std::optional<ResourceList>> m_cachedFuture;
    SharedFuture<ResourceList> m_future;
    int m_rate = 5;
    bool m_submitting = false;
    bool m_narrow = false;
    QSet<qint64> m_reactingIds;
    CommentActionsPtr m_actions;
    CommentRevealMemory m_revealed = std::make_shared<QSet<QString>>();

    QVBoxLayout *m_authArea = nullptr;
    QPointer<CommentAuthPrompt> m_prompt;
    QPointer<QWidget> m_composer;
    QPlainTextEdit *m_field = nullptr;
    QCheckBox *m_spoiler = nullptr;
    AccentButton *m_send = nullptr;
    QWidget *m_sending = nullptr;
    CachedFuturePanel<ResourceList> *m_panel = nullptr;
};
