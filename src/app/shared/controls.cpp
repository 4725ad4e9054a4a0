#include "shared/controls.h"

#include "shared/app_theme.h"
#include "shared/text_bounds.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QTextLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Names the resting place of the focus within the region it is a child of; found again by its name.
class RestingPlace : public QObject {
public:
    static constexpr const char *kName = "focus-resting-place";

    RestingPlace(QWidget *region, QWidget *place) : QObject(region), m_place(place) { setObjectName(QLatin1String(kName)); }
    QWidget *place() const { return m_place; }
    void setPlace(QWidget *place) { m_place = place; }

    static RestingPlace *of(const QWidget *region)
    {
        return dynamic_cast<RestingPlace *>(region->findChild<QObject *>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
    }

private:
    QPointer<QWidget> m_place;
};

// Follows every focus change of the application to tell keyboard focus from pointer focus. The reason
// of a focus change does not tell it alone: Qt moves the focus on from a control hidden or disabled
// under it with the Tab reason a Tab press gives, and the program sets focus long after the input that
// led to it. What tells is where the focus moves from, and which input the user was using.
class FocusMarks : public QObject {
public:
    // Made with a widget application (below), so it sees the first focus change, and goes with it.
    static FocusMarks &instance()
    {
        static QPointer<FocusMarks> marks;
        if (!marks)
            marks = new FocusMarks(QCoreApplication::instance());
        return *marks;
    }

    bool marked(const QWidget *widget) const
    {
        return widget->property(kProperty).toBool();
    }

    // `to` takes the focus with the mark of the control that holds it now.
    void handOver(QWidget *to)
    {
        m_handedTo = to;
        to->setFocus(Qt::OtherFocusReason);
        m_handedTo = nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            m_keyboardInUse = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            m_keyboardInUse = false;
            break;
        case QEvent::FocusOut:
            if (watched->isWidgetType()) {
                auto *widget = static_cast<QWidget *>(watched);
                const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
                m_leftMark = marked(widget);
                // Qt hides or disables a control before it moves the focus on from it, as Tab would.
                m_movedOn = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
                    (!widget->isVisible() || !widget->isEnabled());
                if (m_movedOn)
                    rest(widget);
            }
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType()) {
                auto *widget = static_cast<QWidget *>(watched);
                widget->setProperty(kProperty, markFor(widget, static_cast<QFocusEvent *>(event)->reason()));
                m_movedOn = false;
                if (widget != m_restingAt)
                    m_restedFrom = nullptr;
            }
            break;
        case QEvent::Show:
        case QEvent::EnabledChange:
            if (watched == m_restedFrom)
                comeBack();
            break;
        default:
            break;
        }
        return false;
    }

private:
    static constexpr const char *kProperty = "keyboardFocusMark";

    explicit FocusMarks(QObject *application) : QObject(application) { application->installEventFilter(this); }

    bool markFor(const QWidget *widget, Qt::FocusReason reason) const
    {
        if (widget == m_handedTo || m_movedOn)
            return m_leftMark;
        switch (reason) {
        case Qt::MouseFocusReason:
            return false;
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            return true;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            // Back with its window or from a popup: what it showed before; new in a popup: what the
            // control that opened it showed.
            return widget->property(kProperty).isValid() ? marked(widget) : m_leftMark;
        default:
            // Set by the program: marked while the keyboard is what the user is using.
            return m_keyboardInUse;
        }
    }

    // Qt has picked the next control for the focus that `from` held: the focus rests instead where the
    // page stays still (a scroll area around that control would scroll to it).
    void rest(QWidget *from)
    {
        QWidget *next = QApplication::focusWidget();
        QWidget *place = restingPlaceFor(from);
        if (!place || place == next)
            return;
        // Without the focus events: the control Qt picked hears nothing of a focus it never gets.
        place->setFocus(Qt::NoFocusReason);
        if (QApplication::focusWidget() != place)
            return;
        // The widgets around the picked control still name it as their focus, and a scroll area among
        // them scrolls to it once the move returns.
        if (next)
            next->clearFocus();
        m_handedTo = place;
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(place, &in);
        m_handedTo = nullptr;
        m_restedFrom = from;
        m_restingAt = place;
    }

    // The control the focus rested for is back: it takes the focus again if that still rests.
    void comeBack()
    {
        QWidget *control = m_restedFrom;
        if (!control->isVisible() || !control->isEnabled() || !m_restingAt || QApplication::focusWidget() != m_restingAt)
            return;
        m_restedFrom = nullptr;
        handOver(control);
    }

    static QWidget *restingPlaceFor(const QWidget *from)
    {
        const auto usable = [](QWidget *place) { return place && place->isVisible() && place->isEnabled(); };
        for (QWidget *w = from->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w); usable(area))
                return area;
            if (RestingPlace *marker = RestingPlace::of(w)) {
                QWidget *place = marker->place();
                if (usable(place) && place->focusPolicy() != Qt::NoFocus)
                    return place;
            }
        }
        return nullptr;
    }

    bool m_keyboardInUse = false;   // a key was pressed after the last pointer press
    bool m_leftMark = false;        // the mark of the control that last lost the focus
    bool m_movedOn = false;         // that control lost it by being hidden or disabled
    const QWidget *m_handedTo = nullptr;
    QPointer<QWidget> m_restedFrom; // the control hidden or disabled under the focus, while it rests
    QPointer<QWidget> m_restingAt;
};

// Every process that loads the library runs the start-up hooks, those without widgets too.
bool isWidgetApplication()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

void followFocus()
{
    if (isWidgetApplication())
        FocusMarks::instance();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(followFocus)

bool showsKeyboardFocus(const QWidget *widget)
{
    return widget->hasFocus() && FocusMarks::instance().marked(widget);
}

void setFocusRestingPlace(QWidget *region, QWidget *place)
{
    if (RestingPlace *marker = RestingPlace::of(region))
        marker->setPlace(place);
    else
        new RestingPlace(region, place);
}

void showInPlaceOf(QWidget *replacement, QWidget *replaced)
{
    const QWidget *focus = QApplication::focusWidget();
    const bool held = focus && (focus == replaced || replaced->isAncestorOf(focus));
    replacement->show();
    if (held && replacement->isVisible())
        FocusMarks::instance().handOver(replacement);
    replaced->hide();
}

bool moveFocusWithin(QWidget *scope, bool next)
{
    const auto takesTab = [scope](const QWidget *widget) {
        return scope->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled() &&
            widget->isVisibleTo(scope) && !widget->focusProxy();
    };
    QWidget *from = QApplication::focusWidget();
    if (!from || !scope->isAncestorOf(from))
        from = scope;
    // The window's focus chain is a ring: past the scope's last control it comes round to its first.
    for (QWidget *widget = from;;) {
        widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain();
        if (!widget || widget == from)
            return false;
        if (takesTab(widget)) {
            widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setFont(Theme::font(Theme::TextStyle::BodyMedium));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void ElidedLabel::setTextFont(const QFont &font)
{
    setFont(font);
    updateGeometry();
    update();
}

void ElidedLabel::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

QColor ElidedLabel::effectiveColor() const
{
    return m_color ? *m_color : palette().color(QPalette::WindowText);
}

void ElidedLabel::setMaxLines(int lines)
{
    m_maxLines = std::max(1, lines);
    setSizePolicy(QSizePolicy::Preferred, m_maxLines > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ElidedLabel::setTextDirection(std::optional<Qt::LayoutDirection> direction)
{
    m_direction = direction;
    update();
}

Qt::LayoutDirection ElidedLabel::direction() const
{
    return m_direction ? *m_direction : layoutDirection();
}

QStringList elidedTextLines(const QString &source, const QFont &font, int width, int maxLines,
                            Qt::LayoutDirection direction)
{
    const QFontMetrics metrics(font);
    if (maxLines == 1 || width <= 0)
        return {elidedLine(metrics, QString(source).replace(QLatin1Char('\n'), QLatin1Char(' ')), std::max(width, 0))};
    // Only the lines drawn are laid out: the rest of a long text is cut before the layout sees it.
    QString text = textForLines(source, width, maxLines);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));

    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            lines.append(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

bool ElidedLabel::paintWholeLine(QPainter &target)
{
    const quint64 fontKey = qHashMulti(0, m_text, qHash(font()));
    if (m_text.size() > kLongestLine || textAdvance() > width() || m_text.contains(QLatin1Char('\n')))
        return false;
    // Shaped text may reach a little past its advance: the picture has room on both sides.
    constexpr int slack = 4;
    const qreal ratio = devicePixelRatioF();
    const QSize size(m_lineAdvance + 2 * slack, height());
    const quint64 key = qHashMulti(fontKey, effectiveColor().rgba(), int(direction()), int(m_alignment & Qt::AlignVertical_Mask),
                                   size.width(), size.height(), ratio);
    if (key != m_lineKey || m_linePicture.isNull()) {
        m_lineKey = key;
        m_linePicture = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
        m_linePicture.setDevicePixelRatio(ratio);
        m_linePicture.fill(Qt::transparent);
        QPainter painter(&m_linePicture);
        painter.setPen(effectiveColor());
        painter.setFont(font());
        painter.setLayoutDirection(direction());
        const QFontMetrics metrics(font());
        int y = 0;
        if (m_alignment & Qt::AlignVCenter)
            y = (height() - metrics.height()) / 2;
        else if (m_alignment & Qt::AlignBottom)
            y = height() - metrics.height();
        QTextOption option(Qt::AlignHCenter | Qt::AlignVCenter);
        option.setTextDirection(direction());
        option.setWrapMode(QTextOption::NoWrap);
        painter.drawText(QRectF(slack, y, m_lineAdvance, metrics.height()), m_text, option);
    }
    const Qt::Alignment horizontal = QStyle::visualAlignment(direction(), m_alignment & Qt::AlignHorizontal_Mask);
    qreal x = 0;
    if (horizontal & Qt::AlignRight)
        x = width() - m_lineAdvance;
    else if (horizontal & Qt::AlignHCenter)
        x = (width() - m_lineAdvance) / 2.0;
    target.drawImage(QPointF(x - slack, 0), m_linePicture);
    return true;
}

int ElidedLabel::textAdvance() const
{
    const quint64 fontKey = qHashMulti(0, m_text, qHash(font()));
    if (fontKey != m_advanceKey || m_lineAdvance < 0) {
        m_advanceKey = fontKey;
        m_lineAdvance = lineAdvance(QFontMetrics(font()), m_text);
    }
    return m_lineAdvance;
}

QStringList ElidedLabel::linesFor(int width) const
{
    if (m_maxLines == 1)
        return elidedTextLines(m_text, font(), width, 1, direction());
    // A layout pass asks for the height at a width several times, and a resized window asks at every
    // new width: the lines are kept for the last few widths, and a text well inside the width is one
    // line without shaping it again.
    const quint64 key = qHashMulti(0, m_text, qHash(font()), m_maxLines, int(direction()));
    if (key != m_linesKey) {
        m_linesKey = key;
        m_keptLines.clear();
    }
    for (const KeptLines &kept : m_keptLines) {
        if (kept.width == width)
            return kept.lines;
    }
    constexpr int fitSlack = 4;
    QStringList lines;
    if (m_text.size() <= kLongestLine && !m_text.contains(QLatin1Char('\n')) && !m_text.contains(QChar::LineSeparator)
        && textAdvance() + fitSlack < width)
        lines = QStringList{m_text.trimmed()};
    else
        lines = elidedTextLines(m_text, font(), width, m_maxLines, direction());
    if (m_keptLines.size() >= 4)
        m_keptLines.erase(m_keptLines.begin());
    m_keptLines.push_back({width, lines});
    return lines;
}

bool ElidedLabel::isElided() const
{
    const QStringList lines = visibleLines();
    return !lines.isEmpty() && lines.last().endsWith(QChar(0x2026));
}

QStringList ElidedLabel::visibleLines() const
{
    return linesFor(width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int full = textAdvance() + 2;
    if (m_maxLines == 1)
        return {full, metrics.height()};
    const int width = std::min(full, 360);
    return {width, heightForWidth(width)};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {std::min(metrics.horizontalAdvance(QStringLiteral("...")) + 2, sizeHint().width()),
            m_maxLines == 1 ? metrics.height() : metrics.height()};
}

int ElidedLabel::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    const int lines = m_maxLines == 1 ? 1 : int(std::max<qsizetype>(1, linesFor(width).size()));
    return lines * metrics.height();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter target(this);
    const auto wholeText = [this] {
        const QStringList lines = linesFor(width());
        return lines.size() == 1 && lines.front() == m_text;
    };
    if ((m_maxLines == 1 || wholeText()) && paintWholeLine(target))
        return;
    m_paintCache.draw(target, this, qHashMulti(0, m_text, effectiveColor().rgba(), qHash(font()), int(direction()), int(m_alignment), m_maxLines), [&](QPainter &painter) {
        painter.setPen(effectiveColor());
        painter.setFont(font());
        painter.setLayoutDirection(direction());
        const QFontMetrics metrics(font());
        const QStringList lines = linesFor(width());
        const int total = int(lines.size()) * metrics.height();
        int y = 0;
        if (m_alignment & Qt::AlignVCenter)
            y = (height() - total) / 2;
        else if (m_alignment & Qt::AlignBottom)
            y = height() - total;
        Qt::Alignment horizontal = m_alignment & Qt::AlignHorizontal_Mask;
        for (const QString &line : lines) {
            QTextOption option(QStyle::visualAlignment(direction(), horizontal) | Qt::AlignVCenter);
            option.setTextDirection(direction());
            option.setWrapMode(QTextOption::NoWrap);
            painter.drawText(QRectF(0, y, width(), metrics.height()), line, option);
            y += metrics.height();
        }
    });
}

void ElidedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

IconButton::IconButton(AppIcon icon, const QString &tooltip, QWidget *parent, int diameter)
    : QAbstractButton(parent), m_icon(icon), m_diameter(diameter)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setAttribute(Qt::WA_Hover);   // repainted on hover; painted by underMouse()
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(diameter, diameter);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown() || showsKeyboardFocus(this)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::white(isDown() ? 0.16 : 0.09));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    const qreal side = m_diameter * 0.55;
    const QRectF box(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
    paintIcon(painter, m_icon, box, iconColor(), layoutDirection() == Qt::RightToLeft);
    paintFocusRing(painter, this, QRectF(rect()), std::min(width(), height()) / 2.0);
}

QColor IconButton::iconColor() const
{
    return AppTheme::of(this).icon;
}

TonalIconButton::TonalIconButton(AppIcon icon, const QString &tooltip, QWidget *parent, int diameter)
    : IconButton(icon, tooltip, parent, diameter)
{
}

QColor TonalIconButton::groundColor() const
{
    return Theme::withAlpha(AppTheme::of(this).primary, isDown() ? 0.32 : 0.2);
}

void TonalIconButton::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(groundColor());
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    IconButton::paintEvent(event);
}

namespace {
constexpr int kButtonHeight = 44;
constexpr int kButtonPadding = 20;
constexpr int kButtonIcon = 20;
constexpr int kButtonGap = 8;
} // namespace

AccentButton::AccentButton(const QString &label, std::optional<AppIcon> icon, Kind kind, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_kind(kind)
{
    setAttribute(Qt::WA_Hover);
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AccentButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy && !m_spin) {
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(1.0);
        m_spin->setDuration(1000);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    if (busy)
        m_spin->start();
    else if (m_spin)
        m_spin->stop();
    updateGeometry();
    update();
}

QSize AccentButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = 2 * kButtonPadding + lineAdvance(metrics, text());
    if (hasIconSlot())
        width += kButtonIcon + kButtonGap;
    return {width, kButtonHeight};
}

QSize AccentButton::minimumSizeHint() const
{
    return {kButtonHeight * 2, kButtonHeight};
}

AppTheme::ButtonStyle AccentButton::style() const
{
    const AppTheme theme = AppTheme::of(this);
    if (m_kind == Kind::Filled)
        return theme.filledButton();
    AppTheme::ButtonStyle outlined = theme.outlinedButton();
    // The application's own outlined style is text alone; a button asked for as outlined (the
    // secondary action beside a filled one) keeps an edge in the accent there.
    if (m_kind == Kind::Outlined && (outlined.shape.outlineWidth <= 0 || outlined.outline.alpha() == 0)) {
        outlined.outline = Theme::withAlpha(theme.primary, 0.6);
        outlined.shape.outlineWidth = 1;
    }
    return outlined;
}

void AccentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Read as it paints, so the button follows an experience's blend.
    const AppTheme::ButtonStyle look = style();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = look.shape.radiusFor(box.height());
    painter.setPen(Qt::NoPen);
    if (m_kind == Kind::Filled) {
        QLinearGradient fill(box.topRight(), box.bottomLeft());
        fill.setColorAt(0, look.fill);
        fill.setColorAt(1, look.fillEnd);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
        if (underMouse() || isDown()) {
            painter.setBrush(Theme::white(isDown() ? 0.18 : 0.1));
            painter.drawRoundedRect(box, radius, radius);
        }
    } else if (underMouse() || isDown()) {
        painter.setBrush(Theme::withAlpha(look.foreground, isDown() ? 0.2 : 0.12));
        painter.drawRoundedRect(box, radius, radius);
    }
    if (look.shape.outlineWidth > 0 && look.outline.alpha() > 0) {
        const qreal inset = look.shape.outlineWidth / 2 - 0.5;
        const QRectF edge = box.adjusted(inset, inset, -inset, -inset);
        const qreal edgeRadius = std::max<qreal>(0, radius - inset);
        painter.setPen(QPen(look.outline, look.shape.outlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(edge, edgeRadius, edgeRadius);
    }
    const QColor foreground = look.foreground;
    paintFocusRing(painter, this, box, radius);

    const QFontMetrics metrics(font());
    const int advance = lineAdvance(metrics, text());
    const int textWidth = std::min(advance,
                                   width() - 2 * kButtonPadding - (hasIconSlot() ? kButtonIcon + kButtonGap : 0));
    const int content = textWidth + (hasIconSlot() ? kButtonIcon + kButtonGap : 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The icon leads in reading order.
    qreal x = (width() - content) / 2.0;
    QRectF iconBox, textBox;
    if (hasIconSlot()) {
        iconBox = QRectF(rtl ? x + textWidth + kButtonGap : x, (height() - kButtonIcon) / 2.0, kButtonIcon, kButtonIcon);
        textBox = QRectF(rtl ? x : x + kButtonIcon + kButtonGap, 0, textWidth, height());
        if (m_busy) {
            const qreal t = m_spin->currentValue().toReal();
            const QRectF ring = iconBox.adjusted(2.5, 2.5, -2.5, -2.5);
            painter.save();
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(foreground, 2.2, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(ring, int(-t * 360 * 16), 270 * 16);
            painter.restore();
        } else {
            paintIcon(painter, *m_icon, iconBox, foreground, rtl);
        }
    } else {
        textBox = QRectF(x, 0, textWidth, height());
    }
    painter.setPen(foreground);
    painter.setFont(font());
    // elidedText measures shaped Persian text a little wider than horizontalAdvance does, so a label
    // given exactly its own width would lose its last letters.
    const bool fits = textWidth >= advance && text().size() <= kLongestLine;
    painter.drawText(fits ? textBox.adjusted(-4, 0, 4, 0) : textBox, Qt::AlignCenter,
                     fits ? text() : elidedLine(metrics, text(), textWidth));
}

Divider::Divider(std::optional<QColor> color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor Divider::color() const
{
    return m_color.value_or(AppTheme::of(this).divider);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), color());
}

void followTheme(QWidget *widget, std::function<void(const AppTheme &theme)> apply)
{
    const auto follow = [widget, apply = std::move(apply)] { apply(AppTheme::of(widget)); };
    new AppThemeWatcher(widget, follow);
    follow();
}

void followThemeText(QWidget *widget, QColor AppTheme::*role)
{
    followTheme(widget, [widget, role](const AppTheme &theme) {
        QPalette palette = widget->palette();
        if (palette.color(QPalette::WindowText) == theme.*role)
            return;
        palette.setColor(QPalette::WindowText, theme.*role);
        widget->setPalette(palette);
    });
}

QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

QLinearGradient filledButtonGradient(const QRectF &box)
{
    return Theme::accentGradient(box.topRight(), box.bottomLeft());
}

void paintFocusRing(QPainter &painter, const QWidget *owner, const QRectF &box, qreal radius)
{
    if (!showsKeyboardFocus(owner))
        return;
    // A light line with a dark one inside it: one of the two stands out on any fill, a white button
    // or a pale theme as well as the dark page.
    const QRectF light = box.adjusted(1, 1, -1, -1);
    const QRectF dark = box.adjusted(2.75, 2.75, -2.75, -2.75);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::white(0.92), 2));
    painter.drawRoundedRect(light, std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
    painter.setPen(QPen(QColor(0x0B, 0x12, 0x20, 0xC8), 1.5));
    painter.drawRoundedRect(dark, std::max<qreal>(0, radius - 2.75), std::max<qreal>(0, radius - 2.75));
    painter.restore();
}

namespace {

// Enter presses the focused button as Space does: Qt's buttons take Space alone. Each Enter press,
// repeat and release reaches the button as the Space one, so every kind of button (a busy guard, a
// card that acts on each repeat, a check box's toggle) answers both keys alike. Enter in a text
// field, and Enter that an application-wide handler took before, are left alone.
class EnterPressesButtons : public QObject {
public:
    explicit EnterPressesButtons(QObject *parent) : QObject(parent) { parent->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button)
            return false;
        // Passed on from a focused control inside the button: that control's key, not the button's.
        const QWidget *focus = QApplication::focusWidget();
        if (focus && focus != button && button->isAncestorOf(focus))
            return false;
        QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat(), key->count());
        // Straight to the button: the application-wide handlers had their look at this key already.
        static_cast<QObject *>(button)->event(&space);
        // What the button leaves goes on to its parents as Enter, as Space would.
        key->setAccepted(space.isAccepted());
        return true;
    }
};

void pressButtonsWithEnter()
{
    if (isWidgetApplication())
        new EnterPressesButtons(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(pressButtonsWithEnter)

ProgressSpinner::ProgressSpinner(int diameter, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_spin(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(1400);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(2.5, m_diameter / 10.0);
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    painter.setPen(QPen(Theme::white(0.08), stroke));
    painter.drawEllipse(box);
    const double t = m_spin->currentValue().toDouble();
    const int start = int(-t * 360 * 16 * 2);
    const int span = int((90 + 180 * (0.5 - 0.5 * std::cos(t * 2 * M_PI))) * 16);
    painter.setPen(QPen(AppTheme::of(this).primary, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(box, start, span);
}

void ProgressSpinner::showEvent(QShowEvent *event)
{
    m_spin->start();
    QWidget::showEvent(event);
}

void ProgressSpinner::hideEvent(QHideEvent *event)
{
    m_spin->stop();
    QWidget::hideEvent(event);
}
