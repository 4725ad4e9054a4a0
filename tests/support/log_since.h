#pragma once
// The log lines written after a point, for tests that check what a unit logged.
#include <QString>
#include <QStringList>

namespace testsupport {

class LogSince {
public:
    // Waits for the entries queued so far, then remembers where the log ends.
    LogSince();
    // The lines written since, those holding `needle` when one is given; waits for the queued entries.
    QStringList lines(const QString &needle = {}) const;

private:
    qint64 m_offset = 0;
};

} // namespace testsupport
