/*
 * Builds the bottom sheet for the queue's settings and the time picker it opens. Data runs in a
 * circle: a tap spawns a setter on downloads(), the manager's changed signal reaches
 * SettingsContent, and that replaces its whole body with one built from the new values. Controls
 * are therefore not updated in place, and nothing in a body may be relied on after a change. The
 * schedule label and the picker read the same replaceable clock.
 */
#include "features/downloads/download_settings_sheet.h"

#include "core/async.h"
#include "core/theme.h"
#include "core/utils.h"
#include "data/download_manager.h"
#include "features/downloads/download_labels.h"
#include "features/downloads/download_widgets.h"
#include "shared/controls.h"
#include "shared/flow_layout.h"
#include "shared/layout.h"
#include "shared/overlays.h"
#include "shared/scroll_content.h"
#include "shared/time_picker.h"
#include "shared/toggle_switch.h"

#include <QFrame>

#include <algorithm>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Returns a reference to one function object made on first use, so setDownloadSettingsClock
// replaces what later calls run. Callers write `settingsClock()()`: the first pair fetches the
// clock, the second reads it. An empty function stored here would throw when read.
std::function<QDateTime()> &settingsClock()
{
    static std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    return now;
}

// The label is made without a parent; the layout it is added to gives it one. Long texts wrap to
// three lines at most before they are elided.
ElidedLabel *text(const QString &value, Theme::TextStyle style, bool muted = false, QFont::Weight weight = QFont::Normal)
{
    auto *label = new ElidedLabel(value);
    label->setTextFont(Theme::font(style, weight));
    label->setMaxLines(3);
    if (muted)
        label->setColor(Theme::color(Theme::kOnSurfaceMuted));
    return label;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,28);"));
    return line;
}

// A row of chips for `values`; the one equal to `current` is selected, a tap calls `choose`.
QWidget *chipRow(const QString &caption, const QString &key, const QList<std::pair<int, QString>> &values, int current,
                 std::function<void(int)> choose)
{
    auto *row = new QWidget;
    auto *flow = new FlowLayout(row, 8, 8);
    // The caption is an item of the flow like the chips, so it wraps together with them on a
    // narrow sheet.
    if (!caption.isEmpty())
        flow->addWidget(text(caption, Theme::TextStyle::BodyMedium));
    for (const auto &[value, label] : values) {
        auto *chip = new ChoiceChip(label);
        // The value ends the object name, as in "download-concurrency-3", which keeps each chip of
        // a row findable on its own.
        chip->setObjectName(key + QString::number(value));
        chip->setChecked(value == current);
        // The handler outlives this function, so it holds its own copies of `choose` and the
        // value. The chip is also the connection's context, so the handler goes away with it.
        QObject::connect(chip, &QAbstractButton::clicked, chip, [choose, value = value] { choose(value); });
        flow->addWidget(chip);
    }
    return row;
}

QWidget *switchRow(const QString &title, const QString &line, const QString &key, bool on, std::function<void(bool)> set)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(title, Theme::TextStyle::BodyLarge));
    texts->addWidget(text(line, Theme::TextStyle::BodySmall, true));
    layout->addLayout(texts, 1);
    auto *toggle = new ToggleSwitch;
    toggle->setObjectName(key);
    toggle->setAccessibleName(title);
    // The state is set before the signal is connected; the other way round, building a switch that
    // is on would call `set` and write the stored value back to the manager.
    toggle->setChecked(on);
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [set](bool value) { set(value); });
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

// The sheet's content, made again from downloads() on each of its notifications.
class SettingsContent : public QWidget {
public:
    explicit SettingsContent(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("download-settings-sheet"));
        // The layout has to exist before the two calls below, since both use m_layout without a
        // check.
        m_layout = new QVBoxLayout(this);
        keepRoomForTheBar();
        // The first body is built by hand below, because the signal only tells of later changes.
        // With `this` as context the connection ends when the content is destroyed.
        connect(&downloads(), &DownloadManager::changed, this, [this] { rebuild(); });
        rebuild();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // The content is created without a parent, so it can take on another direction once it is
        // placed in the sheet; the margins then have to change sides.
        if (event->type() == QEvent::LayoutDirectionChange)
            keepRoomForTheBar();
        QWidget::changeEvent(event);
    }

private:
    // The scroll bar stands at the left of a right-to-left sheet; the controls keep clear of it.
    void keepRoomForTheBar()
    {
        constexpr int kRoom = 12;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Right to left gives 12 on the left and 0 on the right; left to right swaps them.
        m_layout->setContentsMargins(rtl ? kRoom : 0, 0, rtl ? 0 : kRoom, 0);
    }

    void rebuild()
    {
        // A control whose own click led here is deleted later, once its signal has returned.
        if (m_body) {
            // Deferred deletion leaves the old body alive for a while. Hiding it and taking its
            // parent away removes it from the sheet at once, so it is not laid out beside its
            // successor. On the first call m_body is null and this is skipped.
            m_body->hide();
            m_body->setParent(nullptr);
            m_body->deleteLater();
        }
        m_body = build();
        m_layout->addWidget(m_body);
    }

    // Reads the manager once for a full set of controls and returns them without a parent;
    // rebuild() hands the result to m_layout. Click handlers call downloads() again when they run
    // and do not keep the local reference.
    QWidget *build()
    {
        DownloadManager &manager = downloads();
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);

        auto *title = new QHBoxLayout;
        title->setSpacing(10);
        title->addWidget(new DownloadGlyphView(DownloadGlyph::Tune, 24, Theme::color(Theme::kPrimary)));
        title->addWidget(text(QStringLiteral("تنظیمات پیشرفته دانلود"), Theme::TextStyle::TitleMedium, false, QFont::Bold), 1);
        auto *close = new RoundGlyphButton(DownloadGlyph::Close, QStringLiteral("بستن"), nullptr, 36);
        close->setObjectName(QStringLiteral("download-settings-close"));
        QObject::connect(close, &QAbstractButton::clicked, close, [close] { closeOverlay(close); });
        title->addWidget(close);
        column->addLayout(title);

        column->addWidget(text(QStringLiteral("تعداد دانلود هم‌زمان"), Theme::TextStyle::BodyLarge, false, QFont::Medium));
        column->addWidget(text(QStringLiteral("موارد اضافی در صف می‌مانند تا یک جای خالی شود."), Theme::TextStyle::BodySmall, true));
        QList<std::pair<int, QString>> counts;
        // Offers one to four. A stored count outside that range matches no chip, and the row then
        // shows none selected.
        for (int n = 1; n <= 4; ++n)
            counts.append({n, faDigits(n)});
        column->addWidget(chipRow({}, QStringLiteral("download-concurrency-"), counts, manager.maxConcurrentDownloads(),
                                  [](int n) { spawn(downloads().setMaxConcurrentDownloads(n)); }));

        column->addWidget(divider());
        column->addWidget(text(QStringLiteral("ترتیب پردازش صف"), Theme::TextStyle::BodyLarge, false, QFont::Medium));
        auto *order = new QWidget;
        auto *orderRow = new QHBoxLayout(order);
        orderRow->setContentsMargins(0, 0, 0, 0);
        orderRow->setSpacing(0);
        // This helper captures by reference because it is called only inside build(). The click
        // handler within it runs much later and so copies `value` alone.
        const auto orderPart = [&](DownloadQueueOrder value, const QString &label, DownloadGlyph glyph, const QString &key) {
            auto *part = new ChoiceChip(label, glyph);
            part->setObjectName(key);
            part->setChecked(manager.queueOrder() == value);
            QObject::connect(part, &QAbstractButton::clicked, part, [value] {
                // The selected part can still be clicked, as a chip only reports taps; this check
                // keeps such a tap from starting a needless write.
                if (downloads().queueOrder() != value)
                    spawn(downloads().setQueueOrder(value));
            });
            orderRow->addWidget(part, 1);
        };
        orderPart(DownloadQueueOrder::oldestFirst, QStringLiteral("قدیمی‌ترها اول"), DownloadGlyph::ArrowUpward,
                  QStringLiteral("download-order-oldest"));
        orderPart(DownloadQueueOrder::newestFirst, QStringLiteral("جدیدترها اول"), DownloadGlyph::ArrowDownward,
                  QStringLiteral("download-order-newest"));
        column->addWidget(order);

        // The switch flips by itself on a tap, unlike the chips, and is made again from the stored
        // value at the next rebuild.
        column->addWidget(switchRow(QStringLiteral("توقف صف دانلود"),
                                    QStringLiteral("دانلودهای در حال انجام تکمیل می‌شوند؛ موارد جدید منتظر می‌مانند."),
                                    QStringLiteral("download-queue-paused"), manager.queuePaused(),
                                    [](bool on) { spawn(downloads().setQueuePaused(on)); }));
        column->addWidget(switchRow(QStringLiteral("ادامه خودکار پس از باز شدن برنامه"),
                                    QStringLiteral("دانلودهای قطع‌شده دوباره در صف قرار می‌گیرند."),
                                    QStringLiteral("download-resume-on-launch"), manager.resumeOnLaunch(),
                                    [](bool on) { spawn(downloads().setResumeOnLaunch(on)); }));

        column->addWidget(divider());
        column->addWidget(text(QStringLiteral("بازیابی خطاهای موقت"), Theme::TextStyle::BodyLarge, false, QFont::Medium));
        column->addWidget(text(QStringLiteral("در خطاهای شبکه، فایل پس از یک مکث کوتاه دوباره امتحان می‌شود."),
                               Theme::TextStyle::BodySmall, true));
        // Zero is a real choice here, labelled as off, and it also removes the delay row below.
        column->addWidget(chipRow(QStringLiteral("تعداد تلاش:"), QStringLiteral("download-retry-count-"),
                                  {{0, QStringLiteral("خاموش")}, {1, faDigits(1)}, {3, faDigits(3)}, {5, faDigits(5)}},
                                  manager.autoRetryCount(), [](int n) { spawn(downloads().setAutoRetryCount(n)); }));
        // A delay means nothing without retries. The row comes and goes with the rebuild that
        // follows a changed count, so no control has to show or hide it.
        if (manager.autoRetryCount() > 0) {
            QList<std::pair<int, QString>> delays;
            for (int seconds : {10, 30, 60, 120})
                delays.append({seconds, faDigits(seconds) + QStringLiteral(" ثانیه")});
            column->addWidget(chipRow(QStringLiteral("فاصله تلاش:"), QStringLiteral("download-retry-delay-"), delays,
                                      manager.retryDelaySeconds(),
                                      [](int s) { spawn(downloads().setRetryDelaySeconds(s)); }));
        }

        column->addWidget(divider());
        auto *start = new QHBoxLayout;
        start->setSpacing(10);
        start->addWidget(new DownloadGlyphView(DownloadGlyph::Schedule, 24, Theme::color(Theme::kSecondary)));
        auto *startTexts = new QVBoxLayout;
        startTexts->setSpacing(2);
        startTexts->addWidget(text(QStringLiteral("زمان شروع صف"), Theme::TextStyle::BodyLarge));
        // Read once and used twice: for the label here and for the cancel button further down, so
        // the two agree within one body.
        const auto scheduled = manager.scheduledStart();
        auto *when = text(scheduled ? scheduledDownloadLabel(*scheduled, settingsClock()()) : QStringLiteral("زمان‌بندی نشده"),
                          Theme::TextStyle::BodySmall, true);
        when->setObjectName(QStringLiteral("download-schedule-label"));
        startTexts->addWidget(when);
        start->addLayout(startTexts, 1);
        auto *pick = new PillButton(QStringLiteral("انتخاب"), DownloadGlyph::CalendarMonth, Theme::color(Theme::kPrimary),
                                    PillButton::Kind::Tonal);
        pick->setObjectName(QStringLiteral("download-schedule-pick"));
        // The sheet's content, not the button, is the context: the picker stays open for a while,
        // and a change in the meantime may replace this body and delete the button.
        QObject::connect(pick, &QAbstractButton::clicked, this, [this] { spawn(pickDownloadStartTime(this)); });
        start->addWidget(pick);
        column->addLayout(start);

        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        auto *now = new PillButton(QStringLiteral("شروع همین حالا"), DownloadGlyph::Play, Theme::color(Theme::kPrimary),
                                   PillButton::Kind::Filled);
        now->setObjectName(QStringLiteral("download-start-now"));
        now->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QObject::connect(now, &QAbstractButton::clicked, now, [] { spawn(downloads().startQueueNow()); });
        buttons->addWidget(now, 1);
        if (scheduled) {
            auto *cancel = new RoundGlyphButton(DownloadGlyph::Close, QStringLiteral("لغو زمان‌بندی"), nullptr, 40);
            cancel->setTonal(true);
            cancel->setObjectName(QStringLiteral("download-schedule-cancel"));
            // An empty optional clears the planned start; this button is then left out of the next
            // body.
            QObject::connect(cancel, &QAbstractButton::clicked, cancel,
                             [] { spawn(downloads().scheduleQueueStart(std::nullopt)); });
            buttons->addWidget(cancel);
        }
        column->addLayout(buttons);
        return body;
    }

    QVBoxLayout *m_layout;
    QPointer<QWidget> m_body;
};

GlassPanelOptions sheetPanelOptions()
{
    GlassPanelOptions options;
    options.padding = QMargins(20, 8, 20, 18);
    options.tint = QColor(0xF2131D32);
    return options;
}

} // namespace

// Takes effect at the next reading; a sheet already open keeps its label until it is rebuilt.
void setDownloadSettingsClock(std::function<QDateTime()> now)
{
    settingsClock() = std::move(now);
}

QCoro::Task<> showDownloadManagerSettings(QWidget *context)
{
    co_await showModalBottomSheet(context, [](QWidget *parent) -> QWidget * {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        // The handle stays outside the scroll area, so it keeps its place while the settings
        // scroll; the stretch of 1 gives the area the remaining height.
        column->addWidget(new SheetDragHandle);
        column->addWidget(seeThroughScrollArea(new SettingsContent), 1);
        auto *panel = new GlassPanel(body, sheetPanelOptions(), parent);
        panel->setObjectName(QStringLiteral("download-settings-panel"));
        // The minimum leaves 40 of the parent free, up to 640: a parent 600 high gives 560, one
        // 900 high gives 640, and one below 40 gives 0. Without a parent it is 640.
        panel->setMinimumHeight(std::clamp(parent ? parent->height() - 40 : 640, 0, 640));
        return panel;
    });
}

QCoro::Task<> pickDownloadStartTime(QWidget *context)
{
    // The clock is read once, before the picker opens, so the suggested time and the resulting
    // date rest on the same moment however long the choice takes.
    const QDateTime now = settingsClock()();
    const auto scheduled = downloads().scheduledStart();
    // Starts from the planned time, or else an hour ahead: 14:20 suggests 15:20. At 23:30 it
    // suggests 00:30, which downloadStartFor places on the next day because it has passed today.
    const QTime initial = (scheduled ? scheduled->toLocalTime() : now.addSecs(3600)).time();
    // `context` is not used after this wait, so the widget may be gone by the time the picker
    // closes.
    const std::optional<QTime> chosen = co_await showTimeOfDayPicker(context, QTime(initial.hour(), initial.minute()));
    // Closing the picker without a choice leaves an existing schedule as it was.
    if (!chosen)
        co_return;
    co_await downloads().scheduleQueueStart(downloadStartFor(now, *chosen));
}
