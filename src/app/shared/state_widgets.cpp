#include "shared/state_widgets.h"

#include "shared/controls.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>

namespace {

const QString kLoadingText = QStringLiteral("در حال دریافت اطلاعات...");
constexpr int kInlineStackBelow = 220;

QLabel *centredText(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Centres `panel` in the widget, as small as its content.
void centre(QWidget *widget, QWidget *panel)
{
    auto *outer = new QVBoxLayout(widget);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addStretch(1);
    outer->addWidget(panel, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

GlassPanelOptions plainPanel(QMargins padding = {24, 22, 24, 22})
{
    GlassPanelOptions options;
    options.padding = padding;
    options.radius = 24;
    options.blurSigma = 0;
    return options;
}

} // namespace

PageLoadingState::PageLoadingState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page-loading-state"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new ProgressSpinner(36), 0, Qt::AlignHCenter);
    auto *text = centredText(kLoadingText);
    text->setObjectName(QStringLiteral("loading-text"));
    column->addWidget(text);
    auto *centred = new QWidget;
    centre(centred, new GlassPanel(content, plainPanel()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CinematicBackground(centred));
}

InlineLoadingState::InlineLoadingState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("inline-loading-state"));
    auto *content = new QWidget;
    m_box = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(10);
    m_spinner = new ProgressSpinner(22);
    m_text = new ElidedLabel(kLoadingText);
    m_text->setObjectName(QStringLiteral("loading-text"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GlassPanel(content, plainPanel({14, 14, 14, 14})));
    arrange(false);
}

void InlineLoadingState::arrange(bool stacked)
{
    m_stacked = stacked;
    while (m_box->count())
        delete m_box->takeAt(0);
    m_box->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_text->setMaxLines(stacked ? 2 : 1);
    if (stacked) {
        m_box->addWidget(m_spinner, 0, Qt::AlignHCenter);
        m_box->addWidget(m_text);
    } else {
        m_box->addStretch(1);
        m_box->addWidget(m_spinner, 0, Qt::AlignVCenter);
        m_box->addWidget(m_text, 0, Qt::AlignVCenter);
        m_box->addStretch(1);
    }
}

void InlineLoadingState::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool stacked = event->size().width() < kInlineStackBelow;
    if (stacked != m_stacked)
        arrange(stacked);
}

EmptyState::EmptyState(const QString &message, const QString &actionLabel, std::function<void()> onAction, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("empty-state"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new IconView(AppIcon::Movie, 40, Theme::color(Theme::kPrimary)), 0, Qt::AlignHCenter);
    auto *text = centredText(message);
    text->setObjectName(QStringLiteral("empty-message"));
    column->addWidget(text);
    if (!actionLabel.isEmpty() && onAction) {
        auto *button = new AccentButton(actionLabel, AppIcon::Login, AccentButton::Kind::Text);
        button->setObjectName(QStringLiteral("empty-action"));
        connect(button, &QAbstractButton::clicked, button, [onAction] { onAction(); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    centre(this, new GlassPanel(content, plainPanel()));
}
