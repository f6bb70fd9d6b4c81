/*
 * Packs a run's downloaded files into one zip archive named from the FTP user and the stamp,
 * placed in the target folder or the application data folder, and posts the packing lines through
 * the reporter. Both Pack overloads hand their files to a TArchiveStream and let its Finish()
 * write, check and name the archive. The first overload opens the stream itself; the second
 * completes a stream that was fed while downloading. PostNames rewrites the caller's list into
 * names relative to the temporary folder.
 */
#include "backup/archive/TArchivePacker.h"

#include <stdexcept>

#include "backup/archive/TArchiveName.h"
#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/Texts.h"
#include "settings/TdmUtils.h"

TArchivePacker::TArchivePacker(TReporter& reporter, TZipLimits limits)
    : FReporter(reporter), FLimits(limits) {}

std::string TArchivePacker::ArchiveDir(const TPackJob& job) {
    return IncludeTrailingDelimiter(job.TargetDir.empty() ? job.AppDataDir : job.TargetDir);
}

std::string TArchivePacker::RelativeName(const std::string& localPath, const std::string& tmpDir) {
    const std::string prefix = IncludeTrailingDelimiter(tmpDir);
    // A path outside tmpDir comes back unchanged.
    return localPath.compare(0, prefix.size(), prefix) == 0 ? localPath.substr(prefix.size())
                                                            : localPath;
}

std::string TArchivePacker::Pack(std::vector<std::string>& LFile, const TPackJob& job) {
    PostNames(LFile, job);
    // Computed before the stream is opened, so a user name that is not a valid file name throws
    // here, before any temporary file exists.
    const std::string archivePath = ArchivePath(job);
    TArchiveStream stream(ArchiveDir(job), job.Cancelled, FLimits);
    const std::string tmpDir = IncludeTrailingDelimiter(job.TmpDir);
    for (const std::string& relativeName : LFile) {
        // PostNames has already made the entries relative, so the full path is built again from
        // tmpDir.
        stream.Add(tmpDir + relativeName, relativeName);
    }
    const std::string named = stream.Finish(archivePath);
    FReporter.WriteLine(Texts::Packing::cPackedInto + named);
    FReporter.WriteLine(Texts::Packing::cFinished);
    return named;
}

std::string TArchivePacker::Pack(std::vector<std::string>& LFile, const TPackJob& job,
                                 TArchiveStream& stream) {
    const std::size_t streamed = stream.Count();
    if (streamed > LFile.size()) {
        stream.Abort();
        throw std::logic_error("TArchivePacker: more files streamed than listed");
    }
    for (std::size_t i = streamed; i < LFile.size(); ++i) {
        // This must run before PostNames: the entries are still full paths here and become
        // relative only after it.
        stream.Add(LFile[i], RelativeName(LFile[i], job.TmpDir));
    }
    PostNames(LFile, job);
    std::string archivePath;
    try {
        // ArchivePath can throw as well; the catch aborts the stream, so its temporary file goes
        // too.
        archivePath = stream.Finish(ArchivePath(job));
    } catch (...) {
        stream.Abort();
        throw;
    }
    FReporter.WriteLine(Texts::Packing::cPackedInto + archivePath);
    FReporter.WriteLine(Texts::Packing::cFinished);
    return archivePath;
}

void TArchivePacker::PostNames(std::vector<std::string>& LFile, const TPackJob& job) {
    FReporter.WriteLine(Texts::Packing::cStart);
    const std::size_t count = LFile.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::string& entry = LFile[i];
        entry = RelativeName(entry, job.TmpDir);
        FReporter.WriteLine(entry);
    }
    FReporter.WriteLine(Texts::Packing::cComposing);
}

std::string TArchivePacker::ArchivePath(const TPackJob& job) const {
    const std::string fileName = TArchiveName::FileName(job.FtpUserName, job.Stamp, ".zip");
    const std::string path = ArchiveDir(job) + fileName;
    // The user name must not lead the archive into another folder.
    if (!TdmUtils::IsValidFileName(fileName)) {
        throw EMurnoError(TErrorKind::Settings, Texts::Packing::UnableToCreate(path));
    }
    return path;
}
