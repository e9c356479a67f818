// The update check's pure pieces: version numbers, installer names, getSHA.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

#include "core/error.h"
#include "update/installer_name.h"
#include "update/update_check.h"
#include "update/version_number.h"

namespace lumeridge::update {
namespace {

// An empty optional marks text that must be rejected. Surrounding spaces are allowed, and
// underscores only between two digits, so "1_0.2_5" is 10.25 while "1__0", "_1" and "1_" fail.
// Values out of range are not errors: "1e400" becomes infinity and "1e-400" becomes 0.
TEST(VersionNumber, ReadsWhatPythonsFloatReads) {
    struct Row {
        const char* text;
        std::optional<double> value;
    };
    const Row rows[] = {
        {"0.75", 0.75},     {"0.750", 0.75},  {" 0.8 ", 0.8},    {"0.10", 0.1},   {"1", 1.0},
        {"+2.", 2.0},       {".5", 0.5},      {"1_0.2_5", 10.25}, {"1e1", 10.0},  {"-0.5E-1", -0.05},
        {"1e400", INFINITY}, {"-1e400", -INFINITY}, {"1e-400", 0.0}, {"Infinity", INFINITY},
        {"0.7.6", {}},      {"", {}},         {"v1", {}},        {"1__0", {}},    {"_1", {}},
        {"1_", {}},         {"1e", {}},       {".", {}},         {"0x10", {}},    {"1 2", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parseVersionNumber(QString::fromUtf8(row.text)), row.value);
    }
    // NaN compares unequal even to itself, so it cannot be a row of the table above.
    const auto nan = parseVersionNumber(QStringLiteral("NaN"));
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

// "0.10" is the number 0.1 and therefore below 0.75; its parts are not compared as 10 against 75.
TEST(VersionNumber, ComparesAsDecimalFractions) {
    EXPECT_LT(*parseVersionNumber("0.10"), *parseVersionNumber("0.75"));
    EXPECT_LT(*parseVersionNumber("0.75"), *parseVersionNumber("0.8"));
    EXPECT_EQ(*parseVersionNumber("0.750"), *parseVersionNumber("0.75"));
}

// Slashes and backslashes both separate parts, and a query stays in the name. An empty name, "."
// and "..", and names with control characters such as a tab are not plain.
TEST(InstallerName, IsTheLastPartOfTheAddressAndMustBePlain) {
    struct Row {
        const char* address;
        const char* name;
        bool plain;
    };
    const Row rows[] = {
        {"https://h/x/setup.exe", "setup.exe", true},
        {"https://h/x/setup.exe?token=1", "setup.exe?token=1", true},
        {"https://h/x\\win\\setup.msi", "setup.msi", true},
        {"https://h/x/", "", false},
        {"https://h/x/..", "..", false},
        {"https://h/x/.", ".", false},
        {"https://h/x/a\tb", "a\tb", false},
        {"setup.exe", "setup.exe", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        const QString name = installerFileName(QString::fromUtf8(row.address));
        EXPECT_EQ(name, QString::fromUtf8(row.name));
        EXPECT_EQ(isPlainFileName(name), row.plain);
    }
}

TEST(GetSHA, HashesWholeFilesAcrossBlockEdges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString& name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        // The file is closed as the lambda returns, so its content is on disk before getSHA opens
        // it.
        return f.fileName();
    };
    EXPECT_EQ(getSHA(write("empty", {})),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(getSHA(write("abc", "abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The sizes are exactly one block, one byte into a second block, and one byte short of three,
    // where an off-by-one in the read loop would show.
    for (qint64 size : {getSHA_block_size, getSHA_block_size + 1, 3 * getSHA_block_size - 1}) {
        QByteArray content;
        // The pattern repeats only after 251 bytes, so neighbouring bytes differ and misplaced
        // data changes the digest.
        for (qint64 i = 0; i < size; ++i)
            content.append(char(i * 31 % 251));
        EXPECT_EQ(getSHA(write(QString::number(size), content)),
                  QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()))
            << size;
    }
    EXPECT_THROW(getSHA(dir.filePath("missing")), core::Error);
}

}  // namespace
}  // namespace lumeridge::update
