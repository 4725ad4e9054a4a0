/*
 * Builds the widget tree of one comment and of the replies below it. CommentThread makes the card
 * of depth 0, and each card's constructor adds a header, the text, the action row and then the
 * cards of its replies, so a whole thread exists once the outer constructor returns. The cards of
 * a thread share one set of callbacks and one reveal memory through shared pointers; that memory
 * is keyed by the path of ids from the top comment. CommentTextView lays its text out by width on
 * demand, and both measuring and painting go through that one cached layout.
 */
#include "features/detail/comment_card.h"

#include "core/theme.h"
#include "core/utils.h"
#include "features/detail/comment_controls.h"
#include "features/detail/comment_readers.h"
#include "shared/backdrop_blur.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/flow_layout.h"
#include "shared/network_image.h"
#include "shared/text_bounds.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <vector>

namespace {

constexpr double kLineHeight = 1.8;
constexpr int kSpoilerMinHeight = 44;   // room for the reveal button over a one-line text
constexpr QRgb kAccentBlue = 0xFF4DA6FF;
constexpr QRgb kSpoilerAmber = 0xFFF59E0B;
constexpr int kReplySpacing = 10;

QFont commentFont()
{
    return Theme::font(Theme::TextStyle::BodyMedium);
}

QString keyOf(const Resource &comment)
{
    return QStringLiteral("comment-") + QString::number(comment.id());
}

// The author's circle: the picture over a tinted disc, or the initial.
class AvatarCircle : public QWidget {
public:
    AvatarCircle(const QString &url, const QString &initial, int size, QWidget *parent)
        : QWidget(parent), m_initial(initial)
    {
        setObjectName(QStringLiteral("comment-avatar"));
        setFixedSize(size, size);
        if (!url.isEmpty()) {
            // Made only for a non-empty address. m_image staying null is what tells paintEvent to
            // draw the initial, and it must be set before setDiameter, which leaves the picture
            // alone while it is null.
            m_image = new AppNetworkImage(this);
            m_image->setObjectName(QStringLiteral("comment-avatar-image"));
            setDiameter(size);
            m_image->setPlaceholderColor(QColor::fromRgb(0x1E293B));
            m_image->setUrl(url);
        }
    }
    AppNetworkImage *image() const { return m_image; }
    void setDiameter(int size)
    {
        setFixedSize(size, size);
        if (!m_image)
            return;
        m_image->setGeometry(rect());
        m_image->setLayoutSize(size, size);
        // Four times the diameter in both cases: 40 gives 160 and 54 gives 216. A size other than
        // kNarrowAvatar takes the larger value.
        const int decode = size == CommentCard::kNarrowAvatar ? 160 : 216;
        m_image->setCacheSize(decode, decode);
        m_image->setCornerRadius(size / 2.0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withAlpha(Theme::color(kAccentBlue), 0.22));
        painter.drawEllipse(QRectF(rect()));
        // The picture is a child widget and paints itself over the disc, so the initial is left
        // out whenever one exists, even if it has not loaded yet.
        if (m_image)
            return;
        // The letter's style follows the current width, so a circle resized from 54 to 40 goes
        // from the large title style to the medium one at its next paint.
        QFont font = Theme::font(width() >= CommentCard::kAvatar ? Theme::TextStyle::TitleLarge : Theme::TextStyle::TitleMedium,
                                 QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
    AppNetworkImage *m_image = nullptr;
};

// The indented block of replies, marked by a thin accent line on its start side.
class RepliesBlock : public QWidget {
public:
    explicit RepliesBlock(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The start side is the right one under right to left: a block 100 wide gets its line at x
        // = 98, covering the last two pixels.
        const int x = layoutDirection() == Qt::RightToLeft ? width() - 2 : 0;
        painter.fillRect(QRect(x, 0, 2, height()), Theme::withAlpha(Theme::color(kAccentBlue), 0.35));
    }
};

// Nested cards get tighter padding, smaller corners and a faint white tint. This runs in
// CommentCard's initialiser list, so it may depend on the depth argument but not on the card's
// members.
GlassPanelOptions cardOptions(int depth)
{
    GlassPanelOptions options;
    if (depth == 0) {
        options.padding = {16, 16, 16, 14};
        options.radius = 22;
    } else {
        options.padding = {12, 12, 12, 10};
        options.radius = 16;
        options.tint = Theme::white(0.05);
    }
    return options;
}

} // namespace

// The text is cut once here, so text(), the measured height and the painting all work on the same
// shortened string. The font is set here too, as layoutFor measures with font().
CommentTextView::CommentTextView(const QString &text, bool blurred, QWidget *parent)
    : QWidget(parent), m_text(cutText(text, kLongestWholeText)), m_blurred(blurred)
{
    setObjectName(QStringLiteral("comment-text"));
    setFont(commentFont());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Defined here because the header only forward-declares QTextLayout, and unique_ptr needs the
// complete type to delete it.
CommentTextView::~CommentTextView() = default;

void CommentTextView::setBlurred(bool blurred)
{
    if (blurred == m_blurred)
        return;
    m_blurred = blurred;
    // The picture is of use only while blurred, so its memory is given back. Blurring again finds
    // it null and makes a new one at the next paint.
    if (!blurred)
        m_picture = QImage();
    update();
}

// Fills m_layout, m_layoutWidth and m_layoutHeight for one width. Only the latest layout is kept,
// and since m_text is not changed after construction the width alone decides whether it can be
// reused.
void CommentTextView::layoutFor(int width) const
{
    width = std::max(width, 1);
    if (m_layout && m_layoutWidth == width)
        return;
    m_layout = std::make_unique<QTextLayout>(m_text, font());
    QTextOption option(Qt::AlignRight | Qt::AlignTop);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    // Needs a font sized in pixels: QFont::pixelSize() is -1 for one sized in points, which would
    // make the line height negative.
    const qreal lineHeight = font().pixelSize() * kLineHeight;
    qreal y = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(width);
        // Each line is centred in its slot: with slots of 25.2 and a natural height of 20, the
        // first line starts at 2.6. Three lines then end at 75.6, which is rounded up to 76 so
        // that the last one is not cut.
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
    }
    m_layout->endLayout();
    m_layoutWidth = width;
    m_layoutHeight = int(std::ceil(y));
}

// A known width is answered without touching the layout. A new one replaces the layout, so
// measuring at another width can make the next paint lay the text out again.
int CommentTextView::heightForWidth(int width) const
{
    width = std::max(width, 1);
    if (const auto known = m_heights.constFind(width); known != m_heights.cend())
        return *known;
    layoutFor(width);
    // Keeps the cache small while a window is being resized: the ninth distinct width empties it
    // and becomes its first entry.
    if (m_heights.size() >= 8)
        m_heights.clear();
    m_heights.insert(width, m_layoutHeight);
    return m_layoutHeight;
}

QSize CommentTextView::sizeHint() const
{
    // Before the first layout there is no width to go by, so 400 stands in; afterwards the hint
    // keeps to the width last laid out.
    const int width = m_layoutWidth > 0 ? m_layoutWidth : 400;
    return {width, heightForWidth(width)};
}

// Draws m_layout as it stands, so layoutFor must have run first; paintEvent sees to that for both
// the plain and the blurred text.
void CommentTextView::drawText(QPainter &painter) const
{
    // Read as it paints, so the text follows an experience's blend.
    painter.setPen(AppTheme::of(this).bodyText);
    m_layout->draw(&painter, QPointF(0, 0));
}

void CommentTextView::paintEvent(QPaintEvent *)
{
    layoutFor(width());
    QPainter painter(this);
    if (!m_blurred) {
        drawText(painter);
        return;
    }
    // The blur is a fixed picture made once: blurred at half size (a blur loses nothing by it),
    // brought back to full size and kept until the width changes, so a paint is a plain copy.
    const qreal ratio = devicePixelRatioF();
    // Size in device pixels. At a ratio of 1.5 a view of 301 by 100 becomes 452 by 150, and its
    // half picture 226 by 75.
    const QSize full = (QSizeF(size()) * ratio).toSize();
    const QRgb text = AppTheme::of(this).bodyText.rgba();
    // The colour is baked into the picture, so a theme blend has to renew it as well as a new
    // size. A changed pixel ratio shows up as a changed full size.
    if (m_picture.isNull() || m_picture.size() != full || m_pictureText != text) {
        m_pictureText = text;
        // Rounded up, so an odd size loses no edge pixel and a size of 1 does not become 0.
        const QSize half((full.width() + 1) / 2, (full.height() + 1) / 2);
        QImage picture(half, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            // The inner scope ends this painter before blurImage works on the pixels; a QImage
            // should not be altered while a painter is active on it.
            QPainter offscreen(&picture);
            offscreen.setRenderHint(QPainter::Antialiasing);
            offscreen.scale(ratio / 2.0, ratio / 2.0);
            drawText(offscreen);
        }
        // The radius shrinks along with the picture: 7 becomes 3.5 at a ratio of 1 and stays 7 at
        // a ratio of 2, so the blur looks equally strong on either screen.
        blurImage(picture, kBlurSigma * ratio / 2.0);
        QImage scaled = picture.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Tells the painter that these are device pixels. Without it the picture would be drawn
        // too large on a screen with a ratio above 1.
        scaled.setDevicePixelRatio(ratio);
        const_cast<CommentTextView *>(this)->m_picture = std::move(scaled);
    }
    painter.setClipRect(rect());
    painter.drawImage(QPointF(0, 0), m_picture);
}

// An empty path makes the comment's own id the root. Replies append theirs, so reply 9 to comment
// 5 has the path "5/9" and an answer 14 to it "5/9/14".
CommentCard::CommentCard(const Resource &comment, CommentActionsPtr actions, CommentRevealMemory memory, bool narrow,
                         int depth, const QString &path, QWidget *parent)
    : GlassPanel(new QWidget, cardOptions(depth), parent), m_comment(comment), m_actions(std::move(actions)),
      m_memory(std::move(memory)), m_depth(depth),
      m_path(path.isEmpty() ? QString::number(comment.id()) : path), m_spoiler(commentIsSpoiler(comment))
{
    setObjectName(keyOf(comment));
    // Must be known before the text view is made, since it decides both the blur and whether a
    // reveal button exists. Without a memory a spoiler starts hidden.
    m_revealed = m_spoiler && m_memory && m_memory->contains(m_path);
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(buildHeader(narrow));

    m_text = new CommentTextView(commentText(comment), m_spoiler && !m_revealed);
    if (m_spoiler) {
        m_text->setMinimumHeight(kSpoilerMinHeight);
        auto *holder = new QWidget;
        auto *grid = new QGridLayout(holder);
        grid->setContentsMargins(0, 0, 0, 0);
        // Text and button share one grid cell, so the button lies over the blurred text. It is
        // added second and therefore stacks on top.
        grid->addWidget(m_text, 0, 0);
        if (!m_revealed) {
            auto *button = new AccentButton(QStringLiteral("نمایش با وجود اسپویل"), AppIcon::Visibility,
                                            AccentButton::Kind::Text);
            button->setObjectName(QStringLiteral("comment-spoiler-reveal"));
            connect(button, &QAbstractButton::clicked, this, [this] { reveal(); });
            grid->addWidget(button, 0, 0, Qt::AlignCenter);
            m_revealButton = button;
        }
        column->addWidget(holder);
    } else {
        column->addWidget(m_text);
    }
    column->addWidget(buildActions());
    buildReplies(column, narrow);
    // Spare height, where a parent gives more than the card needs, stays below its content.
    column->addStretch(1);
}

int CommentCard::avatarSize() const
{
    return m_avatar ? m_avatar->width() : 0;
}

QWidget *CommentCard::buildHeader(bool narrow)
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QString name = commentUser(m_comment);
    auto *avatar = new AvatarCircle(commentAvatar(m_comment), commentInitial(name), narrow ? kNarrowAvatar : kAvatar, header);
    m_avatar = avatar;
    // Null when the comment has no avatar address, so users of avatarImage() have to check it.
    m_avatarImage = avatar->image();
    row->addWidget(avatar, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->setAlignment(Qt::AlignTop);
    auto *line = new QWidget;
    auto *flow = new FlowLayout(line, 8, 6);
    auto *author = new ElidedLabel(name);
    author->setObjectName(QStringLiteral("comment-author"));
    author->setTextFont(Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold));
    author->setColor(QColor(Qt::white));
    flow->addWidget(author);
    if (const QString rating = commentRating(m_comment); !rating.isEmpty()) {
        auto *pill = new InfoPill(AppIcon::Star, faDigits(rating) + QStringLiteral("/۵"), Theme::color(kAccentBlue));
        pill->setObjectName(QStringLiteral("comment-rating-pill"));
        flow->addWidget(pill);
    }
    if (m_spoiler) {
        auto *pill = new InfoPill(AppIcon::VisibilityOff, QStringLiteral("اسپویل"), Theme::color(kSpoilerAmber));
        pill->setObjectName(QStringLiteral("comment-spoiler-pill"));
        flow->addWidget(pill);
    }
    texts->addWidget(line);
    if (const QString date = commentDate(m_comment); !date.isEmpty()) {
        auto *dateLabel = new ElidedLabel(date);
        dateLabel->setObjectName(QStringLiteral("comment-date"));
        dateLabel->setTextFont(Theme::font(Theme::TextStyle::BodySmall));
        followThemeText(dateLabel, &AppTheme::onSurfaceMuted);
        texts->addWidget(dateLabel);
    }
    row->addLayout(texts, 1);
    // Keeps the header from growing past its hint, which leaves spare height to the stretch at the
    // end of the card.
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return header;
}

QWidget *CommentCard::buildActions()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("comment-actions"));
    // Reply at the left end and the reactions at the right, whatever the reading direction.
    row->setLayoutDirection(Qt::LeftToRight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *reply = new OutlinedPillButton(QStringLiteral("پاسخ"), AppIcon::FormatQuote);
    reply->setObjectName(QStringLiteral("comment-reply"));
    // Set back explicitly, as the button would otherwise inherit the row's left to right order and
    // swap its icon and label.
    reply->setLayoutDirection(Qt::RightToLeft);
    // Without actions, or with no isReacting callback, the buttons start out ready for use.
    const bool reacting = m_actions && m_actions->isReacting && m_actions->isReacting(m_comment);
    m_dislike = new CommentReactionButton(AppIcon::ThumbDownOutline, commentDislikes(m_comment), reacting);
    m_dislike->setObjectName(QStringLiteral("comment-dislike"));
    m_like = new CommentReactionButton(AppIcon::ThumbUpOutline, commentLikes(m_comment), reacting);
    m_like->setObjectName(QStringLiteral("comment-like"));
    // Makes the click handler for one callback of the shared actions. The callback is picked by
    // member pointer and looked up at the click; an empty one is ignored.
    const auto run = [this](std::function<void(const Resource &)> CommentThreadActions::*action) {
        return [this, action] {
            // A copy: the action may rebuild the list and delete this card.
            const CommentActionsPtr actions = m_actions;
            const Resource comment = m_comment;
            if (actions && (*actions).*action)
                ((*actions).*action)(comment);
        };
    };
    connect(reply, &QAbstractButton::clicked, this, run(&CommentThreadActions::onReply));
    connect(m_dislike, &QAbstractButton::clicked, this, run(&CommentThreadActions::onDislike));
    connect(m_like, &QAbstractButton::clicked, this, run(&CommentThreadActions::onLike));
    layout->addWidget(reply);
    layout->addStretch(1);
    layout->addWidget(m_dislike);
    layout->addSpacing(8);
    layout->addWidget(m_like);
    return row;
}

void CommentCard::buildReplies(QLayout *cardLayout, bool narrow)
{
    // A card at the deepest inset adds nothing itself: its parent has already placed all its
    // descendants as siblings. Without this check they would appear twice.
    if (m_depth >= kMaxInsetDepth)
        return;
    const QList<Resource> replies = commentReplies(m_comment);
    if (replies.isEmpty())
        return;
    auto *block = new RepliesBlock;
    block->setObjectName(QStringLiteral("comment-replies-") + QString::number(m_comment.id()));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(QMargins(6, 0, 14, 0));   // right: the line's side under right to left
    column->setSpacing(kReplySpacing);
    const int childDepth = m_depth + 1;
    const auto add = [&](const Resource &reply, const QString &path) {
        column->addWidget(new CommentCard(reply, m_actions, m_memory, narrow, childDepth, path));
    };
    for (const Resource &reply : replies) {
        const QString path = m_path + u'/' + QString::number(reply.id());
        add(reply, path);
        // Above the limit the reply's own constructor has built its replies. Only a card at depth
        // 7, whose children sit at 8, goes on to flatten what lies deeper.
        if (childDepth < kMaxInsetDepth)
            continue;
        // Deeper replies follow at this inset in reading order; a loop, not recursion, so any depth
        // the service sends is safe.
        std::vector<std::pair<Resource, QString>> stack;
        // Pushed last to first, so the first child is popped first. If a reply has the children B
        // and C, and B has the child D, the cards come out as B, D, C.
        const auto pushChildren = [&stack](const Resource &parent, const QString &parentPath) {
            const QList<Resource> children = commentReplies(parent);
            for (auto it = children.crbegin(); it != children.crend(); ++it)
                stack.emplace_back(*it, parentPath + u'/' + QString::number(it->id()));
        };
        pushChildren(reply, path);
        while (!stack.empty()) {
            // Taken out of the vector before pop_back, since pushChildren may then reallocate it
            // while the path is still needed.
            auto [next, nextPath] = std::move(stack.back());
            stack.pop_back();
            add(next, nextPath);
            pushChildren(next, nextPath);
        }
    }
    cardLayout->addWidget(block);
}

// Works one way only: nothing here hides a spoiler again. The path goes into the shared memory, so
// a card built later for the same place starts revealed.
void CommentCard::reveal()
{
    if (!m_spoiler || m_revealed)
        return;
    m_revealed = true;
    if (m_memory)
        m_memory->insert(m_path);
    if (m_revealButton) {
        // Hidden at once but deleted later, because this runs inside the button's own clicked
        // signal and deleting it there would pull it from under its caller.
        m_revealButton->hide();
        m_revealButton->deleteLater();
        m_revealButton = nullptr;
    }
    m_text->setBlurred(false);
}

// Resizes this card's avatar only; the cards of its replies are widgets of their own and are not
// reached from here. The cast relies on buildHeader, which stores nothing but an AvatarCircle in
// m_avatar.
void CommentCard::setNarrow(bool narrow)
{
    static_cast<AvatarCircle *>(m_avatar)->setDiameter(narrow ? kNarrowAvatar : kAvatar);
}

// Both buttons switch together, so while one reaction is running the other cannot be clicked
// either. Like setNarrow, it does not pass the state on to replies.
void CommentCard::setReacting(bool reacting)
{
    m_like->setReacting(reacting);
    m_dislike->setReacting(reacting);
}

CommentThread::CommentThread(const Resource &comment, CommentActionsPtr actions, CommentRevealMemory memory, bool narrow,
                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("comment-thread"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The empty path lets the card start the tree from its own id.
    m_card = new CommentCard(comment, std::move(actions), std::move(memory), narrow, 0, {}, this);
    layout->addWidget(m_card);
}
