#pragma once
// The hero's row of actions: follow, mark and add to a list, then the experience toggle buttons.
#include "data/resource.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>

#include "shared/icons.h"
#include "shared/paint_cache.h"

class HeroBackdrop;
class QVariantAnimation;

// A 44-pixel round button on frosted ground; no action while busy.
class HeroActionIconButton : public QAbstractButton {
    Q_OBJECT
public:
    HeroActionIconButton(AppIcon icon, const QString &label, HeroBackdrop *backdrop, QWidget *parent = nullptr);

    AppIcon icon() const { return m_icon; }
    QString label() const { return m_label; }
    bool isActive() const { return m_active; }
    bool isBusy() const { return m_busy; }
    void setState(AppIcon icon, const QString &label, bool active, bool busy);
    // 22, or 34 while the Silo dial is drawn around it.
    qreal iconSize() const;
    qreal borderWidth() const;
    QColor fillColor() const;
    QColor borderColor() const;
    QColor iconColor() const;

    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void restyle(bool animate);

    AppIcon m_icon;
    QString m_label;
    bool m_active = false;
    bool m_busy = false;
    qreal m_iconSize = 22;
    bool m_dials = false;
    QPointer<HeroBackdrop> m_backdrop;
    struct Colors {
        QColor fill, border, icon;
        qreal width = 1;
    } m_from, m_to;
    QVariantAnimation *m_fade;
    quint64 paintKey() const;
    PaintCache m_paintCache;
};

class PostActionPanel : public QWidget {
    Q_OBJECT
public:
    PostActionPanel(const Resource &post, HeroBackdrop *backdrop, QWidget *parent = nullptr);

    // The status is read once: a newer record of the same title keeps the flags.
    // A newer copy of the same post; one that brings the id a record lacked loads the status then.
    void setPost(const Resource &post);
    bool isFollowed() const { return m_followed; }
    bool isMarked() const { return m_marked; }
    bool isBusy() const { return m_busy; }
    HeroActionIconButton *followButton() const { return m_follow; }
    HeroActionIconButton *markButton() const { return m_mark; }
    HeroActionIconButton *addButton() const { return m_add; }

private:
    enum class Action { Follow, Mark, AddToList };
    QCoro::Task<> loadStatus();
    QCoro::Task<> run(Action action);
    void refreshButtons();

    Resource m_post;
    bool m_followed = false;
    bool m_marked = false;
    bool m_busy = false;
    HeroActionIconButton *m_follow;
    HeroActionIconButton *m_mark;
    HeroActionIconButton *m_add;
};
