// Stand-in for the download tab until the download section lands.
#include "features/detail/download_tab.h"

#include "shared/state_widgets.h"

QWidget *createDownloadTabBody(const Resource &, std::optional<SharedFuture<Json>> filesFuture, QWidget *parent)
{
    // No request leads to the sign-in message at once; with one, the panel waits for the answer
    // and shows the same text whatever the JSON holds.
    if (!filesFuture) {
        auto *prompt = new EmptyState(QStringLiteral("برای دیدن فایل‌ها وارد حساب خود شوید."), {}, {}, parent);
        // Both results carry this name, so a lookup finds either one.
        prompt->setObjectName(QStringLiteral("download-tab-placeholder"));
        return prompt;
    }
    auto *panel = new FuturePanel<Json>(
        std::move(*filesFuture),
        [](QWidget *p, const Json &) -> QWidget * { return new EmptyState(QStringLiteral("فایل‌ها آماده است."), {}, {}, p); },
        {}, parent);
    panel->setObjectName(QStringLiteral("download-tab-placeholder"));
    return panel;
}
