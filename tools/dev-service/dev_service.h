#pragma once
// The stand-in service: the API under /api and generated artwork under /media, on 127.0.0.1.
#include "playback.h"
#include "account.h"
#include "detail.h"
#include "collections.h"
#include "comments.h"
#include "plans.h"
#include "profile.h"
#include "sample_data.h"
#include "test_server.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <chrono>
#include <memory>

class DevService : public QObject {
    Q_OBJECT
public:
    // The answers the start-up checks need.
    enum class Scenario {
        Current,              // version_number "5": this build may go on
        UpdateRequired,       // version_number "6"
        UpdateRequiredCopy,   // version_number "6" with a download link that is not http(s)
        Dotted,               // version_number "1.2.3": not a build number
        VersionMissing,       // 404 for the version
        Slow,                 // every API answer after `slowDelay`
        HomeListsFail,        // the home sections answer 500
        HomeListsUnreadable,  // the home sections answer 200 with an HTML page, as a broken proxy would
        PortalWrites,         // every write, the sign-ins included, answers 200 with a captive portal's page
    };
    static bool parseScenario(const QString &name, Scenario *scenario);
    static QStringList scenarioNames();

    struct Settings {
        quint16 port = 8765;
        Scenario scenario = Scenario::Current;
        std::chrono::milliseconds slowDelay{12000};
        SampleAccount account;
        SamplePlayback::Settings playback;
        QByteArray acceptedToken;   // a token of the sample account that holds from the start
        DevAccount::Settings accountExtras;
        DevProfile::Settings profile;
        SampleCollections::Settings collections;
        sampleplans::Settings plans;
    };

    explicit DevService(Settings settings, QObject *parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    QString errorString() const { return m_server.errorString(); }
    QUrl apiBaseUrl() const;

private:
    void installRoutes();
    TestResponse answer(TestResponse response) const;
    TestResponse json(const SampleJson &body, int status = 200) const;
    TestResponse signIn(const TestRequest &request);
    SampleJson issueSignIn();
    TestResponse signUp(const TestRequest &request);
    TestResponse me(const TestRequest &request) const;
    TestResponse artwork(const TestRequest &request);
    bool authorized(const TestRequest &request) const;
    QUrl mediaBase() const;

    Settings m_settings;
    TestServer m_server;
    QSet<QByteArray> m_tokens;
    QHash<QString, QByteArray> m_artwork;
    SamplePlayback m_playback;
    SampleDetail m_detail;
    SampleCollections m_collections;
    std::unique_ptr<DevAccount> m_account;
    std::unique_ptr<SampleComments> m_comments;
    std::unique_ptr<DevProfile> m_profile;
};
