#include "features/detail/post_info_section.h"

#include "core/theme.h"
#include "core/utils.h"
#include "features/detail/detail_metadata.h"
#include "shared/experience_scopes.h"
#include "shared/icons.h"
#include "shared/layout.h"
#include "shared/network_image.h"
#include "shared/themed_look.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

constexpr int kCardWidth = 168;
constexpr int kPicture = 160;
constexpr int kPictureRadius = 22;

QFont castFont(qreal pixels, int weight)
{
    QFont f(Theme::kFontFamily);
    f.setPixelSize(qRound(pixels));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The story: plain text, right to left, with the airy line height a long paragraph wants.
class StoryText : public QWidget {
public:
    StoryText(const QString &text, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("detail-story-text"));
        setAccessibleName(text);
        m_document.setDocumentMargin(0);
        m_document.setDefaultFont(castFont(14, 700));
        QTextOption option(Qt::AlignRight | Qt::AlignAbsolute);
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_document.setDefaultTextOption(option);
        m_document.setPlainText(text);
        QTextCursor cursor(&m_document);
        cursor.select(QTextCursor::Document);
        QTextBlockFormat block;
        block.setLineHeight(190, QTextBlockFormat::ProportionalHeight);
        block.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        cursor.mergeBlockFormat(block);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        m_document.setTextWidth(width);
        return int(std::ceil(m_document.size().height()));
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_document.setTextWidth(width());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Theme::color(0xFFCBD5E1));
        m_document.documentLayout()->draw(&painter, context);
    }

private:
    mutable QTextDocument m_document;
};

} // namespace

CastCard::CastCard(const Resource &person, bool series, QWidget *parent) : QAbstractButton(parent), m_person(person)
{
    setObjectName(QStringLiteral("detail-cast-card"));
    setCursor(Qt::PointingHandCursor);
    m_name = person.title().trimmed();
    m_role = DetailMetadata::personRole(person);
    if (const qint64 count = series ? DetailMetadata::episodeCount(person) : 0; count > 0)
        m_episodes = faDigits(count) + QStringLiteral(" قسمت");
    setAccessibleName(QStringLiteral("نمایش آثار ") + person.title());
    setToolTip(accessibleName());
    if (const QString url = DetailMetadata::personImage(person); !url.isEmpty()) {
        m_image = new AppNetworkImage(this);
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_image->setLayoutSize(kPicture, kPicture);
        m_image->setSingleDimension(true);
        m_image->setCornerRadius(kPictureRadius);
        m_image->setPlaceholderColor(Qt::transparent);
        m_image->setGeometry((kCardWidth - kPicture) / 2, 0, kPicture, kPicture);
        m_image->setUrl(url);
    }
    setFixedWidth(kCardWidth);
}

QSize CastCard::sizeHint() const
{
    return {kCardWidth, 248};
}

void CastCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::white(isDown() ? 0.10 : 0.05));
        painter.drawRoundedRect(rect(), kPictureRadius, kPictureRadius);
    }
    const QRectF picture((kCardWidth - kPicture) / 2.0, 0, kPicture, kPicture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::white(0.08));
    painter.drawRoundedRect(picture, kPictureRadius, kPictureRadius);
    if (!m_image) {
        const QRectF icon(picture.center() - QPointF(19, 19), QSizeF(38, 38));
        paintIcon(painter, AppIcon::Person, icon, Theme::color(Theme::kOnSurfaceMuted));
    }

    qreal y = kPicture + 10;
    const QRectF column(4, 0, kCardWidth - 8, 0);
    painter.setPen(Qt::white);
    painter.setFont(castFont(12, 800));
    {
        // Two lines at most, the second cut with an ellipsis.
        const QFontMetricsF metrics(painter.font());
        QTextLayout layout(m_name, painter.font());
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (int i = 0; i < 2; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(column.width());
            lines.append(m_name.mid(line.textStart(), i == 1 ? -1 : line.textLength()).trimmed());
        }
        layout.endLayout();
        for (int i = 0; i < lines.size(); ++i) {
            const QString shown = metrics.elidedText(lines[i], Qt::ElideRight, column.width());
            painter.drawText(QRectF(column.left(), y, column.width(), metrics.height()), Qt::AlignCenter, shown);
            y += metrics.height();
        }
    }
    if (!m_role.isEmpty()) {
        y += 4;
        painter.setFont(castFont(12, 400));
        painter.setPen(Theme::color(0xFF94A3B8));
        const QFontMetricsF metrics(painter.font());
        painter.drawText(QRectF(column.left(), y, column.width(), metrics.height()), Qt::AlignCenter,
                         metrics.elidedText(m_role, Qt::ElideRight, column.width()));
        y += metrics.height();
    }
    if (!m_episodes.isEmpty()) {
        y += 4;
        painter.setFont(castFont(11, 800));
        painter.setPen(Theme::color(0xFF4DA6FF));
        const QFontMetricsF metrics(painter.font());
        painter.drawText(QRectF(column.left(), y, column.width(), metrics.height()), Qt::AlignCenter, m_episodes);
    }
}

CastRail::CastRail(const QList<Resource> &people, bool series, std::function<void(const Resource &)> onTap,
                   QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("detail-cast-rail"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    const int height = series ? 248 : 220;
    setFixedHeight(height);
    horizontalScrollBar()->setFixedHeight(0);   // scrolled by wheel and drag of the bar's area only

    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(16);
    row->setDirection(QBoxLayout::RightToLeft);
    for (const Resource &person : people.mid(0, kMaxPeople)) {
        auto *card = new CastCard(person, series, strip);
        card->setFixedHeight(height);
        connect(card, &QAbstractButton::clicked, this, [onTap, person] { onTap(person); });
        row->addWidget(card);
        m_cards.append(card);
    }
    row->addStretch();
    setWidget(strip);
}

PostInfoSection::PostInfoSection(const Resource &post, QWidget *parent, DetailBrowseOpener openBrowse)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detail-info-section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_story = DetailMetadata::postStory(post);
    if (!m_story.isEmpty()) {
        auto *inside = new QWidget;
        auto *stack = new QVBoxLayout(inside);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        if (SiloScope::isActive(this) && themedLook().siloFilePlate) {
            stack->addWidget(themedLook().siloFilePlate(QStringLiteral("STORY FILE // S-0018")));
            stack->addSpacing(8);
        }
        stack->addWidget(new SectionHeader(QStringLiteral("داستان"), inside));
        stack->addSpacing(10);
        stack->addWidget(new StoryText(m_story, inside));
        GlassPanelOptions options;
        options.padding = QMargins(16, 16, 16, 16);
        options.radius = 24;
        options.blurSigma = 0;
        auto *panel = new GlassPanel(inside, options, this);
        panel->setObjectName(QStringLiteral("detail-story-panel"));
        column->addWidget(panel);
    }

    const QList<Resource> cast = post.cast();
    if (!cast.isEmpty()) {
        if (!m_story.isEmpty())
            column->addSpacing(14);
        column->addWidget(new SectionHeader(QStringLiteral("بازیگران و عوامل"), this));
        m_rail = new CastRail(cast, DetailMetadata::isSeries(post), [this, openBrowse](const Resource &person) {
            BrowseFilters filters;
            filters.cast = person;
            openBrowse(this, filters);
        }, this);
        column->addWidget(m_rail);
    }
}
