/*
 * Builds the controls of an advanced search form (titled sections, a grid of one or two columns,
 * dropdowns, a score range card and a check tile) along with the text and selection helpers behind
 * them. The dropdown, range card and check tile do not settle their own value: a user's action
 * goes out through the onChanged callback, and what is shown follows once the owner calls setValue
 * or setValues. A dropdown is built in layers: the section holds a button, the button holds an
 * inert shell that does the drawing, and a click builds a fresh menu from the options. Layout
 * follows the reading direction, except that scores and their slider stay left to right.
 */
#include "features/browse/advanced_search_controls.h"
#include "features/browse/advanced_search_functions.h"

#include "core/theme.h"
#include "core/utils.h"
#include "shared/controls.h"
#include "shared/flow_layout.h"
#include "shared/icons.h"
#include "shared/overlays.h"
#include "shared/plain_label.h"
#include "shared/range_slider.h"
#include "shared/text_bounds.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// An invisible character that Persian spelling uses inside words. People often leave it out when
// typing, so it must not decide whether two texts match.
const QChar kZeroWidthNonJoiner(0x200C);

// Both sides of a search have to pass through here; folding only one would make equal words
// differ. The text is taken by value, so the caller's string stays as it is.
QString comparable(QString text)
{
    return text.remove(kZeroWidthNonJoiner).toLower();
}

// Starts from the theme's body font to keep its family and other traits, then overrides size and
// weight. The size is in pixels, so it does not scale with the screen's point size.
QFont pixelFont(int px, QFont::Weight weight)
{
    QFont font = Theme::font(Theme::TextStyle::BodyMedium);
    font.setPixelSize(px);
    font.setWeight(weight);
    return font;
}

// Where a dropdown's menu opens, in global coordinates: under its button and lined up with it in
// reading order, above the button when the window has no room below, and never past the window.
QPoint menuPlace(const QRect &button, const QSize &menu, const QRect &window, bool rightToLeft)
{
    // QRect::right() is the last pixel inside, hence the + 1 here and below. A button from 100 to
    // 299 with a menu 260 wide gives x = 300 - 260 = 40 under right-to-left, so that the right
    // edges meet.
    int x = rightToLeft ? button.right() + 1 - menu.width() : button.left();
    int y = button.bottom() + 1;
    // Flips only when the menu overflows below and also fits above. When neither side has room it
    // stays below and the clamp pulls it up over the button.
    if (y + menu.height() > window.bottom() + 1 && button.top() - menu.height() >= window.top())
        y = button.top() - menu.height();
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp
    // requires. A menu wider than the window therefore starts at the window's left edge, and a
    // taller one at its top.
    x = std::clamp(x, window.left(), std::max(window.left(), window.right() + 1 - menu.width()));
    y = std::clamp(y, window.top(), std::max(window.top(), window.bottom() + 1 - menu.height()));
    return {x, y};
}

// Two columns from AdvancedTwoColumnGrid::kTwoColumnWidth, one below; items in reading order.
class TwoColumnLayout : public QLayout {
public:
    // arrange() places items in the bare rectangle and does not read the margins, so they are kept
    // at zero.
    explicit TwoColumnLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // A layout owns its items, and the base class does not delete those held in a subclass's list.
    // This frees the layout items, not the widgets they wrap.
    ~TwoColumnLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // value() yields null past the end, which is how Qt's own walks over a layout know where to
    // stop.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        // Ownership passes to the caller. The null for a bad index also ends the destructor's
        // loop.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run: the same pass that places the items, with nothing moved, so measured and real
    // heights cannot drift apart.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // Measured at the width the grid has; before it has one, at two cells of the widest item. The
    // height of one width is no measure for another: a single column is far taller than two.
    QSize sizeHint() const override
    {
        int width = geometry().width();
        if (width <= 0) {
            for (QLayoutItem *item : m_items)
                width = std::max(width, item->sizeHint().width());
            width = 2 * width + AdvancedTwoColumnGrid::kGap;
        }
        return {width, heightForWidth(width)};
    }
    // No height of its own: a holder asks heightForWidth for the width it gives.
    QSize minimumSize() const override
    {
        // One cell is enough as a minimum, because a narrow grid falls back to a single column.
        int width = 0;
        for (QLayoutItem *item : m_items)
            width = std::max(width, item->minimumSize().width());
        return {width, 0};
    }
    void setGeometry(const QRect &rect) override
    {
        // The base call stores the rectangle that sizeHint() later reads through geometry().
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    static int itemHeight(QLayoutItem *item, int width)
    {
        // Items whose text wraps must be asked at the cell's width, since their size hint may
        // assume another one.
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }

    // Walks the visible items row by row and returns the total height. Geometry is set only when
    // apply is true.
    int arrange(const QRect &rect, bool apply) const
    {
        const int gap = AdvancedTwoColumnGrid::kGap;
        const bool two = rect.width() >= AdvancedTwoColumnGrid::kTwoColumnWidth;
        const int columns = two ? 2 : 1;
        // Integer division: an odd leftover pixel stays unused at the trailing edge.
        const int cell = two ? (rect.width() - gap) / 2 : rect.width();
        const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
        QList<QLayoutItem *> shown;
        for (QLayoutItem *item : m_items) {
            // Hidden widgets count as empty. Leaving them out first lets later items move up
            // instead of leaving a hole in the grid.
            if (!item->isEmpty())
                shown.append(item);
        }
        int y = rect.top();
        // Counts rows by their first index, so a half-filled last row is included: three items in
        // two columns start rows at 0 and 2, and 4 ends the loop.
        for (int row = 0; row * columns < shown.size(); ++row) {
            int rowHeight = 0;
            for (int c = 0; c < columns && row * columns + c < shown.size(); ++c)
                rowHeight = std::max(rowHeight, itemHeight(shown[row * columns + c], cell));
            if (apply) {
                for (int c = 0; c < columns && row * columns + c < shown.size(); ++c) {
                    // Under right-to-left, column 0 sits at the right edge. With a width of 612, a
                    // gap of 12 and cells of 300, column 0 starts at 612 - 300 = 312 and column 1
                    // at 612 - 600 - 12 = 0.
                    const int x = rtl ? rect.right() + 1 - (c + 1) * cell - c * gap : rect.left() + c * (cell + gap);
                    QLayoutItem *item = shown[row * columns + c];
                    // Each item keeps its own height and sits at the top of the row; the tallest
                    // one only decides where the next row begins.
                    item->setGeometry(QRect(x, y, cell, itemHeight(item, cell)));
                }
            }
            y += rowHeight + gap;
        }
        // The loop adds a gap after the last row too, so one is taken off. Two rows of 60 with a
        // gap of 12 bring y to 144 and return 132.
        return shown.isEmpty() ? 0 : y - gap - rect.top();
    }

    QList<QLayoutItem *> m_items;
};

// The face of a dropdown section: a button whose menu lists the options, drawn as an inert shell.
class DropdownButton : public QAbstractButton {
public:
    // The shell passed in must be an inert one: it covers the whole button, and clicks get here
    // only because it lets mouse events through. Adding it to the layout makes this button its
    // parent.
    DropdownButton(AdvancedDropdownShell *shell, QWidget *parent) : QAbstractButton(parent), m_shell(shell)
    {
        setObjectName(QStringLiteral("advanced-dropdown-button"));
        setCursor(Qt::PointingHandCursor);
        auto *fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(shell);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return m_shell->sizeHint(); }
    QSize minimumSizeHint() const override { return m_shell->minimumSizeHint(); }

protected:
    // QAbstractButton leaves painting pure virtual, so an override is required; the shell on top
    // does the drawing.
    void paintEvent(QPaintEvent *) override {}

private:
    AdvancedDropdownShell *m_shell;
};

} // namespace

// ---- Pure pieces -----------------------------------------------------------------------------

QString advancedsearch::selectedResourceLabels(const QList<Resource> &options, const QStringList &selected)
{
    // Titles come in the order of selection, not of the options. Keys without a matching option
    // are skipped, and if no key matches at all, the number of selected keys is shown instead, so
    // a selection never looks empty.
    if (selected.isEmpty())
        return {};
    QStringList titles;
    for (const QString &key : selected) {
        for (const Resource &option : options) {
            if (filterOptionKey(option) == key) {
                titles << option.title();
                break;
            }
        }
    }
    if (!titles.isEmpty())
        return titles.join(QStringLiteral("، "));
    return faDigits(selected.size());
}

bool advancedsearch::resourceMatchesSearch(const Resource &option, const QString &query)
{
    // No query means no filtering. A query of nothing but joiners ends up the same way, since it
    // folds to an empty needle and every text contains that.
    if (query.isEmpty())
        return true;
    const QString needle = comparable(query);
    return comparable(option.title()).contains(needle) || comparable(option.slug()).contains(needle);
}

QString advancedsearch::formatScore(double value)
{
    // Doubling, rounding and halving snaps to steps of 0.5: 7.3 becomes 14.6, then 15, then 7.5,
    // while 7.2 becomes 14.4, then 14, then 7. Whole results are written without a decimal part.
    const double halves = std::round(value * 2) / 2;
    const bool whole = halves == std::floor(halves);
    return faDigits(whole ? QString::number(qint64(halves)) : QString::number(halves, 'f', 1));
}

QStringList advancedsearch::toggleItem(const QStringList &selected, const QString &key, int maxSelected)
{
    // Works on a copy, so the caller's list is unchanged and can be compared with the result.
    QStringList copy = selected;
    if (key.isEmpty())
        return copy;
    // Removal comes first so that it still works on a full list. With a limit of 3, toggling b in
    // a, b, c gives a, c, while toggling d returns the list as it was.
    if (copy.contains(key))
        copy.removeAll(key);
    else if (copy.size() < maxSelected)
        copy.append(key);
    return copy;
}

// ---- Section and grid ------------------------------------------------------------------------

AdvancedFilterSection::AdvancedFilterSection(const QString &title, const QList<QWidget *> &children,
                                             const QString &caption, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("advanced-filter-section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    m_title = plainLabel(title, Theme::font(Theme::TextStyle::TitleMedium), Qt::white, this);
    m_title->setObjectName(QStringLiteral("advanced-section-title"));
    column->addWidget(m_title);
    // The label exists only for a non-empty caption, which is why caption() checks the pointer
    // before reading it.
    if (!caption.isEmpty()) {
        column->addSpacing(4);
        m_caption = plainLabel(caption, pixelFont(12, QFont::ExtraBold), Theme::color(Theme::kOnSurfaceMuted), this);
        m_caption->setObjectName(QStringLiteral("advanced-section-caption"));
        column->addWidget(m_caption);
    }
    column->addSpacing(10);
    // A lone child goes straight into the column and can take its full width, as the dropdown
    // button does. Any other number, zero included, goes into a wrapping row.
    if (children.size() == 1) {
        column->addWidget(children.front());
    } else {
        auto *wrap = new QWidget(this);
        wrap->setObjectName(QStringLiteral("advanced-section-wrap"));
        auto *flow = new FlowLayout(wrap, 8, 8);
        for (QWidget *child : children)
            flow->addWidget(child);
        column->addWidget(wrap);
    }
}

QString AdvancedFilterSection::title() const
{
    return m_title->text();
}

QString AdvancedFilterSection::caption() const
{
    return m_caption ? m_caption->text() : QString();
}

AdvancedTwoColumnGrid::AdvancedTwoColumnGrid(const QList<QWidget *> &children, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("advanced-two-column-grid"));
    auto *layout = new TwoColumnLayout(this);
    // Adding a child to the layout also makes the grid its parent, and with that its owner.
    for (QWidget *child : children)
        layout->addWidget(child);
    // Height depends on width here: crossing kTwoColumnWidth changes the number of rows.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// ---- Dropdowns ---------------------------------------------------------------------------------

AdvancedDropdownShell::AdvancedDropdownShell(const QString &label, bool highlighted, bool expanded, bool tappable,
                                             QWidget *parent)
    : QAbstractButton(parent), m_highlighted(highlighted), m_expanded(expanded)
{
    setObjectName(QStringLiteral("advanced-dropdown-shell"));
    setText(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An inert shell passes mouse events on to the widget it lies on and stays out of the focus
    // chain, so the control is reached once and not twice.
    if (tappable) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    } else {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
}

void AdvancedDropdownShell::setLabel(const QString &label)
{
    if (label == text())
        return;
    setText(label);
    update();
}

void AdvancedDropdownShell::setHighlighted(bool highlighted)
{
    // The setters return early on an equal value, so an owner may push its whole state repeatedly
    // without causing repaints.
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void AdvancedDropdownShell::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    update();
}

QColor AdvancedDropdownShell::borderColor() const
{
    return m_highlighted ? Theme::withAlpha(Theme::color(Theme::kPrimary), 0.65) : Theme::white(0.14);
}

QSize AdvancedDropdownShell::sizeHint() const
{
    return {220, 48};
}

QSize AdvancedDropdownShell::minimumSizeHint() const
{
    return {80, 48};
}

void AdvancedDropdownShell::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AdvancedDropdownShell::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AdvancedDropdownShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path. Moving the path in by half a pixel puts the
    // line on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // An inert shell lights up with the button it is the face of.
    const auto *owner = qobject_cast<const QAbstractButton *>(parentWidget());
    const bool hot = m_hovered || isDown() || (owner && (owner->underMouse() || owner->isDown()));
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(hot ? Theme::white(0.08) : Theme::white(0.04));
    painter.drawRoundedRect(box, 14, 14);

    // The arrow leads (at the right under right-to-left) and the label follows it, one line.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF arrow(rtl ? width() - 14 - 20 : 14, (height() - 20) / 2.0, 20, 20);
    painter.save();
    if (m_expanded) {
        // Rotation turns around the origin, so the origin is moved to the arrow's centre and back.
        // The save and restore around it keep the label from being turned as well.
        painter.translate(arrow.center());
        painter.rotate(180);
        painter.translate(-arrow.center());
    }
    paintIcon(painter, AppIcon::ExpandMore, arrow, Theme::white(0.8), rtl);
    painter.restore();

    const QFont font = pixelFont(13, QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Leaves 8 pixels next to the arrow and 14 at the far edge. At a width of 220 under
    // right-to-left the arrow starts at 186 and the text spans 14 to 178; left to right it spans
    // 42 to 206. Both are 164 wide.
    const QRectF textBox = rtl ? QRectF(14, 0, arrow.left() - 8 - 14, height())
                               : QRectF(arrow.right() + 8, 0, width() - arrow.right() - 8 - 14, height());
    // Measured with the same font the painter uses; another font would cut the line at the wrong
    // place.
    const QString shown = elidedLine(QFontMetrics(font), text(), int(textBox.width()));
    // Absolute: under right-to-left a plain AlignRight would mean the left.
    QTextOption option((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(textBox, shown, option);
    // The focus is the button's whose face this is, or this one's where it is tapped itself.
    paintFocusRing(painter, owner && owner->focusPolicy() != Qt::NoFocus ? static_cast<const QWidget *>(owner) : this, box, 14);
}

// Stands for "no value" in the menu, where each action carries a plain string. No option may use
// this text as its real value, or choosing it would be reported as no value.
const QString AdvancedStaticDropdownSection::kNullMarker = QStringLiteral("__corvane_null__");

AdvancedStaticDropdownSection::AdvancedStaticDropdownSection(const QString &title, const std::optional<QString> &value,
                                                             const QString &placeholder,
                                                             QList<AdvancedDropdownOption> options, OnChanged onChanged,
                                                             QWidget *parent)
    : QWidget(parent), m_value(value), m_placeholder(placeholder), m_options(std::move(options)),
      m_onChanged(std::move(onChanged))
{
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    // shownLabel() reads m_value and m_options, which the initialiser list has already filled. The
    // highlight depends only on a value being set, so a value that matches no option shows the
    // placeholder in a highlighted shell.
    m_shell = new AdvancedDropdownShell(shownLabel(), m_value.has_value(), false, false);
    m_button = new DropdownButton(m_shell, nullptr);
    setAppTooltip(m_button, shownLabel());
    // The menu is polished before it is measured, so that its style sheet counts in the size hint.
    // All rectangles are turned into global coordinates, as menuPlace() expects, and popup()
    // returns without waiting for a choice.
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = openMenu();
        menu->ensurePolished();
        const QWidget *window = m_button->window();
        menu->popup(menuPlace(QRect(m_button->mapToGlobal(QPoint()), m_button->size()), menu->sizeHint(),
                              QRect(window->mapToGlobal(QPoint()), window->size()),
                              layoutDirection() == Qt::RightToLeft));
    });
    fill->addWidget(new AdvancedFilterSection(title, {m_button}, {}, this));
}

QString AdvancedStaticDropdownSection::shownLabel() const
{
    for (const AdvancedDropdownOption &option : m_options) {
        // Two absent values compare equal, so an option without a value provides the label for
        // "nothing chosen". The placeholder appears only when no option matches.
        if (option.value == m_value)
            return option.label;
    }
    return m_placeholder;
}

void AdvancedStaticDropdownSection::setValue(const std::optional<QString> &value)
{
    // Does not call the callback, so an owner can answer a change from here without starting a
    // loop. Label, highlight and tooltip all derive from the value and have to change together.
    if (value == m_value)
        return;
    m_value = value;
    m_shell->setLabel(shownLabel());
    m_shell->setHighlighted(m_value.has_value());
    m_button->setToolTip(shownLabel());
}

QMenu *AdvancedStaticDropdownSection::openMenu()
{
    // A menu left from an earlier click is dropped before a new one is built. Deletion is
    // deferred, because the old menu may still be handling an event.
    if (auto *old = m_button->findChild<QMenu *>(QStringLiteral("advanced-dropdown-menu")))
        old->deleteLater();
    auto *menu = new QMenu(m_button);
    menu->setObjectName(QStringLiteral("advanced-dropdown-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setLayoutDirection(layoutDirection());
    // The menu may grow wider than its button for long labels, but not narrower.
    menu->setMinimumWidth(m_button->width());
    menu->setStyleSheet(QStringLiteral("QMenu { background: #1B2740; border: 1px solid rgba(255,255,255,36); padding: 4px 0; }"
                                       "QMenu::item { min-height: 48px; padding: 0 18px; color: white; }"
                                       "QMenu::item:selected { background: rgba(77,166,255,46); }"));
    menu->setFont(pixelFont(13, QFont::Bold));
    for (const AdvancedDropdownOption &option : m_options) {
        QAction *action = menu->addAction(option.label);
        // An option with value "tv" stores "tv", and one without a value stores the marker;
        // choose() turns them back. The lambda keeps its own copy of the string, so it does not
        // depend on the loop's option.
        action->setData(option.value.value_or(kNullMarker));
        connect(action, &QAction::triggered, this, [this, data = action->data().toString()] { choose(data); });
    }
    return menu;
}

void AdvancedStaticDropdownSection::choose(const QString &menuValue)
{
    // An empty string is still a value here; only the marker means none. m_value is left alone, so
    // the face keeps its old label until setValue() is called.
    const std::optional<QString> value = menuValue == kNullMarker ? std::nullopt : std::optional(menuValue);
    if (m_onChanged)
        m_onChanged(value);
}

// ---- Range card ----------------------------------------------------------------------------------

AdvancedRangeFilterCard::AdvancedRangeFilterCard(const QString &title, ScoreRange values, double min, double max,
                                                 OnChanged onChanged, QWidget *parent)
    : QWidget(parent), m_values(values), m_min(min), m_max(max), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("advanced-range-card"));
    setFixedHeight(136);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 8);
    column->setSpacing(0);
    auto *heading = plainLabel(title, pixelFont(14, QFont::Black), Qt::white, this);
    heading->setObjectName(QStringLiteral("range-card-title"));
    heading->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    heading->setWordWrap(false);
    column->addWidget(heading);
    column->addSpacing(8);

    // Scores read left to right, and so does the slider under them: the start's text sits over
    // the start's end of the track.
    auto *numbers = new QWidget(this);
    numbers->setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(numbers);
    row->setContentsMargins(0, 0, 0, 0);
    m_start = plainLabel({}, pixelFont(14, QFont::Bold), Theme::color(Theme::kOnSurface), numbers);
    m_start->setObjectName(QStringLiteral("range-card-start"));
    m_start->setWordWrap(false);
    m_end = plainLabel({}, pixelFont(14, QFont::Bold), Theme::color(Theme::kOnSurface), numbers);
    m_end->setObjectName(QStringLiteral("range-card-end"));
    m_end->setWordWrap(false);
    row->addWidget(m_start);
    row->addStretch(1);
    row->addWidget(m_end);
    column->addWidget(numbers);

    m_slider = new RangeSlider(this);
    m_slider->setLayoutDirection(Qt::LeftToRight);
    m_slider->setFixedHeight(54);
    column->addWidget(m_slider);
    // The end is held within the current bounds and the start is passed on as the slider gave it.
    // m_values is not touched here.
    connect(m_slider, &RangeSlider::valuesChanged, this, [this](double start, double end) {
        if (m_onChanged)
            m_onChanged(ScoreRange{start, std::clamp(end, m_min, m_max)});
    });
    // Fills the two number labels, created blank above, and gives the slider its first range and
    // values.
    sync();
}

void AdvancedRangeFilterCard::setValues(ScoreRange values)
{
    if (values == m_values)
        return;
    m_values = values;
    sync();
}

void AdvancedRangeFilterCard::setBounds(double min, double max)
{
    // The stored values are kept as they are when the bounds move; sync() fits only the shown end
    // to them.
    m_min = min;
    m_max = max;
    sync();
}

QString AdvancedRangeFilterCard::startText() const
{
    return m_start->text();
}

QString AdvancedRangeFilterCard::endText() const
{
    return m_end->text();
}

void AdvancedRangeFilterCard::sync()
{
    // With bounds 0 to 10, a stored end of 12 is shown as 10, and raising the maximum to 12 later
    // brings 12 back. The inner max keeps the clamp's bounds in order if the maximum is below the
    // minimum.
    const double end = std::clamp(m_values.end, m_min, std::max(m_min, m_max));
    const QString startText = advancedsearch::formatScore(m_values.start);
    const QString endText = advancedsearch::formatScore(end);
    // Labels round to half steps, so nearby values often share a text: 7.3 and 7.4 both read 7.5.
    if (m_start->text() != startText)
        m_start->setText(startText);
    if (m_end->text() != endText)
        m_end->setText(endText);
    m_slider->setRange(m_min, m_max, kDivisions);
    // During a drag the owner usually hands back the values the slider just reported, and those
    // leave the slider undisturbed. Values that differ, such as an end the owner has limited, are
    // applied even in mid-drag.
    if (!m_slider->isDragging() || m_slider->start() != m_values.start || m_slider->end() != end)
        m_slider->setValues(m_values.start, end);
}

void AdvancedRangeFilterCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::white(0.1), 1));
    painter.setBrush(Theme::white(0.045));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// ---- Check tile ----------------------------------------------------------------------------------

AdvancedCheckTile::AdvancedCheckTile(const QString &label, bool value, OnChanged onChanged, QWidget *parent)
    : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("advanced-check-tile"));
    setFixedHeight(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 16, 0);
    row->setSpacing(10);
    m_box = new QCheckBox(this);
    m_box->setObjectName(QStringLiteral("advanced-check-box"));
    m_box->setChecked(value);
    row->addWidget(m_box);
    row->addStretch(1);
    auto *text = plainLabel(label, pixelFont(14, QFont::Bold), Qt::white, this);
    text->setObjectName(QStringLiteral("advanced-check-label"));
    text->setWordWrap(false);
    row->addWidget(text);
    // clicked comes from user action only and not from setChecked(), so correcting the box in code
    // does not report again.
    connect(m_box, &QCheckBox::clicked, this, [this](bool checked) { report(checked); });
}

void AdvancedCheckTile::setValue(bool value)
{
    // Stored before the box is touched, because painting and report() go by m_value and not by the
    // box.
    m_value = value;
    if (m_box->isChecked() != value)
        m_box->setChecked(value);
}

void AdvancedCheckTile::report(bool value)
{
    // The callback may call setValue() before it returns. If the tile is off and the box is
    // ticked, an owner that accepts sets m_value to true and the tick stays; if it does nothing,
    // m_value is still false and the tick is taken back.
    if (m_onChanged)
        m_onChanged(value);
    // The owner decides: the box shows what it was given back.
    if (m_box->isChecked() != m_value)
        m_box->setChecked(m_value);
}

void AdvancedCheckTile::mousePressEvent(QMouseEvent *event)
{
    // Remembers whether the press was with the left button; a press with another button clears the
    // mark.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void AdvancedCheckTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Counts as a click only if the press began here and the release is still inside, so dragging
    // off the tile cancels it. The request is the opposite of m_value.
    if (m_pressed && rect().contains(event->position().toPoint()))
        report(!m_value);
    m_pressed = false;
    event->accept();
}

void AdvancedCheckTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Frame and fill follow the accepted value, so a refused tick does not light up the tile.
    painter.setPen(QPen(m_value ? Theme::withAlpha(Theme::color(Theme::kPrimary), 0.55) : Theme::white(0.1), 1));
    painter.setBrush(m_value ? Theme::withAlpha(Theme::color(Theme::kPrimary), 0.12) : Theme::white(0.045));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
