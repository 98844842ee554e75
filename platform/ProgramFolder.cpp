/*
 * Works out the program's folders from the path of its running executable. ProgramFolder cuts that
 * path with FolderOfPath, and the data folder and the install check append build-time relative
 * paths to the result. That works by plain joining because the separator stays at the end.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <filesystem>
#include <system_error>

namespace orvenda {

std::string FolderOfPath(std::string_view path) {
#ifdef _WIN32
    const auto cut = path.find_last_of("\\:/");
#else
    const auto cut = path.find_last_of('/');
#endif
    // "/opt/bin/app" gives "/opt/bin/"; a bare name gives an empty string.
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string ProgramFolder() {
#ifdef __linux__
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, Qt's own answer below is used.
    if (!ec) {
        return FolderOfPath(exe.string());
    }
#endif
    return FolderOfPath(QCoreApplication::applicationFilePath().toStdString());
}

std::string ProgramFile() {
#ifdef __linux__
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        return exe.string();
    }
#endif
    return QCoreApplication::applicationFilePath().toStdString();
}

std::string ProgramDataFolder() {
    return ProgramFolder() + ORVENDA_DATA_FROM_BIN;
}

}  // namespace orvenda

namespace orvenda {

bool IsInstalledProgramFolder(const std::string& programFolder) {
    std::error_code ec;
    // Compares the folders themselves, not their spelling, so a symbolic link matches too; a
    // missing folder sets ec instead of throwing.
    if (std::filesystem::equivalent(programFolder, ORVENDA_INSTALL_BINDIR, ec)) {
        return true;
    }
    return std::filesystem::is_regular_file(programFolder + ORVENDA_ENTRY_FROM_BIN, ec);
}

bool RunsInstalled() {
    return IsInstalledProgramFolder(ProgramFolder());
}

}  // namespace orvenda
