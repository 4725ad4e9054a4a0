#pragma once
// One comment with its author, date, pills, text (blurred while a spoiler is hidden), reply and
// reaction buttons, and its replies below it, indented.
#include "data/resource.h"
#include "shared/layout.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class AccentButton;
class AppNetworkImage;
class CommentReactionButton;
class QTextLayout;

// What the cards of one list do with a comment record; handed down to every reply.
struct CommentThreadActions {
    std::function<bool(const Resource &)> isReacting;
    std::function<void(const Resource &)> onLike;
    std::function<void(const Resource &)> onDislike;
    std::function<void(const Resource &)> onReply;
};
using CommentActionsPtr = std::shared_ptr<const CommentThreadActions>;

// The spoilers the user revealed, by place in the tree, so a reloaded list keeps them open.
using CommentRevealMemory = std::shared_ptr<QSet<QString>>;

// The text of a comment, right to left with roomy lines. A hidden spoiler is drawn from a blurred
// picture of the text made once, on its first paint.
class CommentTextView : public QWidget {
    Q_OBJECT
public:
    CommentTextView(const QString &text, bool blurred, QWidget *parent = nullptr);
    ~CommentTextView() override;
    QString text() const { return m_text; }
    bool isBlurred() const { return m_blurred; }
    void setBlurred(bool blurred);
    // The blurred picture as last made; null until the first blurred paint.
    const QImage &blurredPicture() const { return m_picture; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr double kBlurSigma = 7.0;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutFor(int width) const;
    void drawText(QPainter &painter) const;

    QString m_text;
    bool m_blurred;
    QImage m_picture;
    QRgb m_pictureText = 0;   // the text colour m_picture was drawn in
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable int m_layoutWidth = -1;
    mutable int m_layoutHeight = 0;
    // Layouts ask for several widths (with and without a scroll bar, say): each is measured once.
    mutable QHash<int, int> m_heights;
};

class CommentCard : public GlassPanel {
    Q_OBJECT
public:
    // Replies deeper than this are drawn at this level's inset, after their ancestor, in order.
    static constexpr int kMaxInsetDepth = 8;

    // `depth` is 0 for a top-level comment; `path` names its place in the tree.
    CommentCard(const Resource &comment, CommentActionsPtr actions, CommentRevealMemory memory, bool narrow,
                int depth = 0, const QString &path = {}, QWidget *parent = nullptr);

    const Resource &comment() const { return m_comment; }
    int depth() const { return m_depth; }
    bool isRevealed() const { return m_revealed; }
    bool isSpoiler() const { return m_spoiler; }
    int avatarSize() const;
    void setReacting(bool reacting);
    // Smaller avatars below a 600-pixel window.
    void setNarrow(bool narrow);
    CommentTextView *textView() const { return m_text; }
    AppNetworkImage *avatarImage() const { return m_avatarImage; }

    static constexpr int kAvatar = 54;
    static constexpr int kNarrowAvatar = 40;

private:
    void reveal();
    QWidget *buildHeader(bool narrow);
    QWidget *buildActions();
    void buildReplies(QLayout *cardLayout, bool narrow);

    Resource m_comment;
    CommentActionsPtr m_actions;
    CommentRevealMemory m_memory;
    int m_depth;
    QString m_path;
    bool m_spoiler;
    bool m_revealed = false;
    CommentTextView *m_text = nullptr;
    QWidget *m_revealButton = nullptr;
    QWidget *m_avatar = nullptr;
    AppNetworkImage *m_avatarImage = nullptr;
    CommentReactionButton *m_like = nullptr;
    CommentReactionButton *m_dislike = nullptr;
};

// A top-level comment and everything below it.
class CommentThread : public QWidget {
    Q_OBJECT
public:
    CommentThread(const Resource &comment, CommentActionsPtr actions, CommentRevealMemory memory, bool narrow,
                  QWidget *parent = nullptr);
    CommentCard *card() const { return m_card; }

private:
    CommentCard *m_card;
};
