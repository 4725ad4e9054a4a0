#pragma once
// The page on which the user manages the download queue: queue-wide actions, four filter tiles with
// counts, and one card per matching item. It reads downloads() whenever that notifies and keeps only
// the filter; cards live per item id, so progress repaints one card and never rebuilds the list.
#include "features/downloads/download_labels.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class AppPage;
class QScrollArea;
class QVBoxLayout;

namespace downloadspage {
class Header;
class Card;
class CardColumn;
}

class DownloadsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DownloadsScreen(bool showBackButton, QWidget *parent = nullptr);
    ~DownloadsScreen() override;

    DownloadListFilter filter() const { return m_filter; }
    void setFilter(DownloadListFilter filter);
    QScrollArea *list() const { return m_scroll; }

private:
    void rebuild();

    DownloadListFilter m_filter = DownloadListFilter::all;
    AppPage *m_page = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    downloadspage::Header *m_header = nullptr;
    downloadspage::CardColumn *m_cardColumn = nullptr;
    QPointer<QWidget> m_empty;
    QString m_emptyText;
    QHash<QString, QPointer<downloadspage::Card>> m_cards;
};
