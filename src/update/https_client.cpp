#include "update/https_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

#include "runtime/dispatcher.h"
#include "runtime/product.h"

namespace lumeridge::update {

using namespace std::chrono_literals;

namespace {

// In field order: idle, whole text, whole download.
constexpr TransferLimits built_in_limits{30s, 60s, 20min};
// How often a transfer looks whether the user has quit.
constexpr auto quit_poll_interval = 100ms;
constexpr int max_redirects = 5;

std::mutex limitsMutex;
TransferLimits currentLimits = built_in_limits;

// For example, 30000 ms becomes "30 s" and 1500 ms becomes "1.5 s".
QString seconds(std::chrono::milliseconds span) {
    return QString::number(double(span.count()) / 1000.0, 'g', 6) + QStringLiteral(" s");
}

void requireHttps(const QUrl& url) {
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        throw TransferError(QStringLiteral("Refusing to fetch \"%1\": only https addresses are fetched")
                                .arg(url.toDisplayString())
                                .toStdString());
}

QSslConfiguration verifyingConfiguration() {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Added here because Qt's OpenSSL backend does not read SSL_CERT_FILE.
    const QString extraAuthorities = qEnvironmentVariable("LUMERIDGE_UPDATE_CA");
    if (!extraAuthorities.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(
            extraAuthorities, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        // A named file that yields no certificate stops the transfer instead of falling back to
        // the system's authorities alone.
        if (extra.isEmpty())
            throw TransferError(
                QStringLiteral("No certificate could be read from \"%1\" (LUMERIDGE_UPDATE_CA)")
                    .arg(extraAuthorities)
                    .toStdString());
        conf.addCaCertificates(extra);
    }
    return conf;
}

// Receives the body piece by piece; returns "" to go on or the text of a
// failure that stops the transfer.
using Sink = std::function<QString(const QByteArray&)>;

void transfer(const QUrl& url, std::chrono::milliseconds whole, const Sink& sink) {
    requireHttps(url);
    // A copy taken once, so a change of limits does not affect a transfer already running.
    const TransferLimits limits = transferLimits();

    QNetworkRequest request(url);
    request.setSslConfiguration(verifyingConfiguration());
    // Redirects may move to another https address, never down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(max_redirects);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QString(software_name + QLatin1Char('/') + software_version_string));

    // Declared before the reply so that it is destroyed after it.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QString failure;
    QEventLoop loop;

    // The first reason wins. It is stored before abort(), because aborting finishes the reply with
    // an error of its own, which would otherwise be the one reported.
    auto stop = [&](const QString& why) {
        if (failure.isEmpty())
            failure = why;
        if (!reply->isFinished())
            reply->abort();
    };

    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, [&] {
        stop(QStringLiteral("no data arrived for %1").arg(seconds(limits.idle)));
    });
    idle.start(limits.idle);

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        stop(QStringLiteral("the transfer did not finish within its time limit"));
    });
    deadline.start(whole);

    // After quit nothing can use the result any more (the remaining steps
    // need the GUI), so a long transfer gets at most one idle span to end.
    QTimer quitWatch;
    QObject::connect(&quitWatch, &QTimer::timeout, [&] {
        if (!mainLoopStopRequested())
            return;
        quitWatch.stop();
        // With a 30 s idle limit, a download with 12 minutes left is cut to 30 s, while one with
        // 10 s left keeps its 10 s.
        if (std::chrono::milliseconds(deadline.remainingTime()) > limits.idle)
            deadline.start(limits.idle);
    });
    quitWatch.start(quit_poll_interval);

    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
        // Each arrival restarts the single-shot timer, so it measures silence and not total time.
        idle.start(limits.idle);
        if (!failure.isEmpty())
            return;
        const QString refused = sink(reply->readAll());
        if (!refused.isEmpty())
            stop(refused);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    // A reply that has already finished emits no further signal, so entering the loop then would
    // wait for a quit that never comes.
    if (!reply->isFinished())
        loop.exec();

    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    if (failure.isEmpty()) {
        // Bytes may still be unread when the reply finishes; without this last read the end of the
        // body could be lost.
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty())
            failure = sink(rest);
    }
    if (!failure.isEmpty())
        throw TransferError(
            QStringLiteral("Could not fetch \"%1\": %2").arg(url.toDisplayString(), failure).toStdString());
}

}  // namespace

TransferLimits transferLimits() {
    std::lock_guard lock(limitsMutex);
    return currentLimits;
}

void shortenTransferLimits(const TransferLimits& shorter) {
    std::lock_guard lock(limitsMutex);
    // Each field is compared on its own: limits of 30 s, 60 s and 20 min given 1 s, 90 s and 5 min
    // become 1 s, 60 s and 5 min.
    currentLimits.idle = std::min(currentLimits.idle, shorter.idle);
    currentLimits.wholeText = std::min(currentLimits.wholeText, shorter.wholeText);
    currentLimits.wholeDownload = std::min(currentLimits.wholeDownload, shorter.wholeDownload);
}

void resetTransferLimits() {
    std::lock_guard lock(limitsMutex);
    currentLimits = built_in_limits;
}

QByteArray fetchSmallText(const QUrl& url) {
    QByteArray body;
    transfer(url, transferLimits().wholeText, [&](const QByteArray& piece) {
        // Checked before appending, so body never grows past the limit: exactly 1048576 bytes
        // pass, one more is refused.
        if (body.size() + piece.size() > max_text_size)
            return QStringLiteral("the document is larger than %1 bytes").arg(max_text_size);
        body += piece;
        return QString();
    });
    return body;
}

void downloadToFile(const QUrl& url, const QString& path) {
    // transfer checks this too, but only after the file is opened; here a refused address creates
    // no temporary file.
    requireHttps(url);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TransferError(QStringLiteral("Could not write \"%1\": %2")
                                .arg(path, file.errorString())
                                .toStdString());
    // If this throws, the file is destroyed uncommitted, and QSaveFile then discards its temporary
    // file.
    transfer(url, transferLimits().wholeDownload, [&](const QByteArray& piece) {
        if (file.write(piece) != piece.size())
            return QStringLiteral("could not write \"%1\": %2").arg(path, file.errorString());
        return QString();
    });
    if (!file.commit())
        throw TransferError(QStringLiteral("Could not write \"%1\": %2")
                                .arg(path, file.errorString())
                                .toStdString());
}

}  // namespace lumeridge::update
