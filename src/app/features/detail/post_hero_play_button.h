#pragma once
// The hero's play button: plays the title from where the user left it, or, under three themes,
// hands that to the theme's own button.
#include "data/resource.h"
#include "features/special_experience/open_experience.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class HeroBackdrop;

// Plays the title from where the user left it; one request at a time.
class PostHeroPlayButton : public QWidget {
    Q_OBJECT
public:
    PostHeroPlayButton(const Resource &post, HeroBackdrop *backdrop, QWidget *parent = nullptr);
    void setPost(const Resource &post) { m_post = post; }
    bool isBusy() const { return m_busy; }
    // The plain pill, or null while a theme's own button stands in its place.
    QAbstractButton *pill() const;
    QCoro::Task<> play();

private:
    void restyle();
    void setBusy(bool busy);

    Resource m_post;
    bool m_busy = false;
    QAbstractButton *m_pill;
    QPointer<ThemedPieces::ThemedPlayButton> m_themed;
};
