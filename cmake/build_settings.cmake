# Service settings compiled into BuildConfig. Secrets default to empty: pass real values at configure time.
set(CORVANE_API_BASE_URL "https://api.corvane.invalid/api" CACHE STRING "The service's API base URL (origin + /api)")
set(CORVANE_LEGACY_API_HOST "app.corvane.invalid" CACHE STRING "Former API host name rewritten in image URLs")
set(CORVANE_DOWNLOAD_DOMAIN "corvane.invalid" CACHE STRING "Domain of the numbered download hosts (dlN.<domain>)")
set(CORVANE_WEB_ORIGIN "https://corvane.invalid" CACHE STRING "Origin of the product's web site")
set(CORVANE_SUPPORT_URL "https://t.me/corvane_support" CACHE STRING "Support link")
set(CORVANE_TELEGRAM_BOT_URL "https://t.me/corvane_bot" CACHE STRING "The service's Telegram bot address")
set(CORVANE_GOOGLE_DESKTOP_CLIENT_ID "" CACHE STRING "Google OAuth desktop client identifier")
set(CORVANE_GOOGLE_DESKTOP_CLIENT_SECRET "" CACHE STRING "Google OAuth desktop client secret (never commit a real value)")
set(CORVANE_GOOGLE_SERVER_CLIENT_ID "" CACHE STRING "Google OAuth client identifier of the service's web registration")
set(CORVANE_GOOGLE_AUTH_ENDPOINT "https://accounts.google.com/o/oauth2/v2/auth" CACHE STRING "Google OAuth authorisation endpoint")
set(CORVANE_GOOGLE_TOKEN_ENDPOINT "https://oauth2.googleapis.com/token" CACHE STRING "Google OAuth token endpoint")

# Inputs that exist only for development (the start-up trace of the start-up benchmark, ...) are read
# only in a build with this on; scripts/run.sh turns it on, the product build leaves it off.
option(CORVANE_DEV_HOOKS "Read the development-only run hooks (CORVANE_STARTUP_TRACE, ...)" OFF)

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.h.in ${CMAKE_BINARY_DIR}/generated/build_config.h @ONLY)
