/*
 * Builds and paints a pill with an icon and one line of text, in two looks chosen by Kind. The
 * constructor lays out an empty icon slot and a label inside m_pill and caps the pill's width by
 * the window's. paintEvent then reads the pill's laid-out box and draws shadow, ground and icon
 * from it, while the label paints itself on top. The two subclasses only pick the kind and fetch
 * the label from the post.
 */
#include "features/detail/post_detail_badges.h"

#include "core/theme.h"
#include "features/detail/soft_shadow.h"
#include "shared/icons.h"
#include "features/detail/detail_metadata.h"
#include "shared/controls.h"
#include "shared/window_width.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

// The pill's own room and the badge's room around it (16 at the sides, 3 above, 7 below).
constexpr QMargins kOuter{16, 3, 16, 7};
// paintEvent uses the right margin again to find the icon, so layout and painting move together.
constexpr QMargins kInner{14, 10, 14, 10};
constexpr int kIconBox = 22;

// A fixed icon box; the pill paints the icon itself.
class IconSlot : public QWidget {
public:
    explicit IconSlot(QWidget *parent) : QWidget(parent) { setFixedSize(kIconBox, kIconBox); }
};

} // namespace

// The icon slot is added first, which puts it at the right only in a right-to-left layout;
// paintEvent counts on that side.
DetailPillBadge::DetailPillBadge(Kind kind, const QString &label, QWidget *parent) : QWidget(parent), m_kind(kind)
{
    setObjectName(kind == Kind::Top250 ? QStringLiteral("detail-top250-badge") : QStringLiteral("detail-awards-badge"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(kOuter);
    outer->setSpacing(0);
    m_pill = new QWidget(this);
    m_pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *inner = new QHBoxLayout(m_pill);
    inner->setContentsMargins(kInner);
    inner->setSpacing(8);
    inner->addWidget(new IconSlot(m_pill), 0, Qt::AlignVCenter);
    m_label = new ElidedLabel(label, m_pill);
    QFont font(Theme::kFontFamily);
    font.setPixelSize(13);
    font.setWeight(QFont::Black);
    m_label->setTextFont(font);
    m_label->setTextDirection(Qt::RightToLeft);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    m_label->setColor(Theme::color(kind == Kind::Top250 ? 0xFF101827 : 0xFFCBD5E1));
    inner->addWidget(m_label, 1);
    // Aligned to the right of the right-to-left column; at most the window's width less 32.
    outer->addWidget(m_pill);
    outer->addStretch(1);
    new WindowWidthWatcher(this, [this] { m_pill->setMaximumWidth(std::max(0, windowWidth(this) - 32)); });
    // Also set at once, so the cap holds from the start: a window of 390 allows 358. The max is
    // there because Qt refuses a negative maximum size.
    m_pill->setMaximumWidth(std::max(0, windowWidth(this) - 32));
    // An explicit hide also lasts when the parent is shown later.
    setVisible(!label.isEmpty());
}

QString DetailPillBadge::label() const
{
    return m_label->text();
}

// The box comes from the layout, so it means something only once the badge has been laid out.
QRect DetailPillBadge::pill() const
{
    return m_pill->geometry();
}

void DetailPillBadge::paintEvent(QPaintEvent *)
{
    QPainter target(this);
    // The key holds the kind and the pill's box, which the drawing depends on; anything new that
    // changes the drawing belongs in it too. The label is a child widget and needs no place here.
    m_paintCache.draw(target, this, qHashMulti(0, int(m_kind), m_pill->x(), m_pill->y(), m_pill->width(), m_pill->height()), [&](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = m_pill->geometry();
        const bool top = m_kind == Kind::Top250;
        paintSoftShadow(painter, box, 16, top ? Theme::withAlpha(Theme::color(0xFFFFA20D), 0.22) : Theme::black(0.20), 8, 18);
        painter.setPen(top ? QPen(Qt::NoPen) : QPen(Theme::white(0.16), 1));
        painter.setBrush(top ? Theme::color(0xFFFFA20D) : Theme::white(0.10));
        // Half the one-pixel pen is taken off each side, so the border stays inside the box.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

        // A QRectF's right edge is x plus width, without QRect's one less: a pill at 16 and 200
        // wide ends at 216, so the icon starts at 216 - 14 - 22 = 180.
        const QRectF icon(box.right() - kInner.right() - kIconBox, box.center().y() - kIconBox / 2.0, kIconBox, kIconBox);
        if (top) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::black(0.18));
            painter.drawEllipse(icon);
            paintIcon(painter, AppIcon::EmojiEvents, QRectF(icon.center() - QPointF(7, 7), QSizeF(14, 14)),
                      Theme::color(0xFF0F172A));
        } else {
            // The rosette takes a gradient instead of one colour: its shape is kept, its colour replaced.
            const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            QImage rosette = iconPixmap(AppIcon::WorkspacePremium, 21, Qt::white, ratio).toImage();
            {
                QPainter tint(&rosette);
                QLinearGradient gradient(QPointF(21, 0), QPointF(0, 21));
                gradient.setColorAt(0, Theme::color(0xFF58B8FF));
                gradient.setColorAt(1, Theme::color(0xFF7B61FF));
                // SourceIn takes the gradient's colour and the rosette's alpha, so what was
                // transparent stays so.
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(QRectF(0, 0, 21, 21), gradient);
            }
            // Drawn into a box of 21 whatever the pixel ratio, centred in the slot of 22 with half
            // a pixel left on each side.
            painter.drawImage(QRectF(icon.center() - QPointF(10.5, 10.5), QSizeF(21, 21)), rosette);
        }
    });
}

// An empty label leaves the badge hidden, through the base constructor.
PostDetailTop250Badge::PostDetailTop250Badge(const Resource &post, QWidget *parent)
    : DetailPillBadge(Kind::Top250, DetailMetadata::postTop250Label(post), parent)
{
}

PostDetailAwardsBadge::PostDetailAwardsBadge(const Resource &post, QWidget *parent)
    : DetailPillBadge(Kind::Awards, DetailMetadata::postAwardsLabel(post), parent)
{
}
