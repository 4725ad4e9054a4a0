/*
 * Builds the loading, empty and error views and the panel base that swaps them. The page-sized
 * views share the helpers for centred text, panel options and centring, while the inline one
 * rearranges itself by width. In the panel base, showLoading and showError first check what is
 * already on screen, so that a repeated state keeps its view, and then hand a new view to
 * showView, which retires the old one. The retry callback goes from the panel into the button of
 * each ErrorState it makes.
 */
#include "shared/state_widgets.h"

#include "data/api_exception.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/text_bounds.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

namespace {

// A panel's icon in the nearest theme's primary colour, read as it paints so it follows a blend.
class PrimaryIconView : public IconView {
public:
    // The colour given to the base is only a starting value; painting looks up the theme anew each
    // time.
    PrimaryIconView(AppIcon icon, int size) : IconView(icon, size, AppTheme::plain().primary) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintIcon(painter, icon(), QRectF(rect()), AppTheme::of(this).primary, layoutDirection() == Qt::RightToLeft);
    }
};

const QString kLoadingText = QStringLiteral("در حال دریافت اطلاعات...");
// In pixels: a slot 219 wide stacks, one 220 wide stays on one line.
constexpr int kInlineStackBelow = 220;

QLabel *centredText(const QString &text, const std::optional<QFont> &font = std::nullopt)
{
    auto *label = new QLabel(cutText(text, kLongestWholeText));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    if (font)
        label->setFont(*font);
    // A wrapping label asks for little width; a short text should stay on one line, measured in the
    // font it is drawn in.
    label->setMinimumWidth(std::min(lineAdvance(QFontMetrics(label->font()), text) + 8, 320));
    return label;
}

// Centres `panel` in the widget, as small as its content. Centred by stretches, not by an
// alignment: an aligned item is measured at one width and laid out at another, which cuts wrapped
// text.
void centre(QWidget *widget, QWidget *panel)
{
    auto *outer = new QVBoxLayout(widget);
    outer->setContentsMargins(16, 16, 16, 16);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(panel);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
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
    // The background takes a single content widget, so the panel is centred inside a widget of its
    // own and the background can fill the page.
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
    // With its width hint ignored the label can shrink below its text, so it doesn't hold the slot
    // wide.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GlassPanel(content, plainPanel({14, 14, 14, 14})));
    // Called outright, since resizeEvent acts only on a change and m_stacked already starts as
    // false.
    arrange(false);
}

void InlineLoadingState::arrange(bool stacked)
{
    m_stacked = stacked;
    // Deleting a layout item frees the item and not its widget, so the spinner and the text
    // survive to be added again. The stretches go with their items and don't pile up from one
    // arrangement to the next.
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
    column->addWidget(new PrimaryIconView(AppIcon::Movie, 40), 0, Qt::AlignHCenter);
    auto *text = centredText(message);
    text->setObjectName(QStringLiteral("empty-message"));
    column->addWidget(text);
    if (!actionLabel.isEmpty() && onAction) {
        auto *button = new AccentButton(actionLabel, AppIcon::Login, AccentButton::Kind::Text);
        button->setObjectName(QStringLiteral("empty-action"));
        // The connection holds its own copy of the callback and ends with the button.
        connect(button, &QAbstractButton::clicked, button, [onAction] { onAction(); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    centre(this, new GlassPanel(content, plainPanel()));
}

ErrorState::ErrorState(std::exception_ptr error, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent), m_message(messageFor(error))
{
    setObjectName(QStringLiteral("error-state"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new PrimaryIconView(AppIcon::CloudOff, 56), 0, Qt::AlignHCenter);
    auto *title = centredText(QStringLiteral("خطا در دریافت اطلاعات"), Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold));
    title->setObjectName(QStringLiteral("error-title"));
    column->addWidget(title);
    auto *message = centredText(m_message, Theme::font(Theme::TextStyle::BodySmall));
    message->setObjectName(QStringLiteral("error-message"));
    // Set on the label itself, so the message reads right to left whatever direction the
    // surroundings have.
    message->setLayoutDirection(Qt::RightToLeft);
    followThemeText(message, &AppTheme::onSurfaceMuted);
    column->addWidget(message);
    if (onRetry) {
        auto *retry = new AccentButton(QStringLiteral("تلاش دوباره"), AppIcon::Refresh, AccentButton::Kind::Filled);
        retry->setObjectName(QStringLiteral("error-retry"));
        connect(retry, &QAbstractButton::clicked, retry, [onRetry] { onRetry(); });
        column->addSpacing(4);
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    centre(this, new GlassPanel(content, plainPanel()));
}

// An exception pointer shows its type only by being thrown again. Null is tested first because
// rethrowing it is undefined; null and any other exception type both end at the generic text.
QString ErrorState::messageFor(std::exception_ptr error)
{
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const ApiException &failure) {
            return failure.message();
        } catch (...) {
        }
    }
    return QStringLiteral("خطای غیرمنتظره‌ای رخ داد. لطفاً دوباره تلاش کنید.");
}

LoadPanelBase::LoadPanelBase(std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent), m_onRetry(std::move(onRetry))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// The old view is hidden at once but deleted later, because the call may come from inside it: a
// click on its retry button can start a new load that replaces the view while the click is still
// being handled. A null view leaves the panel empty.
void LoadPanelBase::showView(QWidget *view, Showing kind)
{
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = view;
    m_showing = kind;
    if (view) {
        layout()->addWidget(view);
        view->show();
    }
}

void LoadPanelBase::showLoading(const std::function<QWidget *(QWidget *)> &factory)
{
    // A loading view already on screen stays, so its animation isn't restarted, even when another
    // factory is passed.
    if (m_showing == Showing::Loading)
        return;
    // Lets go of the exception object, which would otherwise be kept alive while no error is
    // shown.
    m_shownError = nullptr;
    // A factory is given the panel as parent; the default page gets its parent when it is added to
    // the layout.
    showView(factory ? factory(this) : new PageLoadingState, Showing::Loading);
}

void LoadPanelBase::showError(std::exception_ptr error)
{
    // Compares the exception object, not its text: a second failure with the same message builds a
    // new view, while the same failure presented twice does not.
    if (m_showing == Showing::Error && m_shownError == error)
        return;
    m_shownError = error;
    showView(new ErrorState(error, m_onRetry), Showing::Error);
}
