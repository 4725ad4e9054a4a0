/*
 * Shows a multi-select as a dropdown head that opens an inline panel with a search field and check
 * rows. The section passes each list of options it gets to one lasting picker. A click on a row
 * computes the next selection and reports it through onChanged; the tick changes once the owner
 * hands that selection back through setSelected. Typing resets the search state, waits for a pause
 * and then starts a coroutine, whose answer counts only if no later edit has raised the
 * generation. Changes of state end in refresh, which brings head, panel and rows in line with the
 * fields.
 */
#include "features/browse/advanced_search_picker.h"
#include "features/browse/advanced_search_picker_p.h"

#include "core/theme.h"
#include "core/utils.h"
#include "features/browse/advanced_search_controls.h"
#include "features/browse/advanced_search_functions.h"
#include "features/browse/advanced_search_state.h"
#include "shared/controls.h"
#include "shared/icons.h"
#include "shared/plain_label.h"
#include "shared/scroll_content.h"
#include "shared/state_widgets.h"
#include "shared/text_bounds.h"
#include "shared/text_direction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const char kLoadingLabel[] = "در حال دریافت...";
const char kChooseLabel[] = "انتخاب کنید";
const char kSearchFailed[] = "دریافت نتایج جست‌وجو ناموفق بود.";
const char kClearSearch[] = "پاک کردن جست‌وجو";

// The search field on a rounded box of its own painting: a style sheet would be re-applied to the
// field on every keystroke's paint.
class SearchFieldBox : public QWidget {
public:
    explicit SearchFieldBox(QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 2, 8, 2);
        m_field = new QLineEdit(this);
        m_field->setFrame(false);
        m_field->setLayoutDirection(Qt::RightToLeft);
        m_field->setFont(Theme::font(Theme::TextStyle::BodyMedium));
        // A transparent base lets the fill painted by the box show through the field.
        QPalette palette = m_field->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::PlaceholderText, Theme::color(Theme::kOnSurfaceMuted));
        m_field->setPalette(palette);
        // The border depends on the field's focus, and focus events go to the field rather than to
        // the box, so the box has to watch for them.
        m_field->installEventFilter(this);
        row->addWidget(m_field);
        setFixedHeight(44);
    }
    QLineEdit *field() const { return m_field; }

protected:
    // The filter sees the event before the field does, but update() merely schedules a paint, so
    // paintEvent reads hasFocus() after the change. The base call returns false, which leaves the
    // event to the field as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor border = m_field->hasFocus() ? Theme::withAlpha(Theme::color(Theme::kPrimary), 0.65) : Theme::white(0.14);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Theme::white(0.05));
        // The half-pixel inset keeps the 1-wide pen inside the widget: at a height of 44 the path
        // runs from 0.5 to 43.5 and the stroke covers 0 to 44.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QLineEdit *m_field;
};

QLabel *greyNote(QWidget *parent, const QString &text = {})
{
    QFont font = Theme::font(Theme::TextStyle::BodySmall);
    auto *label = plainLabel(text, font, Theme::color(Theme::kOnSurfaceMuted), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(0, 14, 0, 14);
    return label;
}
} // namespace

// A dense row with a check box and a title; its state is set by the picker on every refresh.
class InlineSearchableMultiResourcePicker::CheckRow : public QAbstractButton {
public:
    explicit CheckRow(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("picker-row"));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, 40}; }
    std::function<void()> onToggle;
    // Rows are reused for other options, so refreshRows overwrites this on each pass.
    Resource option;

protected:
    // QAbstractButton calls this on a click, and its default flips the check state at once.
    // Without the override a row could show a tick that the selection does not hold, for instance
    // when the owner turns the change down.
    void nextCheckState() override
    {
        // The owner sets the state; a click only reports.
        if (onToggle)
            onToggle();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool enabled = isEnabled();
        if (underMouse() && enabled)
            painter.fillRect(rect(), Theme::white(0.05));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The box sits 12 from the leading edge: in a row 300 wide and 40 high it starts at x =
        // 270 right to left or x = 12 left to right, and at y = 11.
        const QRectF box(rtl ? width() - 12 - 18 : 12, (height() - 18) / 2.0, 18, 18);
        const QColor accent = Theme::color(Theme::kPrimary);
        painter.setPen(QPen(isChecked() ? accent : Theme::white(enabled ? 0.55 : 0.22), 2));
        painter.setBrush(isChecked() ? (enabled ? accent : Theme::withAlpha(accent, 0.4)) : QColor(Qt::transparent));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
        if (isChecked()) {
            painter.setPen(QPen(Theme::color(Theme::kBackground), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The tick's corners are offsets from the box, so its shape is not mirrored in a
            // right-to-left layout.
            const QPointF a(box.left() + 4.5, box.center().y());
            const QPointF b(box.left() + 7.8, box.bottom() - 5);
            const QPointF c(box.right() - 4, box.top() + 5);
            painter.drawPolyline(QList<QPointF>{a, b, c});
        }
        QFont font = Theme::font(Theme::TextStyle::BodyMedium);
        painter.setFont(font);
        painter.setPen(enabled ? Theme::color(Theme::kOnSurface) : Theme::white(0.35));
        // The text gets what the box leaves, with a gap of 12 on both sides. At a width of 300
        // that is 246 in either direction: from 12 to 258 right to left, from 42 to 288 left to
        // right.
        const QRectF textBox = rtl ? QRectF(12, 0, box.left() - 12 - 12, height())
                                   : QRectF(box.right() + 12, 0, width() - box.right() - 24, height());
        const QString shown = elidedLine(QFontMetrics(font), text(), int(textBox.width()));
        // Without AlignAbsolute Qt swaps left and right for right-to-left text, and the title
        // would move to the end away from the box.
        QTextOption textOption((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
        textOption.setTextDirection(layoutDirection());
        textOption.setWrapMode(QTextOption::NoWrap);
        painter.drawText(textBox, shown, textOption);
        paintFocusRing(painter, this, QRectF(rect()), 8);
    }
};

// Builds the head, the panel and the fixed rows once and leaves changing texts and states to the
// closing refresh(), which therefore has to come after the last widget is made.
InlineSearchableMultiResourcePicker::InlineSearchableMultiResourcePicker(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("inline-searchable-picker"));
    m_debounce.setObjectName(QStringLiteral("picker-search-debounce"));
    m_debounce.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the pause is a promise to the service.
    m_debounce.setTimerType(Qt::PreciseTimer);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_head = new AdvancedDropdownShell({}, false, false, true, this);
    m_head->setObjectName(QStringLiteral("picker-head"));
    connect(m_head, &QAbstractButton::clicked, this, [this] { toggleExpanded(); });
    column->addWidget(m_head);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("picker-panel"));
    m_panel->setFixedHeight(kPanelHeight);
    auto *panelColumn = new QVBoxLayout(m_panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(6);

    auto *fieldBox = new SearchFieldBox(m_panel);
    m_field = fieldBox->field();
    m_field->setObjectName(QStringLiteral("country-picker-search"));
    m_field->setPlaceholderText(m_inputs.searchHint);
    followTextDirection(m_field);
    m_field->addAction(makeIcon(AppIcon::Search, Theme::white(0.7), 20), QLineEdit::LeadingPosition);
    m_clear = m_field->addAction(makeIcon(AppIcon::Close, Theme::white(0.7), 20), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("picker-search-clear"));
    m_clear->setToolTip(QString::fromUtf8(kClearSearch));
    m_clear->setVisible(false);
    // clear() does not emit textEdited, which reports edits by the user, so the search state has
    // to be reset by hand.
    connect(m_clear, &QAction::triggered, this, [this] {
        m_field->clear();
        searchChanged({});
    });
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { searchChanged(text); });
    panelColumn->addWidget(fieldBox);

    m_list = new QScrollArea(m_panel);
    m_list->setObjectName(QStringLiteral("picker-list"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rowsHolder = new QWidget;
    m_rows = new QVBoxLayout(rowsHolder);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_allRow = new CheckRow(rowsHolder);
    m_allRow->setObjectName(QStringLiteral("picker-all-row"));
    m_allRow->setText(m_inputs.allLabel);
    // An empty selection is how this choice is stored: the row reports an empty list, and
    // refreshRows ticks it when nothing is selected.
    m_allRow->onToggle = [this] {
        if (m_inputs.onChanged)
            m_inputs.onChanged({});
    };
    m_rows->addWidget(m_allRow);
    m_spinner = new ProgressSpinner(28, rowsHolder);
    m_spinner->setObjectName(QStringLiteral("picker-progress"));
    m_rows->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_error = greyNote(rowsHolder, QString::fromUtf8(kSearchFailed));
    m_error->setObjectName(QStringLiteral("picker-search-error"));
    m_rows->addWidget(m_error);
    m_empty = greyNote(rowsHolder, m_inputs.emptyText);
    m_empty->setObjectName(QStringLiteral("picker-empty"));
    m_rows->addWidget(m_empty);
    // The stretch has to stay the last item of the layout, because refreshRows inserts new rows
    // just before the last item.
    m_rows->addStretch(1);
    // The rows lie on the sheet's own surface.
    setSeeThroughContent(m_list, rowsHolder);
    panelColumn->addWidget(m_list, 1);
    column->addWidget(m_panel);
    m_panel->setVisible(false);

    // Generation and query are read when the timer fires. searchChanged stops the timer before it
    // alters them, so they belong to the latest edit.
    connect(&m_debounce, &QTimer::timeout, this, [this] { startSearch(m_generation, m_query); });
    refresh();
}

// Stops a search still waiting for its pause. One already sent is not cancelled here; runSearch
// finds its QPointer null and drops the answer.
InlineSearchableMultiResourcePicker::~InlineSearchableMultiResourcePicker()
{
    m_debounce.stop();
}

// Leaves the query, the results and the open state alone. While a query is set the rows come from
// m_results, so a new list then affects the head's titles but not the rows.
void InlineSearchableMultiResourcePicker::setOptions(const OptionList &options)
{
    m_inputs.options = options;
    refresh();
}

// The fallback is compared too, because a new list can change that text while the selection stays
// the same. onChanged is not called, so an owner can answer that callback with this method without
// starting a loop.
void InlineSearchableMultiResourcePicker::setSelected(const QStringList &selected, const QString &fallbackLabel)
{
    if (selected == m_inputs.selected && fallbackLabel == m_inputs.fallbackLabel)
        return;
    m_inputs.selected = selected;
    m_inputs.fallbackLabel = fallbackLabel;
    refresh();
}

QString InlineSearchableMultiResourcePicker::headLabel() const
{
    if (m_inputs.selected.isEmpty())
        return m_inputs.fallbackLabel;
    // Options and current results are searched together, so a choice found through the search has
    // its title here while those results are held.
    const QString labels = advancedsearch::selectedResourceLabels(m_inputs.options + m_results, m_inputs.selected);
    return labels.isEmpty() ? m_inputs.fallbackLabel : labels;
}

// With a query set, the rows come from the search results, which are matched against the query
// once more. The cap counts matches: of 250 matching options the first 100 are returned, and
// options that do not match take up no place.
OptionList InlineSearchableMultiResourcePicker::visibleItems() const
{
    const OptionList &source = m_query.isEmpty() ? m_inputs.options : m_results;
    OptionList items;
    for (const Resource &option : source) {
        if (items.size() >= kMaxRows)
            break;
        if (advancedsearch::resourceMatchesSearch(option, m_query))
            items.append(option);
    }
    return items;
}

int InlineSearchableMultiResourcePicker::builtRowCount() const
{
    return int(m_itemRows.size());
}

void InlineSearchableMultiResourcePicker::toggleExpanded()
{
    // Closing drops a focus held by the head, the field or a row before the panel is hidden, so
    // typing does not go on into a field nobody sees.
    if (m_expanded) {
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
    }
    // Query, results and a running search are left as they are, so reopening shows the same
    // search.
    m_expanded = !m_expanded;
    refresh();
}

// Discards what is known of the former query before the refresh, so old results are not shown
// under new text. Text made of spaces trims to an empty query, which brings the options back and
// starts no search.
void InlineSearchableMultiResourcePicker::searchChanged(const QString &text)
{
    const QString trimmed = text.trimmed();
    m_debounce.stop();
    // Marks answers still on their way as outdated. If a request went out with generation 1 and
    // another letter makes it 2, runSearch ignores the late answer to 1.
    ++m_generation;
    m_query = trimmed;
    m_searchError = nullptr;
    m_results.clear();
    // Set at the edit rather than at the request, so the spinner covers the pause as well and the
    // empty note does not flash up in between.
    m_searching = !trimmed.isEmpty();
    refresh();
    // Each edit begins the pause anew: with 350 ms and letters typed at 0 and 200 ms, a single
    // search starts at about 550 ms.
    if (!trimmed.isEmpty())
        m_debounce.start(m_inputs.timings.searchDebounce);
}

void InlineSearchableMultiResourcePicker::startSearch(quint64 generation, QString query)
{
    // With no search function given, the wait ends here and m_results stays empty.
    if (!m_inputs.remoteSearch) {
        m_searching = false;
        refresh();
        return;
    }
    spawn(runSearch(QPointer(this), m_inputs.remoteSearch, std::move(query), generation));
}

// Static and with arguments by value, because the picker may be deleted while the task is
// suspended. The copies live in the coroutine's frame, and the QPointer tells whether there is
// still a picker to update.
QCoro::Task<> InlineSearchableMultiResourcePicker::runSearch(QPointer<InlineSearchableMultiResourcePicker> self,
                                                             OptionSearch search, QString query, quint64 generation)
{
    OptionList answer;
    std::exception_ptr failure;
    // Covers both a throw from the call itself and one that surfaces while its task is awaited, so
    // either ends as a failure shown in the panel.
    try {
        auto pending = search(query);
        answer = co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }
    // Has to come before any other use of self. An outdated answer or failure leaves m_searching
    // alone, since that flag now belongs to the newer query.
    if (!self || self->m_generation != generation)
        co_return;
    // searchChanged has already emptied both fields for this generation, so setting one leaves the
    // other clear.
    if (failure)
        self->m_searchError = failure;
    else
        self->m_results = std::move(answer);
    self->m_searching = false;
    self->refresh();
}

void InlineSearchableMultiResourcePicker::toggle(const Resource &option)
{
    // The next selection is computed before the callback runs: the callback may lead to a refresh
    // that overwrites the row's option, which is what this reference points to.
    const QStringList next = advancedsearch::toggleItem(m_inputs.selected, filterOptionKey(option), m_inputs.maxSelected);
    if (m_inputs.onChanged)
        m_inputs.onChanged(next);
}

void InlineSearchableMultiResourcePicker::refresh()
{
    m_head->setLabel(headLabel());
    m_head->setHighlighted(!m_inputs.selected.isEmpty());
    m_head->setExpanded(m_expanded);
    // isVisibleTo(this) tells whether the panel would show if the picker did. isVisible() would be
    // false whenever the picker itself is off screen, even with the panel open.
    if (m_panel->isVisibleTo(this) != m_expanded)
        m_panel->setVisible(m_expanded);
    m_clear->setVisible(!m_query.isEmpty());
    refreshRows();
}

void InlineSearchableMultiResourcePicker::refreshRows()
{
    const OptionList items = visibleItems();
    m_allRow->setVisible(m_query.isEmpty());
    m_allRow->setChecked(m_inputs.selected.isEmpty());
    // At most one of the three shows: a running search hides both notes, and a failure hides the
    // empty note.
    m_spinner->setVisible(m_searching);
    m_error->setVisible(!m_searching && m_searchError);
    m_empty->setVisible(!m_searching && !m_searchError && items.isEmpty());

    // At the limit unticked rows are disabled while ticked ones stay enabled, so that a place can
    // be freed: with maxSelected 3 and three chosen, those three can still be clicked.
    const bool roomLeft = m_inputs.selected.size() < m_inputs.maxSelected;
    // Rows are kept and reused: a keystroke changes texts and states, and builds only what it lacks.
    while (m_itemRows.size() < items.size()) {
        auto *row = new CheckRow(m_list->widget());
        // The index is that of the stretch. With the four fixed widgets and the stretch in the
        // layout, count() is 5 and the first row goes in at 4.
        m_rows->insertWidget(m_rows->count() - 1, row);
        // The option is read at the click, not captured here, so a reused row toggles the one it
        // shows now.
        row->onToggle = [this, row] { toggle(row->option); };
        m_itemRows.append(row);
    }
    for (int i = 0; i < m_itemRows.size(); ++i) {
        CheckRow *row = m_itemRows[i];
        // Surplus rows are hidden, not deleted: if 100 rows exist and a search gives 3 items, rows
        // 3 to 99 wait here for reuse.
        if (i >= items.size()) {
            if (!row->isHidden())
                row->hide();
            continue;
        }
        const Resource &option = items[i];
        const QString key = filterOptionKey(option);
        const bool ticked = !key.isEmpty() && m_inputs.selected.contains(key);
        row->option = option;
        if (row->text() != option.title())
            row->setText(option.title());
        row->setChecked(ticked);
        // An option without a slug or id cannot be named in a filter, so it cannot be chosen.
        row->setEnabled(!key.isEmpty() && (roomLeft || ticked));
        row->update();
        if (row->isHidden())
            row->show();
    }
}

// ---- Section ---------------------------------------------------------------------------------

MultiFutureOptionSection::MultiFutureOptionSection(MultiOptionSectionInputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("multi-option-section"));
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    // An invalid future means nothing is cached. A ready one holding no list takes its place, so
    // the panel is given a valid future in either case.
    auto cached = m_inputs.cachedOptions.isValid() ? m_inputs.cachedOptions
                                                   : SharedFuture<std::optional<OptionList>>::ready(std::nullopt);
    const QString title = m_inputs.title;
    m_panel = new CachedFuturePanel<OptionList>(
        cached, m_inputs.liveOptions, [this](QWidget *parent, const OptionList &options) { return build(parent, options); },
        {},
        [title](QWidget *) -> QWidget * {
            // Stands in while options load: the same title over a shell that cannot be tapped.
            auto *shell = new AdvancedDropdownShell(QString::fromUtf8(kLoadingLabel), false, false, false);
            return new AdvancedFilterSection(title, {shell});
        },
        this);
    fill->addWidget(m_panel);
}

MultiFutureOptionSection::~MultiFutureOptionSection() = default;

InlineSearchableMultiResourcePicker *MultiFutureOptionSection::picker() const
{
    return m_picker.data();
}

// Reads m_options, so build stores the new list before calling this. Without a selection it gives
// the prompt to choose.
QString MultiFutureOptionSection::fallbackLabel() const
{
    const QString labels = advancedsearch::selectedResourceLabels(m_options, m_inputs.selected);
    return labels.isEmpty() ? QString::fromUtf8(kChooseLabel) : labels;
}

QWidget *MultiFutureOptionSection::build(QWidget *, const OptionList &options)
{
    m_options = options;
    // The picker is one and the same across the cached and the live list, so a search under way
    // and an open list survive the second answer.
    if (!m_picker) {
        InlineSearchableMultiResourcePicker::Inputs inputs;
        inputs.options = options;
        inputs.selected = m_inputs.selected;
        inputs.allLabel = m_inputs.allLabel;
        inputs.maxSelected = m_inputs.maxSelected;
        inputs.searchHint = m_inputs.searchHint;
        inputs.emptyText = m_inputs.emptyText;
        inputs.fallbackLabel = fallbackLabel();
        inputs.onChanged = m_inputs.onChanged;
        inputs.remoteSearch = m_inputs.remoteSearch;
        inputs.timings = m_inputs.timings;
        m_picker = new InlineSearchableMultiResourcePicker(std::move(inputs));
    } else {
        // The fallback is worked out again from the new list, so setSelected can refresh the head
        // even if the selection is unchanged.
        m_picker->setOptions(options);
        m_picker->setSelected(m_inputs.selected, fallbackLabel());
    }
    // With showLimit set and maxSelected at 5 the caption says "at most 5 items", the number in
    // Persian digits.
    const QString caption = m_inputs.showLimit
        ? QStringLiteral("حداکثر ") + faDigits(m_inputs.maxSelected) + QStringLiteral(" مورد")
        : QString();
    return new AdvancedFilterSection(m_inputs.title, {m_picker.data()}, caption);
}

void MultiFutureOptionSection::setSelected(const QStringList &selected)
{
    if (selected == m_inputs.selected)
        return;
    // Stored even before there is a picker; build then passes it on when the first list arrives.
    m_inputs.selected = selected;
    if (m_picker)
        m_picker->setSelected(selected, fallbackLabel());
}
