#pragma once
// The update check's HTTPS transfers: https addresses only, certificates
// always verified, and every transfer bounded in time so that a server that
// stalls or trickles can never keep the process alive for long after quit.
//
// Trust: the system's certificate authorities, plus those in the PEM file
// named by LUMERIDGE_UPDATE_CA when it is set (a company mirror, or a test
// server's own authority). Nothing switches verification off.
//
// Each call runs its own event loop on the calling thread, so it serves a
// worker thread as well as the GUI thread.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>

#include "core/error.h"

namespace lumeridge::update {

class TransferError : public core::Error {
public:
    using Error::Error;
};

struct TransferLimits {
    // Longest wait for the next bytes of a transfer.
    std::chrono::milliseconds idle;
    // Longest run of a text fetch and of a download, start to end.
    std::chrono::milliseconds wholeText;
    std::chrono::milliseconds wholeDownload;
};

TransferLimits transferLimits();
// Lowers each limit to the one given where that is shorter; never raises one.
// Tests use it to meet a stalled server quickly.
void shortenTransferLimits(const TransferLimits& shorter);
// Back to the built-in limits.
void resetTransferLimits();

// Largest text body fetchSmallText takes into memory.
inline constexpr qint64 max_text_size = 1 << 20;

// Fetches a small document whole into memory; throws TransferError.
QByteArray fetchSmallText(const QUrl& url);

// Streams a document into `path` as it arrives, replacing the file only once
// the whole body is in (a failed download leaves an earlier file untouched).
// Throws TransferError.
void downloadToFile(const QUrl& url, const QString& path);

}  // namespace lumeridge::update
