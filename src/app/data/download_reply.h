#pragma once
// Awaiting a streamed reply of a transfer, with the connection and idle limits, and what its end
// means for the transfer (private to the download manager).
#include "data/download_types.h"
#include "data/reply_wait.h"

class TransferWaiter : public netreply::Waiter {
public:
    TransferWaiter(QNetworkReply *reply, const DownloadTuning &tuning)
        : Waiter(reply, {tuning.connectTimeout, tuning.idleTimeout})
    {
        setDataBatch(tuning.readBatchBytes, tuning.readBatchDelay);
    }

    // Until the status line and headers are in, the reply has ended, or a limit passed.
    Awaiter headers() { return until(netreply::Stage::headers); }
    // Until body bytes can be read, the reply has ended, or a limit passed.
    Awaiter data() { return until(netreply::Stage::data); }

    // Throws DownloadFailure when a limit passed or the reply failed.
    void throwIfFailed() const;
    // The same, and also when the reply ended without an HTTP answer.
    void throwIfFailedBeforeHeaders() const;
};
