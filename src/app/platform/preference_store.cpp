#include "platform/preference_store.h"
// Placeholder until the real store lands.
struct PreferenceStore::Private {};
PreferenceStore::PreferenceStore() = default;
PreferenceStore::~PreferenceStore() = default;
