// A method call's round trip through the engine's messenger as the application library makes it:
// through the C table to a handler that answers at once, and back. Prints the median of 1,000 calls
// (target: under 0.1 ms).
#include "messenger.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
void answer(void *, const CorvaneMethodResult *result)
{
    if (result->status != CORVANE_METHOD_SUCCESS)
        std::fprintf(stderr, "the call was not answered with success\n");
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    Messenger messenger;
    messenger.setMethodHandler(QStringLiteral("co.corvane/bench"), [](const MethodCall &call, MethodResponder reply) {
        reply(MethodResult::success(call.arguments.toMap().value(QStringLiteral("body"))));
    });
    const CorvaneMessenger *table = messenger.table();
    const QVariant arguments = QVariantMap{{QStringLiteral("title"), QStringLiteral("Corvane")},
                                           {QStringLiteral("body"), QStringLiteral("دانلود تمام شد")}};
    constexpr int kCalls = 1000;
    std::vector<double> micros;
    micros.reserve(kCalls);
    for (int i = 0; i < kCalls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        table->invokeMethod(table->context, "co.corvane/bench", "showNotification", &arguments, &answer, nullptr);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    const double median = (micros[kCalls / 2 - 1] + micros[kCalls / 2]) / 2;
    std::printf("messenger round trip: median %.2f us of %d calls (target < 100 us)\n", median, kCalls);
    return median < 100 ? 0 : 1;
}
