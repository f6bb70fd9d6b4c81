/*
 * Packs a backup's downloaded files into one zip archive. Pack first rewrites each entry of the
 * caller's list in place into its name relative to the temporary folder, logging each one. It then
 * queues every file in a TZipWriter under an entry name with forward slashes, sums their sizes for
 * the optional progress meter, and writes the archive in one pass. ArchivePath picks TargetDir, or
 * else AppDataDir, names the file user-stamp.zip, rejects a name that is not a valid file name,
 * and creates the folder.
 */
#include "backup/TArchivePacker.h"

#include <filesystem>
#include <system_error>

#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/Texts.h"
#include "settings/TdmUtils.h"

namespace {

// Archive names use "/" and never start with a separator.
std::string EntryName(const std::string& relativeName) {
    // Example: "\db\dump.sql" becomes "/db/dump.sql" and then "db/dump.sql"; a name made only of
    // separators becomes empty.
    std::string name = relativeName;
    for (char& c : name) {
        if (c == '\\' || c == PathDelimiter()) {
            c = '/';
        }
    }
    const std::size_t first = name.find_first_not_of('/');
    return first == std::string::npos ? std::string() : name.substr(first);
}

}  // namespace

TArchivePacker::TArchivePacker(TReporter& reporter, TZipLimits limits)
    : FReporter(reporter), FLimits(limits) {}

std::string TArchivePacker::Pack(std::vector<std::string>& LFile, const TPackJob& job) {
    FReporter.ToMainThread(Texts::Packing::cStart);
    const std::string tmpDir = IncludeTrailingDelimiter(job.TmpDir);
    const std::size_t count = LFile.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::string& entry = LFile[i];
        // Only entries that begin with the delimiter-terminated TmpDir are cut; others are kept
        // whole.
        entry = entry.compare(0, tmpDir.size(), tmpDir) == 0 ? entry.substr(tmpDir.size()) : entry;
        FReporter.ToMainThread(entry);
    }
    FReporter.ToMainThread(Texts::Packing::cComposing);

    const std::string archivePath = ArchivePath(job);
    TZipWriter writer(archivePath, FLimits);
    int64_t totalBytes = 0;
    for (const std::string& relativeName : LFile) {
        writer.Add(tmpDir + relativeName, EntryName(relativeName), relativeName);
        std::error_code unknown;  // a missing file fails in the writer, with its name
        const auto size =
            std::filesystem::file_size(std::filesystem::u8path(tmpDir + relativeName), unknown);
        // A size that cannot be read counts as 0 bytes, so the total never exceeds what can be
        // measured.
        totalBytes += unknown ? 0 : static_cast<int64_t>(size);
    }
    TZipWriter::TEntryDone entryDone;
    if (FProgress != nullptr) {
        FProgress->StartPacking(static_cast<int64_t>(LFile.size()), totalBytes);
        // Each written entry adds its size and one file to the meter; without a meter no callback
        // is passed.
        entryDone = [this](std::uint64_t size) {
            FProgress->AddBytes(static_cast<int64_t>(size));
            FProgress->FileDone();
        };
    }
    writer.Write(entryDone);
    if (FProgress != nullptr) {
        FProgress->Flush();
    }

    FReporter.ToMainThread(Texts::Packing::cPackedInto + archivePath);
    FReporter.ToMainThread(Texts::Packing::cFinished);
    return archivePath;
}

std::string TArchivePacker::ArchivePath(const TPackJob& job) const {
    const std::string dir =
        IncludeTrailingDelimiter(job.TargetDir.empty() ? job.AppDataDir : job.TargetDir);
    const std::string fileName = job.FtpUserName + "-" + job.Stamp + ".zip";
    const std::string path = dir + fileName;
    // The user name must not lead the archive into another folder.
    if (!TdmUtils::IsValidFileName(fileName)) {
        throw EMurnoError(Texts::Packing::UnableToCreate(path));
    }
    std::error_code ignored;  // a folder that cannot be made shows when the file is created
    std::filesystem::create_directories(std::filesystem::u8path(dir), ignored);
    return path;
}
