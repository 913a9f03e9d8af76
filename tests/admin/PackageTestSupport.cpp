/*
 * Builds the input packages for the tests: it copies sample XML folders, packs entries with libzip
 * and puts a stub in front of a finished archive. WriteSelfExtracting takes the output of WriteZip
 * or ZipFolder and, on request, patches its offsets in memory before writing. The ASSERT macros
 * end only the helper they stand in, so the calling test runs on after a failure.
 */
#include "PackageTestSupport.h"

#include "common/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QVector>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zip.h>

namespace kel::test {

namespace {
void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files)) {
        // QFile::copy refuses to overwrite, and a batch's own files must replace the 2026 ones
        // copied before them.
        QFile::remove(to + QLatin1Char('/') + f.fileName());
        ASSERT_TRUE(QFile::copy(f.filePath(), to + QLatin1Char('/') + f.fileName()));
    }
}
} // namespace

void CopySamplePackage(const QString& batch, const QString& folder) {
    const QString root = QStringLiteral(KEL_FIXTURES_DIR "/package/");
    copyFolder(root + QStringLiteral("2026"), folder);
    if (batch != QLatin1String("2026"))
        copyFolder(root + batch, folder);
}

void WriteZip(const QString& archive, const QVector<ZipEntry>& entries, const QString& password) {
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    // Growing the vector moves the QByteArray objects but not their heap data, so pointers already
    // given to libzip stay valid.
    std::vector<QByteArray> keep; // libzip reads the buffers at zip_close
    for (const ZipEntry& e : entries) {
        keep.push_back(e.bytes);
        zip_source_t* src =
            zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t i = zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0) << zip_strerror(za);
        if (!password.isEmpty()) {
            ASSERT_EQ(zip_file_set_encryption(za, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE,
                                              codec::toGbk(password).constData()),
                      0);
        }
    }
    ASSERT_EQ(zip_close(za), 0);
}

void WriteSelfExtracting(const QString& zip, const QString& exe, bool adjustOffsets) {
    QByteArray archive = ReadAll(zip);
    ASSERT_GE(archive.size(), 22);
    QByteArray stub("MZ\x90\x00 self-extracting stub ", 26);
    stub += QByteArray(4000, '\x7f');
    if (adjustOffsets) {
        auto at = [&](qsizetype pos) { return reinterpret_cast<uchar*>(archive.data() + pos); };
        // Searched from the end, where the end record lies; its offset 16 holds the start of the
        // central directory and offset 10 the entry count.
        const qsizetype eocd = archive.lastIndexOf(QByteArray("PK\x05\x06", 4));
        ASSERT_GE(eocd, 0);
        const quint32 cdOffset = qFromLittleEndian<quint32>(at(eocd + 16));
        const quint16 count = qFromLittleEndian<quint16>(at(eocd + 10));
        // The stub is not yet in front, so the unpatched offset still finds the directory.
        qsizetype p = cdOffset;
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(archive.mid(p, 4), QByteArray("PK\x01\x02", 4));
            // Field 42 is the entry's local header offset: 0 becomes 4026.
            qToLittleEndian<quint32>(qFromLittleEndian<quint32>(at(p + 42)) + quint32(stub.size()),
                                     at(p + 42));
            // A directory header is 46 fixed bytes plus name, extra field and comment, whose
            // lengths stand at 28, 30 and 32.
            p += 46 + qFromLittleEndian<quint16>(at(p + 28)) +
                 qFromLittleEndian<quint16>(at(p + 30)) + qFromLittleEndian<quint16>(at(p + 32));
        }
        qToLittleEndian<quint32>(cdOffset + quint32(stub.size()), at(eocd + 16));
    }
    QFile out(exe);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(stub + archive);
}

} // namespace kel::test
