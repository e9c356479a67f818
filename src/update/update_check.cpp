#include "update/update_check.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <exception>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/ini/ini.h"
#include "platform/app_data.h"
#include "platform/desktop_shell.h"
#include "runtime/dialogs.h"
#include "runtime/dispatcher.h"
#include "runtime/log.h"
#include "runtime/product.h"
#include "update/https_client.h"
#include "update/installer_name.h"
#include "update/update_address.h"
#include "update/version_number.h"
#include "widgets/status_bar.h"

namespace lumeridge {

namespace {

using update::installerFileName;

// Ends the check; its text goes to the console log.
class CheckFailure : public core::Error {
public:
    explicit CheckFailure(const QString& text) : core::Error(text.toStdString()) {}
};

const QString box_title = QStringLiteral("Update");
constexpr std::string_view release_section = "RECENT";

QString quoted(const QString& s) { return QLatin1Char('\'') + s + QLatin1Char('\''); }

QString decodeUtf8(const QByteArray& bytes, const QString& what) {
    // Stateless makes a multi-byte sequence cut off at the end of the input an error. Otherwise
    // the decoder would keep it back, waiting for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Has to follow decode, which doesn't stop at malformed bytes but puts replacement characters
    // in the text and sets this flag.
    if (decoder.hasError())
        throw CheckFailure(what + QStringLiteral(" is not UTF-8 text"));
    return text;
}

// A value of the release section; interpolation errors pass through as they
// are, to be told apart from every other failure.
class ReleaseInfo {
public:
    explicit ReleaseInfo(const QByteArray& utf8) {
        doc_.read(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }

    QString take(std::string_view key) const {
        // Tested on its own so that the log tells a missing section from a missing key.
        if (!doc_.has_section(release_section))
            throw CheckFailure(QStringLiteral("No section: ") + quoted(QString::fromUtf8(release_section)));
        const std::optional<std::string> value = doc_.get(release_section, key);
        if (!value)
            throw CheckFailure(QStringLiteral("No option %1 in section: %2")
                                   .arg(quoted(QString::fromUtf8(key)),
                                        quoted(QString::fromUtf8(release_section))));
        return QString::fromStdString(*value);
    }

private:
    core::IniDocument doc_;
};

double versionNumber(const QString& text) {
    const std::optional<double> number = update::parseVersionNumber(text);
    if (!number)
        throw CheckFailure(QStringLiteral("could not convert string to float: ") + quoted(text));
    return *number;
}

// GUI work refused means the main loop has ended: the check must end too.
void onGui(std::function<void()> work) {
    if (!runOnGui(std::move(work)))
        throw CheckFailure(QStringLiteral("the main window has closed"));
}

// What the check was started with.
struct CheckSetup {
    bool update_mode = false;
    QPointer<StatusBar> status;
};

void setStatus(const CheckSetup& setup, const QString& text) {
    onGui([&setup, text] {
        if (setup.status != nullptr)
            setup.status->set(text);
    });
}

// The installer's address and the name it is saved under, refused before
// anything is downloaded when the name could leave the download folder or
// the address is not https.
QString checkedInstallerName(const QString& installerAddress) {
    const QString name = installerFileName(installerAddress);
    if (!update::isPlainFileName(name))
        throw CheckFailure(QStringLiteral("Refusing installer file name \"%1\": not a plain file name").arg(name));
    const QUrl url(installerAddress);
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        throw CheckFailure(
            QStringLiteral("Refusing installer address \"%1\": only https addresses are fetched").arg(installerAddress));
    return name;
}

void offerAndInstall(const CheckSetup& setup, const ReleaseInfo& info, const QString& installerAddress,
                     const QString& installerName, const QString& releaseNotes, const QString& expectedDigest) {
    log("Version outdated! Ask for download");
    const QString versionString = info.take("version_string");
    const QString question = "Your " + software_name + " version is outdated. Would you like to download version " +
                             versionString + " of " + software_name + "?\n\nFeatures:\n" + releaseNotes;
    const std::optional<bool> yes = callOnGui([&] { return dialogs().yesNo(box_title, question); });
    if (!yes)
        throw CheckFailure(QStringLiteral("the main window has closed"));
    log("Download installer?", *yes ? "yes" : "no");
    if (!*yes)
        return;

    const std::optional<QString> appData = platform::appDataFolder();
    if (!appData)
        throw CheckFailure(QStringLiteral("APPDATA is not set"));
    const QChar sep = QDir::separator();
    const QString folder = *appData + sep + software_name + sep + QStringLiteral("installer");
    const QString save_path = folder + sep + installerName;

    log("Downloading setup to \"" + save_path + "\"...");
    setStatus(setup, "Downloading \"" + installerName + "\"...");
    if (!QFileInfo(folder).isDir()) {
        log("Path \"" + folder + "\" does not exists, creating...");
        if (!QDir().mkpath(folder))
            throw CheckFailure("Could not create folder \"" + folder + "\"");
    }
    update::downloadToFile(QUrl(installerAddress), save_path);
    setStatus(setup, "Downloaded \"" + installerName + "\"");
    log("Download done. Checking SHA256...");

    if (getSHA(save_path) == expectedDigest) {
        log("SHA256 successfully verified! Starting installer...");
        const QString refused = platform::openWithDesktopShell(save_path);
        if (!refused.isEmpty())
            throw CheckFailure(refused);
    } else {
        log("! Warning: SHA256 of installer could not be verified!");
        onGui([] { dialogs().warning(box_title, QStringLiteral("Warning: SHA256 of installer could not be verified!")); });
    }
}

void runCheck(const CheckSetup& setup) {
    log("Checking for updates...");
    const QString address = update::updateAddress();
    const QByteArray infoBytes = update::fetchSmallText(QUrl(address));
    decodeUtf8(infoBytes, QStringLiteral("The release information"));
    const ReleaseInfo info(infoBytes);

    const QString version = info.take("version");
    const QString installerAddress = info.take("installer_path");
    const QString installerName = checkedInstallerName(installerAddress);
    const QString notesAddress = info.take("version_info");
    const QString releaseNotes =
        decodeUtf8(update::fetchSmallText(QUrl(notesAddress)), QStringLiteral("The release notes"));
    const QString expectedDigest = info.take("sha256");

    const double release = versionNumber(version);
    const double own = versionNumber(software_version);
    if (release > own || setup.update_mode) {
        offerAndInstall(setup, info, installerAddress, installerName, releaseNotes, expectedDigest);
    } else if (release == own) {
        log("You are using the latest version of", software_name);
    } else if (release < own) {
        log("Wow, you are using a version, that can't be even downloaded right now!");
        onGui([] {
            dialogs().information(box_title, "Wow, you are using a version of " + software_name +
                                                 ", that can't be even downloaded right now!");
        });
    }
    // Otherwise the release number is NaN, which compares neither way.
}

}  // namespace

void checkForUpdates(bool update_mode, QPointer<StatusBar> status) {
    const CheckSetup setup{update_mode, std::move(status)};
    try {
        runCheck(setup);
    } catch (const core::IniInterpolationError& e) {
        log("Can not read Online Version info's:", e.what());
    } catch (const std::exception& e) {
        log("Update check failed:", e.what());
    }
}

QString getSHA(const QString& filename) {
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        throw core::Error(QStringLiteral("Could not open \"%1\": %2").arg(filename, file.errorString()).toStdString());
    QCryptographicHash digest(QCryptographicHash::Sha256);
    char block[getSHA_block_size];
    for (;;) {
        // A read may give fewer bytes than asked for, 0 at the end and -1 on an error. Only the
        // first got bytes of the block are hashed: a file of 10000 bytes goes in as 4096, 4096 and
        // 1808, and the stale rest of the block is left out.
        const qint64 got = file.read(block, getSHA_block_size);
        if (got < 0)
            throw core::Error(
                QStringLiteral("Could not read \"%1\": %2").arg(filename, file.errorString()).toStdString());
        if (got == 0)
            break;
        digest.addData(QByteArrayView(block, got));
    }
    return QString::fromLatin1(digest.result().toHex());
}

}  // namespace lumeridge
