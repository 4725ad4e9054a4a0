#pragma once
// The notification bell of the top bars: how many followed titles have new episodes, as a red
// badge. Internal to the library; the top bars place it under a layer that takes the clicks.
#include "core/async.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class IconButton;

class HeaderNotificationButton : public QWidget {
    Q_OBJECT
public:
    explicit HeaderNotificationButton(QWidget *parent = nullptr);

    int count() const { return m_count; }
    // The badge's text ("" while the count is 0): the count in Persian digits, "+۹۹" from 100 up.
    QString badgeText() const;
    static QString badgeTextFor(int count);
    IconButton *button() const { return m_button; }
    // The badge's rectangle in this widget's coordinates (empty without a badge).
    QRectF badgeRect() const;

    QSize sizeHint() const override;

    // Starts a count load unless one is running; completes with the running load.
    QCoro::Task<> refreshCount();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    static QCoro::Task<> loadCount(QPointer<HeaderNotificationButton> self);
    void checkToken();
    void setCount(int count);

    IconButton *m_button;
    int m_count = 0;
    // The token held when the last load started; unset until the first load.
    std::optional<std::optional<QString>> m_countToken;
    std::optional<SharedFuture<void>> m_loading;
    bool m_checkQueued = false;
};
