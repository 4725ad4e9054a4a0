/*
 * Builds the form that edits a working copy of the search filters and returns it through the
 * overlay that shows it. Each control reports a change to a callback that fills a Changes value;
 * edit merges it into m_state with copyWith, and refresh then pushes the whole state back into the
 * controls. Apply closes the overlay with m_state, while the close button passes no value, so the
 * edits are dropped. showAdvancedSearchSheet puts the form in a draggable sheet and waits for that
 * result; createAdvancedSearchContent returns the bare form.
 */
#include "features/browse/advanced_search_sheet.h"

#include "core/theme.h"
#include "features/browse/advanced_search_controls.h"
#include "shared/controls.h"
#include "shared/draggable_sheet.h"
#include "shared/layout.h"
#include "shared/overlays.h"
#include "shared/plain_label.h"
#include "shared/scroll_content.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr DraggableSheetExtents kExtents{0.84, 0.52, 0.94};

// The fixed texts and the selection limit that set one multi-choice section apart from another.
// multiSection reads the texts with fromUtf8, so the literals must be UTF-8.
struct MultiSectionTexts {
    const char *title;
    const char *allLabel;
    int maximum;
    bool showLimit;
    const char *searchHint;
    const char *emptyText;
};

const MultiSectionTexts kGenres{"ژانر", "همه ژانرها", 3, true, "جست‌وجوی ژانر", "ژانری پیدا نشد"};
const MultiSectionTexts kCountries{"کشور", "همه کشورها", 3, true, "جست‌وجوی کشور", "کشوری پیدا نشد"};
// One actor at most, because the state holds a single castMember. The section still works on
// lists, so castList and the section's callback convert in the two directions.
const MultiSectionTexts kCast{"بازیگر", "همه بازیگران", 1, false, "جست‌وجوی بازیگر", "بازیگری پیدا نشد"};

class AdvancedSearchContent : public QWidget {
public:
    // The controls start from m_state, so the form opens on the filters it was given and not on
    // the defaults. The callbacks lead to refresh, which touches all the control pointers, so they
    // rely on the constructor having set them.
    AdvancedSearchContent(AdvancedSearchSheetInputs inputs, QWidget *parent)
        : QWidget(parent), m_inputs(std::move(inputs)), m_state(m_inputs.initialState)
    {
        setObjectName(QStringLiteral("advanced-search-content"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(18, 6, 18, 24);
        column->setSpacing(0);

        auto *header = new QHBoxLayout;
        header->setSpacing(12);
        auto *title = plainLabel(QStringLiteral("جست‌وجوی پیشرفته"), Theme::font(Theme::TextStyle::TitleLarge, QFont::Bold),
                                 Qt::white, this);
        title->setObjectName(QStringLiteral("advanced-search-title"));
        header->addWidget(title, 1);
        auto *close = new TonalIconButton(AppIcon::Close, QStringLiteral("بستن"), this);
        close->setObjectName(QStringLiteral("advanced-search-close"));
        // No value is passed, so the waiting caller gets an empty optional.
        connect(close, &QAbstractButton::clicked, this, [this] { closeOverlay(this); });
        header->addWidget(close);
        column->addLayout(header);
        column->addSpacing(18);

        using Changes = AdvancedSearchState::Changes;
        // The first entry of advancedSortOptions carries std::nullopt. Choosing it assigns an
        // empty optional to c.sort, which counts as given and clears the sort; leaving c.sort
        // untouched would keep it. The type dropdown below works the same way.
        m_sort = new AdvancedStaticDropdownSection(
            QStringLiteral("مرتب‌سازی"), m_state.sort, QStringLiteral("جدیدترین"), advancedSortOptions(),
            [this](const std::optional<QString> &value) { edit([=](Changes &c) { c.sort = value; }); });
        m_sort->setObjectName(QStringLiteral("advanced-sort-section"));
        m_type = new AdvancedStaticDropdownSection(
            QStringLiteral("نوع محتوا"), m_state.type, QStringLiteral("انتخاب کنید"), advancedTypeOptions(),
            [this](const std::optional<QString> &value) { edit([=](Changes &c) { c.type = value; }); });
        m_type->setObjectName(QStringLiteral("advanced-type-section"));
        column->addWidget(new AdvancedTwoColumnGrid({m_sort, m_type}));
        column->addSpacing(16);

        // An empty list is a real change here: unselecting the last genre gives an engaged
        // optional holding an empty list, and copyWith writes it.
        m_genres = multiSection(kGenres, m_inputs.cachedGenreOptions, m_inputs.genreOptions, m_inputs.genreSearch,
                                m_state.genres, [this](const QStringList &list) { edit([=](Changes &c) { c.genres = list; }); });
        m_genres->setObjectName(QStringLiteral("advanced-genres-section"));
        m_countries = multiSection(kCountries, m_inputs.cachedCountryOptions, m_inputs.countryOptions,
                                   m_inputs.countrySearch, m_state.countries,
                                   [this](const QStringList &list) { edit([=](Changes &c) { c.countries = list; }); });
        m_countries->setObjectName(QStringLiteral("advanced-countries-section"));
        column->addWidget(new AdvancedTwoColumnGrid({m_genres, m_countries}));
        column->addSpacing(4);
        m_cast = multiSection(kCast, m_inputs.cachedCastOptions, m_inputs.castOptions, m_inputs.castSearch, castList(),
                              [this](const QStringList &list) {
                                  // Turns the section's list back into the single optional of the
                                  // state. A list holding "12" sets castMember to "12"; an empty
                                  // list sets std::nullopt, which copyWith takes as a clear.
                                  edit([=](Changes &c) { c.castMember = list.isEmpty() ? std::nullopt : std::optional(list.front()); });
                              });
        m_cast->setObjectName(QStringLiteral("advanced-cast-section"));
        column->addWidget(m_cast);

        // This card runs over the IMDb bounds from the inputs, while the Nesk card below has a
        // fixed span of 0 to 10.
        m_imdb = new AdvancedRangeFilterCard(QStringLiteral("امتیاز IMDb"), m_state.imdbRange, m_inputs.imdbBounds.min,
                                             m_inputs.imdbBounds.max, [this](ScoreRange r) { edit([=](Changes &c) { c.imdbRange = r; }); });
        m_imdb->setObjectName(QStringLiteral("advanced-imdb-card"));
        m_nesk = new AdvancedRangeFilterCard(QStringLiteral("امتیاز Nesk"), m_state.neskRange, 0, 10,
                                             [this](ScoreRange r) { edit([=](Changes &c) { c.neskRange = r; }); });
        m_nesk->setObjectName(QStringLiteral("advanced-nesk-card"));
        // The wrapper lets the two cards go into the section as one child with their own spacing.
        // Adding them to its layout also makes it their parent.
        auto *cards = new QWidget;
        auto *cardColumn = new QVBoxLayout(cards);
        cardColumn->setContentsMargins(0, 0, 0, 0);
        cardColumn->setSpacing(14);
        cardColumn->addWidget(m_imdb);
        cardColumn->addWidget(m_nesk);
        column->addWidget(new AdvancedFilterSection(QStringLiteral("امتیازها"), {cards}));

        // Unchecking a tile reports false, and an optional holding false still counts as given, so
        // the flag is switched off and not kept.
        m_subtitles = tile(QStringLiteral("زیرنویس"), m_state.hasSubtitlesOnly, "advanced-subtitles-tile",
                           [this](bool v) { edit([=](Changes &c) { c.hasSubtitlesOnly = v; }); });
        m_dubbed = tile(QStringLiteral("دوبله"), m_state.hasDubbedOnly, "advanced-dubbed-tile",
                        [this](bool v) { edit([=](Changes &c) { c.hasDubbedOnly = v; }); });
        m_4k = tile(QStringLiteral("4K"), m_state.has4kOnly, "advanced-4k-tile", [this](bool v) { edit([=](Changes &c) { c.has4kOnly = v; }); });
        m_hdr = tile(QStringLiteral("HDR"), m_state.hasHdrOnly, "advanced-hdr-tile",
                     [this](bool v) { edit([=](Changes &c) { c.hasHdrOnly = v; }); });
        column->addWidget(new AdvancedFilterSection(QStringLiteral("ویژگی‌ها"),
                                                    {new AdvancedTwoColumnGrid({m_subtitles, m_dubbed, m_4k, m_hdr})}));
        column->addSpacing(36);

        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        auto *reset = new AccentButton(QStringLiteral("بازنشانی"), AppIcon::Refresh, AccentButton::Kind::Outlined, this);
        reset->setObjectName(QStringLiteral("advanced-search-reset"));
        // Reset replaces only the working copy, so the caller sees nothing of it until apply. It
        // bypasses edit and therefore has to call refresh itself.
        connect(reset, &QAbstractButton::clicked, this, [this] {
            m_state = AdvancedSearchState::defaults();
            refresh();
        });
        auto *apply = new AccentButton(QStringLiteral("اعمال فیلتر"), AppIcon::Search, AccentButton::Kind::Filled, this);
        apply->setObjectName(QStringLiteral("advanced-search-apply"));
        connect(apply, &QAbstractButton::clicked, this, [this] { closeOverlay(this, m_state); });
        // Equal stretch and an Expanding width share the row evenly. A minimum width of 0 lifts an
        // explicit minimum a button may have, so the pair can shrink on a narrow sheet.
        for (QWidget *button : {static_cast<QWidget *>(reset), static_cast<QWidget *>(apply)}) {
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setMinimumWidth(0);
            buttons->addWidget(button, 1);
        }
        column->addLayout(buttons);
        // Takes up spare height at the bottom, which keeps the rows above packed at the top.
        column->addStretch(1);
    }

    const AdvancedSearchState &state() const { return m_state; }

private:
    // The actor in the list form the section needs: unset gives an empty list, "12" gives a list
    // of one. Construction and refresh both use it, so they show the same choice.
    QStringList castList() const { return m_state.castMember ? QStringList{*m_state.castMember} : QStringList(); }

    // The futures and functions come in by value and are moved on, so m_inputs keeps its own
    // copies.
    MultiFutureOptionSection *multiSection(const MultiSectionTexts &texts, SharedFuture<std::optional<OptionList>> cached,
                                           SharedFuture<OptionList> live, OptionSearch search, const QStringList &selected,
                                           std::function<void(const QStringList &)> onChanged)
    {
        MultiOptionSectionInputs inputs;
        inputs.title = QString::fromUtf8(texts.title);
        inputs.cachedOptions = std::move(cached);
        // A live future that was never set is replaced by a ready, empty list, so the section gets
        // a valid future and finds no options in it.
        inputs.liveOptions = live.isValid() ? std::move(live) : SharedFuture<OptionList>::ready({});
        inputs.selected = selected;
        inputs.allLabel = QString::fromUtf8(texts.allLabel);
        inputs.maxSelected = texts.maximum;
        inputs.onChanged = std::move(onChanged);
        inputs.searchHint = QString::fromUtf8(texts.searchHint);
        inputs.emptyText = QString::fromUtf8(texts.emptyText);
        inputs.showLimit = texts.showLimit;
        inputs.remoteSearch = std::move(search);
        inputs.timings = m_inputs.timings;
        return new MultiFutureOptionSection(std::move(inputs));
    }

    AdvancedCheckTile *tile(const QString &label, bool value, const char *name, AdvancedCheckTile::OnChanged onChanged)
    {
        auto *tile = new AdvancedCheckTile(label, value, std::move(onChanged));
        tile->setObjectName(QString::fromLatin1(name));
        return tile;
    }

    // The way a control's change reaches the state. It starts from an empty Changes, and fields
    // the callback leaves alone keep their value: moving the IMDb range does not touch the genres.
    void edit(const std::function<void(AdvancedSearchState::Changes &)> &fill)
    {
        AdvancedSearchState::Changes changes;
        fill(changes);
        m_state = m_state.copyWith(changes);
        refresh();
    }

    // Runs inside a control's own callback too, so these setters must not report the value they
    // are given as a new change, or edit and refresh would call each other without end. A new
    // control needs a line here, or reset leaves its old value on show.
    void refresh()
    {
        m_sort->setValue(m_state.sort);
        m_type->setValue(m_state.type);
        m_genres->setSelected(m_state.genres);
        m_countries->setSelected(m_state.countries);
        m_cast->setSelected(castList());
        m_imdb->setValues(m_state.imdbRange);
        m_nesk->setValues(m_state.neskRange);
        m_subtitles->setValue(m_state.hasSubtitlesOnly);
        m_dubbed->setValue(m_state.hasDubbedOnly);
        m_4k->setValue(m_state.has4kOnly);
        m_hdr->setValue(m_state.hasHdrOnly);
    }

    // Must stay declared before m_state: members are initialised in declaration order, and m_state
    // is copied from m_inputs.initialState.
    AdvancedSearchSheetInputs m_inputs;
    AdvancedSearchState m_state;
    AdvancedStaticDropdownSection *m_sort;
    AdvancedStaticDropdownSection *m_type;
    MultiFutureOptionSection *m_genres;
    MultiFutureOptionSection *m_countries;
    MultiFutureOptionSection *m_cast;
    AdvancedRangeFilterCard *m_imdb;
    AdvancedRangeFilterCard *m_nesk;
    AdvancedCheckTile *m_subtitles;
    AdvancedCheckTile *m_dubbed;
    AdvancedCheckTile *m_4k;
    AdvancedCheckTile *m_hdr;
};

} // namespace

// A given parent owns the returned widget; with a null parent the caller has to take ownership.
QWidget *createAdvancedSearchContent(AdvancedSearchSheetInputs inputs, QWidget *parent)
{
    return new AdvancedSearchContent(std::move(inputs), parent);
}

QCoro::Task<std::optional<AdvancedSearchState>> showAdvancedSearchSheet(QWidget *context, AdvancedSearchSheetInputs inputs)
{
    // The builder keeps its own inputs, so it does not depend on the parameter, which has been
    // moved from. The lambda is not mutable, so the content receives a copy and the builder's
    // inputs stay intact.
    auto builder = [inputs = std::move(inputs)](DraggableSheet *sheet) -> QWidget * {
        setSeeThroughContent(sheet->scrollArea(), new AdvancedSearchContent(inputs, nullptr));
        // No padding, because the content brings its own margins.
        GlassPanelOptions options;
        options.padding = QMargins(0, 0, 0, 0);
        options.blurSigma = 0;
        auto *body = new GlassPanel(sheet->scrollArea(), options);
        body->setObjectName(QStringLiteral("advanced-search-body"));
        return body;
    };
    auto completion = detail::openDraggableSheet(context, kExtents, builder);
    // The type named here must match what apply hands to closeOverlay.
    co_return co_await detail::awaitRoute<AdvancedSearchState>(std::move(completion));
}
