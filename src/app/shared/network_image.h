#pragma once
// Every network picture of the application: the file comes from the disk image cache, the
// picture is decoded from it at the size it is shown, off the GUI thread.
#include "core/async.h"

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppNetworkImage : public QWidget {
    Q_OBJECT
public:
    explicit AppNetworkImage(QWidget *parent = nullptr);

    // An empty URL shows the placeholder. Changing to a URL with the same normalised form starts
    // nothing.
    void setUrl(const QString &url);
    QString resolvedUrl() const { return m_resolvedUrl; }

    // The layout size in logical pixels, where the caller fixes one; also the base of the decode
    // size. Unset sides follow the space the widget is given.
    void setLayoutSize(std::optional<qreal> width, std::optional<qreal> height);
    // An explicit decode size in physical pixels.
    void setCacheSize(std::optional<int> cacheWidth, std::optional<int> cacheHeight);
    // Decode by one side only, keeping the image's aspect ratio.
    void setSingleDimension(bool single);
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_radius; }
    // Shown while loading, on failure and for an empty URL: a plain box of this colour, or a view
    // of the caller's (taken over) laid over the box.
    void setPlaceholderColor(const QColor &color);
    void setPlaceholder(QWidget *view);

    // What the view shows now: a decoded picture, or a null image while the placeholder shows.
    QImage image() const { return m_image; }
    bool showsImage() const { return !m_image.isNull(); }

    struct DecodeInput {
        qreal devicePixelRatio = 1;
        std::optional<qreal> width, height;         // the view's layout size
        std::optional<qreal> maxWidth, maxHeight;   // the space offered
        std::optional<int> cacheWidth, cacheHeight;
        bool singleDimension = false;
    };
    // Each side in physical pixels, 0 where it is left to the image's aspect ratio.
    static QSize decodeSize(const DecodeInput &input);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The shown picture changed (a new one, or back to the placeholder).
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> followFile(SharedFuture<std::optional<QString>> file, quint64 generation);
    QCoro::Task<> followDecode(SharedFuture<QImage> decoding, quint64 generation, QSize size);
    void requestDecode();
    std::optional<QSize> currentDecodeSize() const;
    void setImage(const QImage &image);
    void updatePlaceholder();

    // What the shown picture is prepared for: its source, its size in device pixels and its corners.
    struct PictureKey {
        qint64 source = 0;
        QSize pixels;
        qreal radius = 0;
        qreal ratio = 1;
        bool operator==(const PictureKey &) const = default;
    };
    PictureKey pictureKey() const;
    // Scaling and cutting the corners runs on a worker, ahead of the paint that needs it.
    void preparePicture();
    QCoro::Task<> followPicture(QFuture<QImage> picture, PictureKey key);

    QString m_resolvedUrl;
    quint64 m_generation = 0;
    std::optional<QString> m_file;
    std::optional<QSize> m_decodedSize;   // the decode size of m_image or of the decode under way
    QImage m_image;
    QImage m_picture;
    PictureKey m_pictureKey;
    bool m_preparing = false;
    bool m_stretchedShown = false;   // a paint or a render showed the last picture stretched

    std::optional<qreal> m_width, m_height;
    std::optional<int> m_cacheWidth, m_cacheHeight;
    bool m_singleDimension = false;
    qreal m_radius = 0;
    QColor m_placeholderColor;
    QPointer<QWidget> m_placeholder;
};
