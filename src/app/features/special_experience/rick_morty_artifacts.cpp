/*
 * Keeps the one optional cable tip and signals when it changes; once disposed, updates and resets
 * fall through without a signal.
 */
#include "features/special_experience/rick_morty_artifacts.h"

void RickMortyArtifactController::updateCableTip(std::optional<QPointF> tip)
{
    if (m_disposed || tip == m_cableTip)
        return;
    m_cableTip = tip;
    Q_EMIT cableTipChanged();
}

void RickMortyArtifactController::reset()
{
    if (m_disposed)
        return;
    // Noted before clearing wipes the answer.
    const bool hadTip = m_cableTip.has_value();
    m_cableTip.reset();
    if (hadTip)
        Q_EMIT cableTipChanged();
    Q_EMIT changed();
}

void RickMortyArtifactController::dispose()
{
    m_disposed = true;
    m_cableTip.reset();
}
