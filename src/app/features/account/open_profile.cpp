#include "features/account/open_profile.h"

#include "features/detail/open_details.h"

void openProfilePostDetails(QWidget *context, const Resource &record)
{
    const Json &json = record.json();
    for (const char *key : {"post", "resource", "post_data"}) {
        auto found = json.find(key);
        if (found == json.end() || found->is_null())
            continue;
        // Only the first present member decides; a non-object there opens the record itself.
        openDetails(context, found->is_object() ? Resource::fromJson(*found) : record);
        return;
    }
    openDetails(context, record);
}
