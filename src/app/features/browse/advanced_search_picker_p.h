/*
 * Declares the picker behind a multi-select section: a head, a panel with a search field and a
 * pool of reusable rows. Inputs belong to the owner, who changes options and selection through the
 * setters, while the search state is changed by typing and by the coroutine's answer. A user's
 * choice goes out through onChanged and leaves the stored selection untouched.
 */
#pragma once
// The searchable list of a multi-select section, with the search state that outlives rebuilds.
#include "features/browse/advanced_search_picker.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>

class AdvancedDropdownShell;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class ProgressSpinner;

class InlineSearchableMultiResourcePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 100;
    // The field takes 44 and the spacing 6, which leaves 270 for the list: six rows of 40 and most
    // of a seventh.
    static constexpr int kPanelHeight = 320;

    struct Inputs {
        OptionList options;
        QStringList selected;
        QString allLabel;
        int maxSelected = 1;
        QString searchHint;
        QString emptyText;
        QString fallbackLabel;
        std::function<void(const QStringList &)> onChanged;
        OptionSearch remoteSearch;
        AdvancedSearchTimings timings;
    };

    explicit InlineSearchableMultiResourcePicker(Inputs inputs, QWidget *parent = nullptr);
    ~InlineSearchableMultiResourcePicker() override;

    void setOptions(const OptionList &options);
    void setSelected(const QStringList &selected, const QString &fallbackLabel);

    AdvancedDropdownShell *head() const { return m_head; }
    QLineEdit *searchField() const { return m_field; }
    bool isExpanded() const { return m_expanded; }
    bool isSearching() const { return m_searching; }
    QString query() const { return m_query; }
    QString headLabel() const;
    const OptionList &results() const { return m_results; }
    // The options the list shows now (at most kMaxRows).
    OptionList visibleItems() const;
    // Rows built so far; never more than kMaxRows item rows.
    int builtRowCount() const;
    QTimer *debounceTimer() { return &m_debounce; }
    void toggleExpanded();

private:
    class CheckRow;
    void searchChanged(const QString &text);
    void startSearch(quint64 generation, QString query);
    static QCoro::Task<> runSearch(QPointer<InlineSearchableMultiResourcePicker> self, OptionSearch search, QString query,
                                   quint64 generation);
    void toggle(const Resource &option);
    void refresh();
    void refreshRows();

    Inputs m_inputs;
    QTimer m_debounce;
    bool m_expanded = false;
    QString m_query;
    // Emptied on each edit, so it does not hold answers to an earlier query.
    OptionList m_results;
    // True from the edit, through the pause, until the answer or failure is in.
    bool m_searching = false;
    std::exception_ptr m_searchError;
    // Raised on each edit and passed along with a search, so that a late answer can be recognised.
    quint64 m_generation = 0;

    AdvancedDropdownShell *m_head;
    QWidget *m_panel;
    QLineEdit *m_field;
    QAction *m_clear;
    QScrollArea *m_list;
    QVBoxLayout *m_rows;
    CheckRow *m_allRow;
    ProgressSpinner *m_spinner;
    QLabel *m_error;
    QLabel *m_empty;
    // Grows on demand and does not shrink; the index matches that in visibleItems().
    QList<CheckRow *> m_itemRows;
};
