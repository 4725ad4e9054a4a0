#pragma once
// How an experience follows the scroll offset of the page it wraps without knowing the page's type:
// the page implements ScrollOffsetSource and reports through its feed.
#include <QObject>

class ScrollOffsetFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    double offset() const { return m_offset; }
    // Every change, in pixels from the top.
    void report(double offset)
    {
        if (offset == m_offset)
            return;
        m_offset = offset;
        Q_EMIT offsetChanged(offset);
    }

Q_SIGNALS:
    void offsetChanged(double offset);

private:
    double m_offset = 0;
};

class ScrollOffsetSource {
public:
    virtual ~ScrollOffsetSource() = default;
    virtual ScrollOffsetFeed *scrollOffsetFeed() const = 0;
};
