/*
 * Unpacks and builds ZIP archives through libzip. Extraction runs in stages: ExtractPackage tests
 * the folder and the file, openArchive yields a handle, planEntries turns the archive's directory
 * into a list of Entry records, and extractEntries writes that list through writeEntry. Planning
 * must finish first, so that a bad name or size refuses the archive before an entry is written.
 * Sizes are limited twice: as declared while planning, and as really unpacked through one budget
 * shared by the entries. ZipFolder and ZipFiles prepare member lists for writeArchive, which
 * throws on failure instead of returning a report.
 */
#include "common/PackageArchive.h"

#include "common/Error.h"
#include "common/PendingFile.h"
#include "common/SaveFile.h"
#include "common/TextCodec.h"
#include "common/UiServices.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>
#include <vector>

namespace kel {

namespace {

struct ArchiveCloser {
    // Discarding drops pending changes without writing them, so an archive abandoned halfway
    // through writeArchive leaves no partial output.
    void operator()(zip_t* za) const { zip_discard(za); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using EntryFile = std::unique_ptr<zip_file_t, EntryCloser>;

quint32 le32(const uchar* p) {
    // Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the
    // sign bit of an int. The bytes 01 02 00 00 give 0x0201 = 513.
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const uchar* p) {
    return quint16(p[0] | p[1] << 8);
}

// Where the ZIP data of a self-extracting file begins: the end-of-central-directory record
// gives the directory's size and its offset from the archive's own start, and the directory
// ends where that record begins. -1 when no usable record is found.
qint64 archiveStart(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const qint64 size = f.size();
    // The record has 22 fixed bytes and a comment of at most 65535, so it must begin within the
    // last 65557 bytes of the file.
    const qint64 tail = qMin<qint64>(size, 22 + 0xFFFF);
    if (tail < 22 || !f.seek(size - tail))
        return -1;
    const QByteArray buf = f.read(tail);
    const auto* data = reinterpret_cast<const uchar*>(buf.constData());
    // The search goes backwards from the last position where 22 bytes still fit, which keeps the
    // fixed fields read below inside the buffer. A buffer shorter than 22 bytes skips the loop.
    for (qint64 i = buf.size() - 22; i >= 0; --i) {
        if (data[i] != 'P' || data[i + 1] != 'K' || data[i + 2] != 5 || data[i + 3] != 6)
            continue;
        // The record's comment must run exactly to the end of the file.
        if (i + 22 + le16(data + i + 20) != buf.size())
            continue;
        const quint32 cdSize = le32(data + i + 12);
        const quint32 cdOffset = le32(data + i + 16);
        if (cdOffset == 0xFFFFFFFFu) // ZIP64: not used by packages
            return -1;
        // The record's position in the file, less the directory's size and offset, is the length
        // of what precedes the archive. A record at 150000 with a directory of 2000 bytes at
        // offset 98000 gives 50000; a plain archive gives 0.
        const qint64 start = (size - tail + i) - qint64(cdSize) - qint64(cdOffset);
        // A negative start means that the record's numbers do not fit this file.
        return start >= 0 ? start : -1;
    }
    return -1;
}

// Tries the file as an ordinary archive first. The text in why stays set when the second attempt
// succeeds, so callers must test the returned handle and not the text.
Archive openArchive(const QString& path, QString& why) {
    const QByteArray native = QFile::encodeName(path);
    int err = 0;
    if (zip_t* za = zip_open(native.constData(), ZIP_RDONLY, &err))
        return Archive(za);
    zip_error_t openError;
    zip_error_init_with_code(&openError, err);
    why = QString::fromUtf8(zip_error_strerror(&openError));
    zip_error_fini(&openError);
    // A self-extracting archive whose offsets do not count the stub: open it from the
    // ZIP data's real start.
    const qint64 start = archiveStart(path);
    // With start 0 a second attempt would open the same bytes again, and -1 means no record was
    // found; the first error stands in both cases.
    if (start <= 0)
        return {};
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(native.constData(), zip_uint64_t(start),
                                                  QFileInfo(path).size() - start, &error);
    zip_t* za = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    // zip_open_from_source takes over the source only when it succeeds; after a failure it still
    // belongs to this function.
    if (source && !za)
        zip_source_free(source);
    if (!za)
        why = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return Archive(za);
}

struct Entry {
    // Position in the archive's directory, by which writeEntry opens the entry; the decoded path
    // is not used for lookup.
    zip_uint64_t index;
    QString path; // relative, '/'-separated
    bool folder;
    bool encrypted;
    // The size the directory declares. writeEntry holds the real data to it.
    zip_uint64_t size;
    QDateTime modified;
};

QString entryName(const char* raw) {
    // Names are UTF-8 when flagged so; packages made on Chinese Windows use GBK.
    return codec::decodeLocal(QByteArray(raw));
}

// Every entry checked before anything is written: one unsafe name refuses the archive.
bool planEntries(zip_t* za, const ExtractLimits& limits, std::vector<Entry>& entries,
                 QString& why) {
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count <= 0) {
        why = QStringLiteral("压缩文件中没有文件");
        return false;
    }
    if (count > limits.maxEntries) {
        why = QStringLiteral("压缩文件中的文件超过 %1 个").arg(limits.maxEntries);
        return false;
    }
    // Two passes are needed: limits.choose must see the complete list of file paths before a
    // single entry can be accepted or left out.
    std::vector<std::pair<Entry, zip_uint32_t>> all; // with its encryption method
    QStringList files;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // The raw flag returns the name's stored bytes, leaving the decoding to entryName.
        if (zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0 || !st.name) {
            why = QStringLiteral("压缩文件目录已损坏");
            return false;
        }
        const QString name = entryName(st.name);
        const QString path = SafeEntryPath(name);
        if (path.isEmpty()) {
            why = QStringLiteral("文件名“%1”指向解压目录之外").arg(name);
            return false;
        }
        // SafeEntryPath keeps a trailing slash as the mark of a folder; the stored path drops it
        // once the flag is set.
        const bool folder = path.endsWith(QLatin1Char('/'));
        if (!folder)
            files << path;
        all.push_back({{zip_uint64_t(i), folder ? path.chopped(1) : path, folder,
                        st.encryption_method != ZIP_EM_NONE, st.size,
                        QDateTime::fromSecsSinceEpoch(qint64(st.mtime))},
                       st.encryption_method});
    }
    // The choice is matched by exact text, so the callback has to return paths as it received
    // them.
    const QStringList chosen = limits.choose ? limits.choose(files) : files;
    qint64 total = 0;
    for (auto& [entry, method] : all) {
        // Folder entries bypass the choice and are created even when no file below them was
        // chosen.
        if (!entry.folder && !chosen.contains(entry.path))
            continue;
        // The running total decides, not the single size: with a limit of 100, entries of 60 and
        // 50 are refused at the second, when the total reaches 110.
        total += qint64(entry.size);
        if (qint64(entry.size) < 0 || total > limits.maxTotalBytes) {
            why = QStringLiteral("解压后的大小超过上限 %1 字节").arg(limits.maxTotalBytes);
            return false;
        }
        if (limits.encryptedOnly && !entry.folder && method == ZIP_EM_NONE) {
            why = QStringLiteral("文件“%1”没有用数据包密码加密").arg(entry.path);
            return false;
        }
        // On a false return the list may be partly filled; ExtractPackage then drops it unused.
        entries.push_back(std::move(entry));
    }
    return true;
}

// Skipped lets the extraction go on with the next entry, while Failed ends it.
enum class Outcome { Written, Skipped, Failed };

// The last three codes can also come from damaged data, so callers combine this test with the
// entry's encrypted flag: the same code on an unencrypted entry is a failure.
bool wrongPassword(int code) {
    return code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD || code == ZIP_ER_CRC ||
           code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA;
}

Outcome writeEntry(zip_t* za, const Entry& e, const QString& target, const QByteArray& password,
                   qint64& budget, QString& why) {
    EntryFile in(e.encrypted ? zip_fopen_index_encrypted(za, e.index, 0, password.constData())
                             : zip_fopen_index(za, e.index, 0));
    if (!in) {
        const int code = zip_error_code_zip(zip_get_error(za));
        if (e.encrypted && wrongPassword(code))
            return Outcome::Skipped;
        why = QStringLiteral("无法读取“%1”：%2")
                  .arg(e.path, QString::fromUtf8(zip_error_strerror(zip_get_error(za))));
        return Outcome::Failed;
    }
    // QSaveFile collects the data in a temporary file, so an existing target keeps its content if
    // the entry turns out to be unreadable.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        why = QStringLiteral("无法写入 %1：%2")
                  .arg(QDir::toNativeSeparators(target), fileErrorText(out));
        return Outcome::Failed;
    }
    char buf[64 * 1024];
    qint64 written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            // A wrong password that passed the one-byte check shows up as bad data.
            zip_error_t* error = zip_file_get_error(in.get());
            // The text is set even for a skipped entry; extractEntries uses it only after Failed.
            const bool skip = e.encrypted && wrongPassword(zip_error_code_zip(error));
            why = QStringLiteral("“%1”的数据已损坏：%2")
                      .arg(e.path, QString::fromUtf8(zip_error_strerror(error)));
            out.cancelWriting();
            return skip ? Outcome::Skipped : Outcome::Failed;
        }
        written += n;
        // The budget carries over from entry to entry, and bytes unpacked from an entry that is
        // later skipped are not given back.
        budget -= n;
        // Never trust the declared sizes alone.
        if (written > qint64(e.size) || budget < 0) {
            why = QStringLiteral("“%1”解压后比记录的大小更大").arg(e.path);
            out.cancelWriting();
            return Outcome::Failed;
        }
        if (out.write(buf, n) != n) {
            why = QStringLiteral("无法写入 %1：%2")
                      .arg(QDir::toNativeSeparators(target), fileErrorText(out));
            out.cancelWriting();
            return Outcome::Failed;
        }
    }
    if (!commitWhole(out)) {
        why = QStringLiteral("无法写入 %1：%2")
                  .arg(QDir::toNativeSeparators(target), fileErrorText(out));
        return Outcome::Failed;
    }
    // The time is set after the commit, on the file under its final name. A later run with
    // replaceIfNewer compares against it, so the same entry is then not newer and the file stays.
    // A failure here is ignored because the content is already in place.
    QFile done(target);
    if (e.modified.isValid() && done.open(QIODevice::ReadOnly))
        done.setFileTime(e.modified, QFileDevice::FileModificationTime);
    return Outcome::Written;
}

// A link left in the destination must not carry an entry elsewhere.
bool throughLink(const QDir& root, const QString& relative) {
    // For "a/b/c" this tests root/a, root/a/b and root/a/b/c, including the file itself. The root
    // is not tested, so the destination may itself be a link.
    QString sofar = root.absolutePath();
    for (const QString& part : relative.split(QLatin1Char('/'))) {
        sofar += QLatin1Char('/') + part;
        if (QFileInfo(sofar).isSymLink())
            return true;
    }
    return false;
}

bool extractEntries(zip_t* za, const std::vector<Entry>& entries, const QString& dest,
                    bool replaceIfNewer, const QString& password, const ExtractLimits& limits,
                    ExtractReport& report) {
    // The central system's archives carry the password in the system code page.
    const QByteArray pw = codec::toGbk(password);
    qint64 budget = limits.maxTotalBytes;
    const QDir root(dest);
    for (const Entry& e : entries) {
        ui::progress().keepAlive();
        const QString target = root.filePath(e.path);
        // This has to come before mkpath, which would follow a link and create folders behind it.
        if (throughLink(root, e.path)) {
            report.failure = QStringLiteral("“%1”会经由链接写到解压目录之外").arg(e.path);
            return false;
        }
        // The parent folder is made for files too, since an archive need not contain entries for
        // its folders.
        const QString folder = e.folder ? target : QFileInfo(target).absolutePath();
        if (!QDir().mkpath(folder)) {
            report.failure = QStringLiteral("无法创建文件夹 ") + QDir::toNativeSeparators(folder);
            return false;
        }
        if (e.folder)
            continue;
        const QFileInfo existing(target);
        // Equal times keep the existing file, and a folder of the same name is never replaced.
        // Files passed over here do not count as skippedEntries.
        if (existing.exists() &&
            (!replaceIfNewer || existing.isDir() || e.modified <= existing.lastModified()))
            continue;
        QString why;
        switch (writeEntry(za, e, target, pw, budget, why)) {
        // Entries written before the failure stay on the disk.
        case Outcome::Failed:
            report.failure = why;
            return false;
        case Outcome::Skipped:
            ++report.skippedEntries;
            break;
        case Outcome::Written:
            break;
        }
    }
    return true;
}

} // namespace

QString SafeEntryPath(const QString& name) {
    QString n = name;
    // Converting first lets the tests below catch a leading backslash or a ".." between
    // backslashes.
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.isEmpty() || n.startsWith(QLatin1Char('/')) || n.contains(QLatin1Char(':')))
        return {};
    QStringList parts;
    for (const QString& part : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Refused even where the path would stay inside, as in "a/../b". By contrast ".\a\\b\"
        // simply becomes "a/b/".
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            parts << part;
    }
    if (parts.isEmpty())
        return {};
    QString path = parts.join(QLatin1Char('/'));
    // The split dropped the trailing slash, which planEntries needs to recognise a folder.
    if (n.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

bool ExtractPackage(const QString& destFolder, const QString& archivePath, bool replaceIfNewer,
                    const QString& password, bool createFolder, const ExtractLimits& limits,
                    ExtractReport* report) {
    ExtractReport local;
    ExtractReport& r = report ? *report : local;
    // Clears a report used before, so that its skipped count does not add up over several
    // archives.
    r = {};
    auto fail = [&r](const QString& why) {
        r.failure = why;
        return false;
    };
    // A folder created here remains when a later step fails.
    if (createFolder && !QFileInfo(destFolder).isDir() && !QDir().mkpath(destFolder))
        return fail(QStringLiteral("无法创建文件夹 ") + QDir::toNativeSeparators(destFolder));
    if (!QFileInfo(destFolder).isDir())
        return fail(QStringLiteral("文件夹不存在：") + QDir::toNativeSeparators(destFolder));
    const QFileInfo archive(archivePath);
    if (!archive.exists())
        return fail(QStringLiteral("文件不存在"));
    if (!archive.isFile())
        return fail(QStringLiteral("不是文件"));
    if (!archive.isReadable())
        return fail(QStringLiteral("文件无法读取"));
    QString why;
    Archive za = openArchive(archivePath, why);
    if (!za)
        return fail(QStringLiteral("不是有效的压缩文件（%1）").arg(why));
    std::vector<Entry> entries;
    if (!planEntries(za.get(), limits, entries, why))
        return fail(why);
    // True does not mean that the password opened everything: the caller has to look at
    // skippedEntries as well.
    return extractEntries(za.get(), entries, destFolder, replaceIfNewer, password, limits, r);
}

namespace {

// Adds each (file, entry name) to a new archive in the order given: the receiving side may
// rely on the order of the members.
void writeArchive(const QVector<QPair<QString, QString>>& members, const QString& archivePath,
                  const QString& password, ZipSpeed speed = ZipSpeed::Default) {
    int err = 0;
    // ZIP_TRUNCATE ignores what an existing archive holds, so its old members do not mix with the
    // new ones.
    zip_t* za =
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        throw Error(QStringLiteral("无法创建压缩文件：") + archivePath);
    // From here on a throw discards the archive through the guard.
    Archive guard(za);
    // In the system code page, as the central system reads it.
    const QByteArray pw = codec::toGbk(password);
    for (const auto& [file, name] : members) {
        // The source only names the file; its data is read during zip_close, so the files must
        // stay in place until then.
        zip_source_t* src = zip_source_file(za, QFile::encodeName(file).constData(), 0, -1);
        const zip_int64_t index =
            src ? zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A source that was added belongs to the archive; one that was refused must be freed
            // here.
            if (src)
                zip_source_free(src);
            throw Error(QStringLiteral("无法加入压缩文件：") + name);
        }
        if (speed == ZipSpeed::Fast &&
            zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0)
            throw Error(QStringLiteral("无法压缩文件：") + name);
        if (!password.isEmpty() && zip_file_set_encryption(za, zip_uint64_t(index),
                                                           ZIP_EM_TRAD_PKWARE, pw.constData()) != 0)
            throw Error(QStringLiteral("无法加密压缩文件：") + name);
    }
    // The reading, compressing, encrypting and writing happen here, so a full disk or a vanished
    // member shows up now. After a failure the handle is still valid and the guard discards it,
    // once the error has been read from it.
    if (zip_close(guard.get()) != 0) {
        zip_error_t* error = zip_get_error(guard.get());
        const int cause =
            zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
        throw Error(QStringLiteral("无法写入压缩文件：") + archivePath +
                    (cause ? QStringLiteral("（") + systemErrorText(cause) + QStringLiteral("）")
                           : QString()));
    }
    // A successful zip_close has already freed the handle; without the release the guard would
    // free it again.
    guard.release();
}

} // namespace

void ZipFolder(const QString& folder, const QString& archivePath, const QString& password) {
    // Entry names relative to the folder itself, also when it was given relative.
    const QDir root(QFileInfo(folder).absoluteFilePath());
    QStringList files;
    QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    // Directory iteration has no defined order; sorting makes the member order repeatable for the
    // same set of names.
    files.sort();
    QVector<QPair<QString, QString>> members;
    for (const QString& rel : files)
        members.append({root.filePath(rel), rel});
    writeArchive(members, archivePath, password);
}

void ZipFiles(const QStringList& files, const QString& archivePath, const QString& password,
              ZipSpeed speed) {
    QVector<QPair<QString, QString>> members;
    // Folders are dropped from the names, so "a/x.jpg" and "b/x.jpg" both become "x.jpg", and
    // adding the second makes writeArchive throw.
    for (const QString& f : files)
        members.append({f, QFileInfo(f).fileName()});
    writeArchive(members, archivePath, password, speed);
}

} // namespace kel
