#pragma once
// The stand-in's VIP plans and their checkout: plans in tomans (priced in rials or in tomans), in
// dollars and in one further currency; a toman purchase answers a redirect to a checkout page here,
// a dollar purchase a crypto invoice in JSON.
#include "sample_data.h"
#include "test_server.h"

#include <QUrl>

#include <chrono>
#include <functional>

namespace sampleplans {

struct Settings {
    bool messageOnly = false;                    // a purchase answers a message and no link
    std::chrono::milliseconds purchaseDelay{3000}; // how long a checkout takes to be created
};

SampleJson plans();
// GET /api/user/subscriptions, POST /api/user/subscriptions/{id}/purchase and the checkout pages
// under /checkout/ of `base` (the server's own address). Call before the catch-all route.
void install(TestServer &server, const QUrl &base, Settings settings, std::function<bool(const TestRequest &)> authorized,
             std::function<TestResponse(const SampleJson &body, int status)> answer);

} // namespace sampleplans
