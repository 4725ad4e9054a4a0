#pragma once
// What the worlds' events have done to the parts of the page, shared through the Rick and Morty scope
// by the experience, its overlays and the page's artifact slots. Owned by the experience.
#include <QObject>
#include <QPointF>

#include <optional>

class RickMortyArtifactController : public QObject {
    Q_OBJECT
public:
    explicit RickMortyArtifactController(QObject *parent = nullptr) : QObject(parent) {}

    // Where the Microverse cable's tip follows the pointer, or none while the pointer is away.
    std::optional<QPointF> cableTip() const { return m_cableTip; }
    void updateCableTip(std::optional<QPointF> tip);

    // Every part of the page back as it was; a new world starts from here.
    void reset();
    // After this the controller ignores every call; the experience is going away.
    void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void cableTipChanged();
    void changed();

private:
    std::optional<QPointF> m_cableTip;
    bool m_disposed = false;
};
