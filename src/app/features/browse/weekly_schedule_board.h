#pragma once
// The week's airing series in seven day columns, Saturday first, today's column marked.
#include "data/resource.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class QScrollArea;

using WeeklyClock = std::function<QDateTime()>;

// The board's seven names in its order; only Tuesday's holds a joiner.
const QStringList &weeklyScheduleDays();
// The board name a streaming-day text names, ignoring joiners, spaces and surrounding white space;
// empty when it names none.
QString normalizePersianWeekday(const QString &text);
QString todayPersianWeekday(const QDateTime &now);
// The seven days in board order, each with its titles in the order given.
QList<std::pair<QString, QList<Resource>>> weeklyScheduleGroups(const QList<Resource> &posts);

class WeeklyRatingBadge : public QWidget {
    Q_OBJECT
public:
    explicit WeeklyRatingBadge(double rating, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override { return {58, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

class WeeklyDayColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownItems = 4;
    static constexpr int kMinimumHeight = 500;
    WeeklyDayColumn(const QString &day, const QList<Resource> &posts, bool isToday, QWidget *parent = nullptr);
    QString day() const { return m_day; }
    bool isToday() const { return m_today; }
    QString countText() const;
    // "+N عنوان دیگر", or empty with four titles or fewer.
    QString moreText() const;
    int itemCount() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_day;
    int m_count;
    bool m_today;
};

class WeeklyScheduleBoard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 1180;
    static constexpr int kGap = 12;

    // `clock` tells today; the local clock without one.
    explicit WeeklyScheduleBoard(QList<Resource> posts, WeeklyClock clock = {}, QWidget *parent = nullptr);

    // The day columns' width for a day row `width` wide.
    static int columnWidthFor(int width);
    bool isWide() const;
    bool isThumbAlwaysShown() const;
    QList<WeeklyDayColumn *> dayColumns() const { return m_columns; }
    QScrollArea *dayScroll() const { return m_scroll; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    int rowWidth() const;

    QList<WeeklyDayColumn *> m_columns;
    QWidget *m_panel;
    QWidget *m_header;
    QScrollArea *m_scroll;
    QWidget *m_row;
};
