#pragma once
// What a screen shows while data loads, when a load fails and when a result is empty, and the panels
// that tie a load to them.
#include "core/async.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

// Fills the page: a progress indicator and "loading" on a panel in the centre.
class PageLoadingState : public QWidget {
    Q_OBJECT
public:
    explicit PageLoadingState(QWidget *parent = nullptr);
};

// A loading panel for a slot inside a page: indicator over the text in a narrow slot (below 220
// pixels), side by side on one line from 220 pixels up.
class InlineLoadingState : public QWidget {
    Q_OBJECT
public:
    explicit InlineLoadingState(QWidget *parent = nullptr);
    bool isStacked() const { return m_stacked; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool stacked);

    bool m_stacked = false;
    QWidget *m_spinner;
    class ElidedLabel *m_text;
    class QBoxLayout *m_box;
};

// A film icon and a message; an action button only when both its label and action are given.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    explicit EmptyState(const QString &message, const QString &actionLabel = {}, std::function<void()> onAction = {},
                        QWidget *parent = nullptr);
};

// A failed load: a crossed-out cloud, a fixed title, the service's message (a generic one for any
// other failure) and, with `onRetry`, a retry button.
class ErrorState : public QWidget {
    Q_OBJECT
public:
    explicit ErrorState(std::exception_ptr error, std::function<void()> onRetry = {}, QWidget *parent = nullptr);
    QString message() const { return m_message; }
    // The text shown for a failure: an ApiException's own message, else the generic text.
    static QString messageFor(std::exception_ptr error);

private:
    QString m_message;
};

// The common part of the two panels: one view at a time, replaced as the load goes on.
class LoadPanelBase : public QWidget {
    Q_OBJECT
public:
    QWidget *currentView() const { return m_view; }

protected:
    enum class Showing { Nothing, Loading, Content, Error };
    LoadPanelBase(std::function<void()> onRetry, QWidget *parent);
    void showView(QWidget *view, Showing kind);
    void showLoading(const std::function<QWidget *(QWidget *)> &factory);
    void showError(std::exception_ptr error);
    Showing showing() const { return m_showing; }

    std::function<void()> m_onRetry;

private:
    QPointer<QWidget> m_view;
    Showing m_showing = Showing::Nothing;
    std::exception_ptr m_shownError;
};

// Follows one future: the loading page until it completes, then the builder's view of its value, or
// ErrorState when it failed.
template<typename T>
class FuturePanel : public LoadPanelBase {
public:
    using Builder = std::function<QWidget *(QWidget *parent, const T &value)>;

    FuturePanel(SharedFuture<T> future, Builder builder, std::function<void()> onRetry = {}, QWidget *parent = nullptr)
        : LoadPanelBase(std::move(onRetry), parent), m_builder(std::move(builder))
    {
        setFuture(std::move(future));
    }

    SharedFuture<T> future() const { return m_future; }

    // Another future object shows the loading page again until it completes; the same one does nothing.
    void setFuture(SharedFuture<T> future)
    {
        if (m_started && future == m_future)
            return;
        m_started = true;
        m_future = future;
        const quint64 generation = ++m_generation;
        if (!future.isDone())
            showLoading({});
        spawn(follow(QPointer<FuturePanel>(this), std::move(future), generation));
    }

private:
    static QCoro::Task<> follow(QPointer<FuturePanel> self, SharedFuture<T> future, quint64 generation)
    {
        std::exception_ptr failure;
        std::optional<T> value;
        try {
            value.emplace(co_await future);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || self->m_generation != generation)
            co_return;
        if (failure)
            self->showError(failure);
        else
            self->showView(self->m_builder(self, *value), Showing::Content);
    }

    Builder m_builder;
    SharedFuture<T> m_future;
    quint64 m_generation = 0;
    bool m_started = false;
};

// Shows a cached answer first and then the live one; a failure only when there is nothing else to
// show. A newer pair of futures wins over an older one still running, and the value of an earlier
// load stays on screen until the new load brings an answer.
template<typename T>
class CachedFuturePanel : public LoadPanelBase {
public:
    using Builder = std::function<QWidget *(QWidget *parent, const T &value)>;
    using LoadingFactory = std::function<QWidget *(QWidget *parent)>;

    CachedFuturePanel(SharedFuture<std::optional<T>> cachedFuture, SharedFuture<T> liveFuture, Builder builder,
                      std::function<void()> onRetry = {}, LoadingFactory loading = {}, QWidget *parent = nullptr)
        : LoadPanelBase(std::move(onRetry), parent), m_builder(std::move(builder)), m_loadingFactory(std::move(loading))
    {
        setFutures(std::move(cachedFuture), std::move(liveFuture));
    }

    // Starts a load when either future is another object than before (identity, not equality).
    void setFutures(SharedFuture<std::optional<T>> cachedFuture, SharedFuture<T> liveFuture)
    {
        if (m_generation > 0 && cachedFuture == m_cachedFuture && liveFuture == m_liveFuture)
            return;
        m_cachedFuture = cachedFuture;
        m_liveFuture = liveFuture;
        const int generation = ++m_generation;
        if (generation == 1)
            present();
        // A failing cached future is not the panel's to handle: it ends the load and goes to the
        // last-resort handler.
        spawn(load(QPointer<CachedFuturePanel>(this), std::move(cachedFuture), std::move(liveFuture), generation));
    }

    // A view that takes a new value in place answers true and stays, keeping what the user had on
    // it (scroll position, focus, its own state); otherwise the builder makes a new one.
    using Updater = std::function<bool(QWidget *view, const T &value)>;
    void setUpdater(Updater updater) { m_updater = std::move(updater); }

    const std::optional<T> &value() const { return m_value; }
    bool isLoading() const { return m_loading; }
    bool hasFailure() const { return bool(m_failure); }
    int generation() const { return m_generation; }

private:
    static QCoro::Task<> load(QPointer<CachedFuturePanel> self, SharedFuture<std::optional<T>> cachedFuture,
                              SharedFuture<T> liveFuture, int generation)
    {
        std::optional<T> cached = co_await cachedFuture;
        if (!self || self->m_generation != generation)
            co_return;
        if (cached) {
            self->setValue(std::move(*cached));
            self->m_loading = false;
        } else {
            self->m_failure = nullptr;
            self->m_loading = !self->m_value.has_value();
        }
        // A live answer already in replaces the cached one before anybody could see it.
        if (!liveFuture.isDone())
            self->present();

        std::exception_ptr failure;
        std::optional<T> live;
        try {
            live.emplace(co_await liveFuture);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || self->m_generation != generation)
            co_return;
        if (failure) {
            self->m_failure = failure;
        } else {
            self->setValue(std::move(*live));
            self->m_failure = nullptr;
        }
        self->m_loading = false;
        self->present();
    }

    void setValue(T value)
    {
        m_value = std::move(value);
        ++m_valueRevision;
    }

    void present()
    {
        // A value on hand is shown even over a newer failure; its view is built once.
        if (m_loading && !m_value) {
            showLoading(m_loadingFactory);
        } else if (m_value) {
            if (showing() == Showing::Content && m_shownRevision == m_valueRevision)
                return;
            const bool kept = showing() == Showing::Content && m_updater && m_updater(currentView(), *m_value);
            m_shownRevision = m_valueRevision;
            if (!kept)
                showView(m_builder(this, *m_value), Showing::Content);
        } else if (m_failure) {
            showError(m_failure);
        } else {
            showLoading(m_loadingFactory);
        }
    }

    Builder m_builder;
    Updater m_updater;
    LoadingFactory m_loadingFactory;
    SharedFuture<std::optional<T>> m_cachedFuture;
    SharedFuture<T> m_liveFuture;
    std::optional<T> m_value;
    std::exception_ptr m_failure;
    bool m_loading = true;
    int m_generation = 0;
    quint64 m_valueRevision = 0;   // one more for every value taken
    quint64 m_shownRevision = 0;   // the value revision the content view was built from
};
