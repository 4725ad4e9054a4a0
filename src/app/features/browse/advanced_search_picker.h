#pragma once
// A multi-select over options the service lists: the cached list first, then the live one, with
// an inline search that falls back to a search at the service.
#include "core/async.h"
#include "data/resource.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class InlineSearchableMultiResourcePicker;
template<typename T>
class CachedFuturePanel;

using OptionList = QList<Resource>;
using OptionSearch = std::function<QCoro::Task<OptionList>(const QString &query)>;

struct AdvancedSearchTimings {
    std::chrono::milliseconds searchDebounce{350};   // a pause in typing before the service is asked
};

struct MultiOptionSectionInputs {
    QString title;
    SharedFuture<std::optional<OptionList>> cachedOptions;   // invalid: nothing cached
    SharedFuture<OptionList> liveOptions;
    QStringList selected;
    QString allLabel;
    int maxSelected = 1;
    std::function<void(const QStringList &)> onChanged;
    QString searchHint;
    QString emptyText;
    bool showLimit = false;
    OptionSearch remoteSearch;
    AdvancedSearchTimings timings;
};

class MultiFutureOptionSection : public QWidget {
    Q_OBJECT
public:
    explicit MultiFutureOptionSection(MultiOptionSectionInputs inputs, QWidget *parent = nullptr);
    ~MultiFutureOptionSection() override;

    void setSelected(const QStringList &selected);
    QStringList selected() const { return m_inputs.selected; }
    // The picker once a list of options is known; it lives as long as this section.
    InlineSearchableMultiResourcePicker *picker() const;
    QString title() const { return m_inputs.title; }

private:
    QWidget *build(QWidget *parent, const OptionList &options);
    QString fallbackLabel() const;

    MultiOptionSectionInputs m_inputs;
    OptionList m_options;
    CachedFuturePanel<OptionList> *m_panel;
    QPointer<InlineSearchableMultiResourcePicker> m_picker;
};
